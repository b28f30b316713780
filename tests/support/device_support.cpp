#include "support/device_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tsup {

UsbmuxdStandin::UsbmuxdStandin() {
    write_file(dir_ / "devices", "");
    ChildCommand cmd;
    cmd.argv = {"python3", std::string(LUMORA_SOURCE_DIR) + "/tests/support/usbmuxd_standin.py", dir_ / "sock",
                dir_.path()};
    cmd.own_group = true;
    // Not our output streams: a crashed test must not leave ctest waiting on them.
    cmd.out = ChildOut::Null;
    cmd.err = ChildOut::Null;
    EXPECT_TRUE(child_start(cmd, proc_));
    // The script creates "ready" once it listens; this polls every 20 ms for at most 20 s, then
    // fails the test without aborting it.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!exists(dir_ / "ready") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(exists(dir_ / "ready"));
}

UsbmuxdStandin::~UsbmuxdStandin() {
    child_kill(proc_, SIGKILL);
    child_wait(proc_);
}

std::string UsbmuxdStandin::address() const { return "UNIX:" + dir_ / "sock"; }

void UsbmuxdStandin::set_devices(const std::vector<std::string>& udids) const {
    std::string text;
    for (const std::string& u : udids) text += u + "\n";
    write_file(dir_ / "devices.tmp", text);
    // Writing a temporary file and renaming it over "devices" swaps the list in one step, so a
    // reader never sees a half-written list.
    std::rename((dir_ / "devices.tmp").c_str(), (dir_ / "devices").c_str());
}

void UsbmuxdStandin::set_delay(double seconds) const { write_file(dir_ / "delay", std::to_string(seconds)); }

int UsbmuxdStandin::list_requests() const {
    if (!exists(dir_ / "log")) return 0;
    std::string log = read_file(dir_ / "log");
    int n = 0;
    // Counts every occurrence of "ListDevices" anywhere in the log, searching again one character
    // after each hit.
    for (size_t p = log.find("ListDevices"); p != std::string::npos; p = log.find("ListDevices", p + 1)) ++n;
    return n;
}

}  // namespace tsup
