// A small MPRIS client, for driving the player
// under Xvfb the way a desktop's media keys do.
#pragma once
#include <string>

#include "support/app_support.h"  // SessionBus

struct sd_bus;

namespace tsup {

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
