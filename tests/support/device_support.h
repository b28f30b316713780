// A stand-in usbmux daemon (tests/support/usbmuxd_standin.py) on a UNIX
// socket, for driving the real libimobiledevice through USBMUXD_SOCKET_ADDRESS.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/child.h"
#include "support/support.h"

namespace tsup {

class UsbmuxdStandin {
public:
    UsbmuxdStandin();  // started and listening when this returns (or fails the test)
    // "UNIX:<socket>", the value for USBMUXD_SOCKET_ADDRESS.
    std::string address() const;
    // The udids the daemon reports from now on.
    void set_devices(const std::vector<std::string>& udids) const;
    // Seconds the daemon waits before answering ListDevices.
    void set_delay(double seconds) const;
    // How many ListDevices requests it answered.
    int list_requests() const;

private:
    TempDir dir_;
    Child proc_;

public:
    ~UsbmuxdStandin();
};

}  // namespace tsup
