// A private session bus and a small MPRIS client, for driving the player
// under Xvfb the way a desktop's media keys do.
#pragma once
#include <string>

struct sd_bus;

namespace tsup {

// dbus-daemon on a private address, stopped at the end.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    const std::string& address() const { return address_; }

private:
    std::string address_;
    int pid_ = -1;
};

// Calls on the player's MPRIS service.
class MprisClient {
public:
    explicit MprisClient(const std::string& address);
    ~MprisClient();
    MprisClient(const MprisClient&) = delete;
    MprisClient& operator=(const MprisClient&) = delete;
    bool connected() const { return bus_ != nullptr; }
    // A method without arguments on org.mpris.MediaPlayer2.Player (or `iface`).
    bool call(const char* method, const char* iface = "org.mpris.MediaPlayer2.Player");
    std::string status();  // PlaybackStatus, "" while the service is not there
    double position();     // seconds, -1 when unknown

private:
    sd_bus* bus_ = nullptr;
};

}  // namespace tsup
