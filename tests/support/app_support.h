// Fixtures for the player's tests: tiny PCM WAV files, a program running in
// the background (the player under Xvfb, a private D-Bus daemon), PNG reading.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tsup {

// A 16-bit stereo PCM WAV holding `frames` frames of the constant `value`
// (-1..1) at `rate` Hz. A constant signal makes levels easy to check.
void write_wav_const(const std::string& path, int frames, int rate, double value);
// A 16-bit stereo PCM WAV whose frame i is fn(i) = {left, right} (-1..1).
void write_wav_fn(const std::string& path, int frames, int rate,
                  const std::function<std::pair<double, double>(int)>& fn);
// A song that says where it is: the right channel holds `level`, the left
// `level` times the frame's time over `seconds`, so left / right gives the
// song time of any output sample whatever the volume (see position_of).
void write_wav_clock(const std::string& path, double seconds, int rate, double level = 0.5);
// The song time of a stereo sample of a write_wav_clock song; -1 when the
// sample is too quiet to tell.
double position_of(float left, float right, double seconds);

// A program started without a shell, its output going to files.
class Background {
public:
    // env: added to (or overriding) the current environment; unset: removed.
    Background(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::vector<std::string>& unset, const std::string& log_base);
    ~Background();  // kills the process group if it is still running
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // Exit status, or -1 when it did not end within `timeout_s` (then killed).
    int wait(int timeout_s);
    std::string out() const;
    std::string err() const;

private:
    int pid_ = -1;
    int status_ = -1;
    std::string out_path_, err_path_;
};

// A private X server (Xvfb, 1600 x 1000, 24 bits) on a display number of its
// own choosing, ended with the scope. Tests that send X input (xdotool) or
// signals to the player run it directly against this server, so the
// player's process id is known.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    // ":N", or "" when the server did not start.
    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};

// A private session bus daemon, ended with the scope.
struct SessionBus {
    std::string address;  // "" when it did not start
    int pid = -1;
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
};

// Runs xdotool with these arguments on the display; its standard output.
std::string xdotool(const std::string& display, const std::vector<std::string>& args);

// An 8-bit RGB image read from a PNG; empty when unreadable.
struct RgbImage {
    int w = 0, h = 0;
    std::vector<unsigned char> px;  // row-major RGB
};
RgbImage read_png(const std::string& path);

}  // namespace tsup
