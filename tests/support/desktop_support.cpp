/*
 * Runs a desktop session for end-to-end tests: an Xvfb and a dbus-daemon as Background children
 * whose first output line gives the display and bus address. The player is then started with that
 * environment and driven by dbus-send MPRIS calls and xdotool input. Property reads parse
 * dbus-send's printed replies as text. start_player needs the session built first, and it returns
 * once the player answers on the bus.
 */
#include "support/desktop_support.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/support.h"
#include "support/wait.h"

namespace tsup {

namespace {

// The first line a background program wrote to its standard output.
std::string first_line(const Background& b, int timeout_ms) {
    // Polls the log file every 20 ms; returns "" if no full line appears in time.
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        std::string out = b.out();
        size_t nl = out.find('\n');
        if (nl != std::string::npos) return out.substr(0, nl);
        sleep_ms(20);
    }
    return "";
}

constexpr const char* kDest = "org.mpris.MediaPlayer2.lumora_music";

}  // namespace

DesktopSession::DesktopSession(const std::string& dir) : dir_(dir) {
    std::filesystem::create_directories(dir);
    // -displayfd picks a free display and writes its number: tests running
    // side by side never share a server.
    xvfb_ = std::make_unique<Background>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"},
        std::map<std::string, std::string>{}, std::vector<std::string>{}, dir + "/xvfb");
    std::string n = first_line(*xvfb_, 10000);
    if (!n.empty()) display_ = ":" + n;
    // With --nofork the daemon stays a Background child, and its first output line is the bus
    // address.
    dbus_ = std::make_unique<Background>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
        std::map<std::string, std::string>{}, std::vector<std::string>{}, dir + "/dbus");
    bus_ = first_line(*dbus_, 10000);
}

DesktopSession::~DesktopSession() {
    // The player goes first, then the bus, then the X server it was using.
    player_.reset();
    dbus_.reset();
    xvfb_.reset();
}

std::map<std::string, std::string> DesktopSession::env() const {
    return {{"DISPLAY", display_}, {"DBUS_SESSION_BUS_ADDRESS", bus_}};
}

RunResult DesktopSession::run(const std::vector<std::string>& argv) {
    RunOptions o;
    o.env = env();
    o.timeout_s = 30;
    return tsup::run(argv, o);
}

// With no sound file, audio goes to SDL's dummy driver; otherwise the disk driver writes to the
// file. `extra` is applied last, so it overrides everything.
bool DesktopSession::start_player(const std::string& home, const std::string& sound_file,
                                  const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> e = env();
    e["HOME"] = home;
    e["XDG_DATA_HOME"] = home + "/.local/share";
    e["SDL_AUDIODRIVER"] = sound_file.empty() ? "dummy" : "disk";
    if (!sound_file.empty()) e["SDL_DISKAUDIOFILE"] = sound_file;
    for (const auto& [k, v] : extra) e[k] = v;
    player_ = std::make_unique<Background>(std::vector<std::string>{LUMORA_APP_BIN}, e, std::vector<std::string>{},
                                           dir_ + "/player");
    // Waits up to 300 × 50 ms, about 15 s, for PlaybackStatus to answer.
    for (int i = 0; i < 300; ++i) {
        if (!status().empty()) return true;
        sleep_ms(50);
    }
    return false;
}

int DesktopSession::quit_player(int timeout_s) {
    if (!player_) return -1;
    // Quit lives on the root MPRIS interface.
    mpris("Quit", true);
    return player_->wait(timeout_s);
}

std::string DesktopSession::player_err() const { return player_ ? player_->err() : ""; }

bool DesktopSession::mpris(const std::string& method, bool root) {
    std::string iface = root ? "org.mpris.MediaPlayer2" : "org.mpris.MediaPlayer2.Player";
    // Success means dbus-send exited with 0.
    return run({"dbus-send", "--session", "--print-reply", std::string("--dest=") + kDest, "/org/mpris/MediaPlayer2",
                iface + "." + method})
               .status == 0;
}

namespace {

// The value text of a dbus-send --print-reply property answer.
std::string property(DesktopSession& d, const char* name) {
    RunResult r = d.run({"dbus-send", "--session", "--print-reply", std::string("--dest=") + kDest,
                         "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                         "string:org.mpris.MediaPlayer2.Player", std::string("string:") + name});
    // A failed call gives "".
    return r.status == 0 ? r.out : "";
}

}  // namespace

double DesktopSession::position() {
    std::string out = property(*this, "Position");
    size_t at = out.find("int64 ");
    // "int64 2500000" gives 2.5 s; a missing value gives -1.
    return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 6) / 1e6;
}

std::string DesktopSession::status() {
    std::string out = property(*this, "PlaybackStatus");
    size_t q = out.find('"');
    size_t e = q == std::string::npos ? q : out.find('"', q + 1);
    // Returns the text between the first two quotes; "" if there are fewer than two.
    return e == std::string::npos ? "" : out.substr(q + 1, e - q - 1);
}

std::string DesktopSession::title() {
    std::string out = property(*this, "Metadata");
    size_t at = out.find("\"xesam:title\"");
    if (at == std::string::npos) return "";
    // Searching from the key finds the value that follows it; 8 is the length of `string "`.
    size_t q = out.find("string \"", at);
    if (q == std::string::npos) return "";
    q += 8;
    return out.substr(q, out.find('"', q) - q);
}

void DesktopSession::click(int x, int y) {
    run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.05", "click", "1"});
}

void DesktopSession::mouse_down(int x, int y) {
    run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.08", "mousedown", "1"});
}

void DesktopSession::mouse_move(int x, int y) { run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}); }

void DesktopSession::mouse_up() { run({"xdotool", "mouseup", "1"}); }

void DesktopSession::key(const std::string& keys, int hold_ms) {
    char hold[16];
    // A 250 ms hold becomes "0.250" seconds for xdotool's sleep.
    std::snprintf(hold, sizeof hold, "%.3f", hold_ms / 1000.0);
    run({"xdotool", "keydown", keys, "sleep", hold, "keyup", keys});
}

// Waits 60 ms between typed keys.
void DesktopSession::type(const std::string& text) { run({"xdotool", "type", "--delay", "60", text}); }

RgbImage DesktopSession::screenshot() {
    std::string png = dir_ + "/shot.png";
    // Grabs a 1360 x 900 region from the screen's top-left corner.
    run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "1360x900", "-i",
         display_ + "+0,0", "-frames:v", "1", png});
    return read_png(png);
}

std::vector<float> read_f32(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    // Trailing bytes that do not fill a float are dropped; an unreadable file gives an empty
    // vector.
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

}  // namespace tsup
