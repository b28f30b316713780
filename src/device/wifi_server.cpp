// Starting, watching and stopping the Wi-Fi server script, and the address a
// phone reaches it at.
#include "device/wifi_server.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "device/bridge/run_script.h"

namespace {

bool usable(const std::string& a) { return a.rfind("127.", 0) != 0 && a.rfind("169.254", 0) != 0; }

// The source address the kernel picks for the default route. Connecting a UDP
// socket only chooses the route; nothing is sent.
std::string default_route_source() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "";
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    ::inet_pton(AF_INET, "192.0.2.1", &to.sin_addr);
    std::string out;
    sockaddr_in me{};
    socklen_t len = sizeof me;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len) == 0) {
        char buf[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &me.sin_addr, buf, sizeof buf)) out = buf;
    }
    ::close(fd);
    return usable(out) && out != "0.0.0.0" ? out : "";
}

std::vector<std::string> interface_addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char buf[INET_ADDRSTRLEN];
        auto* in = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) out.push_back(buf);
    }
    ::freeifaddrs(list);
    return out;
}

// The last complete line the script wrote on standard error.
std::string last_line(const std::string& text) {
    std::string line, out;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty()) out = line;
            line.clear();
        } else {
            line += c;
        }
    }
    return line.empty() ? out : line;
}

}  // namespace

std::string wifi_new_code() {
    static const char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    constexpr unsigned kCount = sizeof kAlphabet - 1;
    std::string out;
    while (out.size() < 8) {
        unsigned char buf[16];
        ssize_t n = ::getrandom(buf, sizeof buf, 0);
        if (n <= 0) continue;
        for (ssize_t i = 0; i < n && out.size() < 8; ++i)
            // Values past the last whole multiple of the alphabet would make
            // its first letters likelier.
            if (buf[i] < 256 - 256 % kCount) out += kAlphabet[buf[i] % kCount];
    }
    return out;
}

std::string wifi_code_text(const std::string& code) {
    return code.size() == 8 ? code.substr(0, 4) + "-" + code.substr(4) : code;
}

std::string wifi_pick_address(const std::vector<std::string>& addresses) {
    for (const std::string& a : addresses)
        if (usable(a)) return a;
    return "127.0.0.1";
}

std::string WifiServer::local_ip() {
    std::string a = default_route_source();
    return a.empty() ? wifi_pick_address(interface_addresses()) : a;
}

bool WifiServer::start(const std::string& folder, int port) {
    if (running.load()) return true;
    root = folder;
    port_ = port;
    status.clear();
    ready = false;
    ChildCommand cmd;
    cmd.argv = {"python3", app_scripts_dir() + "/wifi/serve.py", root, std::to_string(port)};
    if (!listen_address.empty()) cmd.argv.push_back(listen_address);
    std::string fresh = wifi_new_code();
    // In the environment, not the arguments: those are visible to every user
    // of the computer.
    cmd.env = child_env_with({{"LUMORA_WIFI_CODE", fresh}});
    cmd.out = ChildOut::Null;
    cmd.err = ChildOut::Pipe;
    cmd.own_group = true;
    cmd.out_max = 2 * kWifiTailMax;  // read in steps, each cut back to the tail
    if (!child_start(cmd, child_)) {
        status = "Server stopped: python3 not found (sudo apt install python3)";
        return false;
    }
    pid = child_.pid;
    code = fresh;
    std::string host = listen_address.empty() ? local_ip() : listen_address;
    url = "http://" + host + ":" + std::to_string(port) + "/?k=" + code;
    qr = wifi_qr(url);
    running.store(true);
    return true;
}

void WifiServer::stop() {
    if (!running.load()) return;
    child_kill(child_, SIGTERM);
    stopping_.push_back(std::move(child_));
    child_ = Child();
    pid = 0;
    running.store(false);
    ready = false;
    url.clear();
    code.clear();
    qr = WifiQr();
}

void WifiServer::keep_tail() {
    if (child_.out.size() <= kWifiTailMax) return;
    size_t cut = child_.out.size() - kWifiTailMax;
    // From a line start when there is one in reach, so the tail reads whole.
    size_t nl = child_.out.find('\n', cut);
    child_.out.erase(0, nl != std::string::npos && nl + 1 < child_.out.size() ? nl + 1 : cut);
}

bool WifiServer::tick() {
    bool changed = false;
    for (size_t i = 0; i < stopping_.size();) {
        stopping_[i].out.clear();  // nobody reads a stopped script's words
        if (child_poll(stopping_[i])) stopping_.erase(stopping_.begin() + long(i));
        else ++i;
    }
    if (!running.load()) return changed;
    // Read in bounded steps; the script's words that matter (its start, its
    // reason for stopping) are single lines.
    bool ended = false;
    for (int step = 0; step < 64; ++step) {
        ended = child_poll(child_);
        if (!ready && child_.out.find("listening on port") != std::string::npos) {
            ready = true;
            changed = true;
        }
        bool full = child_.out.size() >= 2 * kWifiTailMax;
        keep_tail();
        if (ended || !full) break;
    }
    if (!ended) return changed;
    std::string why = last_line(child_.out);
    if (why.find("listening on port") != std::string::npos || why.empty())
        why = "the server exited (code " + std::to_string(child_.code) + ")";
    status = "Server stopped: " + why;
    child_ = Child();
    pid = 0;
    running.store(false);
    ready = false;
    url.clear();
    code.clear();
    qr = WifiQr();
    return true;
}

WifiServer::~WifiServer() {
    stop();
    // The script must not outlive the player; give it a moment to close its
    // socket, then make sure.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!stopping_.empty() && std::chrono::steady_clock::now() < deadline) {
        tick();
        if (!stopping_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (Child& c : stopping_) {
        child_kill(c, SIGKILL);
        child_wait(c);
    }
}
