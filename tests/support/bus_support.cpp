/*
 * Starts a forked dbus-daemon and reads its printed address and pid. It also connects an sd-bus
 * client to a given address, calls argument-less MPRIS methods and reads PlaybackStatus and
 * Position from the player's well-known name. Each call frees its sd_bus_error whether it
 * succeeded or not, and failures show as false, "" or -1.
 */
#include "support/bus_support.h"

#include <signal.h>
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <sstream>

#include "support/support.h"

namespace tsup {

namespace {

constexpr const char* kDest = "org.mpris.MediaPlayer2.lumora_music";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

}  // namespace

SessionBus::SessionBus() {
    RunResult r = run({"dbus-daemon", "--session", "--fork", "--nopidfile", "--print-address=1", "--print-pid=1"});
    std::istringstream in(r.out);
    in >> address_ >> pid_;
}

SessionBus::~SessionBus() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
}

MprisClient::MprisClient(const std::string& address) {
    if (sd_bus_new(&bus_) < 0) {
        bus_ = nullptr;
        return;
    }
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    // sd_bus_unref returns nullptr, so a failed start leaves connected() false.
    if (sd_bus_start(bus_) < 0) bus_ = sd_bus_unref(bus_);
}

MprisClient::~MprisClient() { sd_bus_unref(bus_); }

bool MprisClient::call(const char* method, const char* iface) {
    sd_bus_error err = SD_BUS_ERROR_NULL;
    int r = sd_bus_call_method(bus_, kDest, kPath, iface, method, &err, nullptr, "");
    sd_bus_error_free(&err);
    return r >= 0;
}

std::string MprisClient::status() {
    sd_bus_error err = SD_BUS_ERROR_NULL;
    char* s = nullptr;
    int r = sd_bus_get_property_string(bus_, kDest, kPath, kPlayer, "PlaybackStatus", &err, &s);
    sd_bus_error_free(&err);
    // sd-bus allocates s with malloc; free(nullptr) is harmless when the call failed.
    std::string out = r >= 0 && s ? s : "";
    std::free(s);
    return out;
}

double MprisClient::position() {
    sd_bus_error err = SD_BUS_ERROR_NULL;
    int64_t us = -1;
    int r = sd_bus_get_property_trivial(bus_, kDest, kPath, kPlayer, "Position", &err, 'x', &us);
    sd_bus_error_free(&err);
    // Position is in microseconds, so 2500000 gives 2.5 s.
    return r >= 0 ? double(us) / 1e6 : -1.0;
}

}  // namespace tsup
