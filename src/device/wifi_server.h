// The Wi-Fi server: the shipped serve.py run with python3 as a child process,
// serving the catalog's songs to a phone's browser. Main thread only; tick()
// reaps the child and says why it stopped when it dies on its own.
#pragma once
#include <atomic>
#include <string>
#include <sys/types.h>
#include <vector>

#include "core/child.h"
#include "device/wifi_qr.h"

class WifiServer {
public:
    // Link to open on the phone, carrying this run's access code
    // ("http://ADDRESS:PORT/?k=CODE"); empty when stopped.
    std::string url;
    std::string root;  // the folder given to the script (the state folder)
    std::atomic<bool> running{false};
    pid_t pid = 0;       // the script's process id, 0 when none
    bool ready = false;  // the script said it is listening
    // "Server stopped: <reason>" after the script ended on its own; empty otherwise.
    std::string status;
    // Address to listen on; empty = every interface (tests use 127.0.0.1).
    std::string listen_address;
    // This run's access code, shown as "ABCD-EFGH" (wifi_code_text); without
    // it the server lists and serves nothing. Empty when stopped.
    std::string code;
    // The QR code of `url`, made once per start.
    WifiQr qr;
    // The last part of what the script printed (bounded; the script runs for
    // hours and a client can make it print).
    std::string tail() const { return child_.out; }

    WifiServer() = default;
    ~WifiServer();  // stops the script and waits for it (two seconds at most)
    WifiServer(const WifiServer&) = delete;
    WifiServer& operator=(const WifiServer&) = delete;

    // The address phones reach this computer at: the source address of the
    // default route, else the first interface that is neither loopback nor
    // link-local, else "127.0.0.1".
    static std::string local_ip();
    // Starts `python3 <scripts>/wifi/serve.py root port [address]`. True at
    // once when already running; false (status says why) when python3 cannot
    // be started.
    bool start(const std::string& root, int port);
    // Sends SIGTERM; the script is reaped by tick() (or the destructor).
    void stop();
    // Reaps the script and reads what it said; true when anything changed.
    bool tick();

private:
    Child child_;
    std::vector<Child> stopping_;  // stopped scripts not reaped yet
    int port_ = 0;
    void keep_tail();
};

// Bytes of the script's output kept.
constexpr size_t kWifiTailMax = 8 * 1024;
// A new access code: 8 characters of digits 2-9 and capital letters without
// I and O (about 40 bits), from the system's random source.
std::string wifi_new_code();
// The code as shown to the user: "ABCD-EFGH".
std::string wifi_code_text(const std::string& code);

// The first usable address of a list in interface order: not loopback
// ("127."), not link-local ("169.254"); "127.0.0.1" when there is none.
std::string wifi_pick_address(const std::vector<std::string>& addresses);
