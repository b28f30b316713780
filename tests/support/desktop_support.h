// The real player on a private desktop: its own X server (Xvfb) and session
// bus, keys and clicks through xdotool (XTEST), MPRIS through dbus-send,
// the picture through ffmpeg's x11grab, and the sound through SDL's disk
// driver when a test wants to hear it.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/app_support.h"
#include "support/support.h"

namespace tsup {

class DesktopSession {
public:
    // Starts Xvfb and a session bus; files go to `dir`.
    explicit DesktopSession(const std::string& dir);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;
    bool ready() const { return !display_.empty() && !bus_.empty(); }

    // Starts the player with HOME = home (and XDG_DATA_HOME inside it); its
    // sound goes to `sound_file` through the disk driver when not empty, else
    // to the dummy driver. Waits until it answers on the bus.
    bool start_player(const std::string& home, const std::string& sound_file = "",
                      const std::map<std::string, std::string>& env = {});
    // Asks the player to quit and waits; its exit status (-1 on timeout).
    int quit_player(int timeout_s = 20);
    std::string player_err() const;

    // MPRIS: a method of org.mpris.MediaPlayer2.Player (or the root interface).
    bool mpris(const std::string& method, bool root = false);
    double position();     // seconds; -1 when it did not answer
    std::string title();   // xesam:title of the current song
    std::string status();  // PlaybackStatus

    // Input, as a user gives it: the pointer moves there first.
    void click(int x, int y);
    void mouse_down(int x, int y);
    void mouse_move(int x, int y);
    void mouse_up();
    // A key or chord (xdotool names: "i", "ctrl+shift+z", "bracketright"),
    // held long enough for a frame to see it down (a press and release
    // within one frame is lost) and short of the key repeat (0.275 s).
    void key(const std::string& keys, int hold_ms = 60);
    void type(const std::string& text);
    // The screen's top left 1360 x 900 (where the player's window opens).
    RgbImage screenshot();

    // Runs a program with this desktop's DISPLAY and bus.
    RunResult run(const std::vector<std::string>& argv);

private:
    std::string dir_, display_, bus_;
    std::unique_ptr<Background> xvfb_, dbus_, player_;
    std::map<std::string, std::string> env() const;
};

// Interleaved float32 stereo as SDL's disk driver writes it.
std::vector<float> read_f32(const std::string& path);

}  // namespace tsup
