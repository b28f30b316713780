// Starting, watching and stopping the Wi-Fi server script, and the address a
// phone reaches it at.
#include "device/wifi_server.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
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
    cmd.out = ChildOut::Null;
    cmd.err = ChildOut::Pipe;
    cmd.own_group = true;
    if (!child_start(cmd, child_)) {
        status = "Server stopped: python3 not found (sudo apt install python3)";
        return false;
    }
    pid = child_.pid;
    std::string host = listen_address.empty() ? local_ip() : listen_address;
    url = "http://" + host + ":" + std::to_string(port);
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
}

bool WifiServer::tick() {
    bool changed = false;
    for (size_t i = 0; i < stopping_.size();)
        if (child_poll(stopping_[i])) stopping_.erase(stopping_.begin() + long(i));
        else ++i;
    if (!running.load()) return changed;
    bool ended = child_poll(child_);
    if (!ready && child_.out.find("listening on port") != std::string::npos) {
        ready = true;
        changed = true;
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
