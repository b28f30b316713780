// The scripts shipped with the player and the device-listing bridge script.
#pragma once
#include <string>
#include <vector>

#include "device/device.h"

// The folder holding the shipped scripts: <exe dir>/../share/lumora-music/scripts
// when installed, else the source tree's resources/scripts (a development build).
std::string app_scripts_dir();
// app_scripts_dir() + "/bridge".
std::string bridge_script_dir();
// Runs a program (no shell) and returns its standard output; standard error
// is discarded. Killed when it runs longer than `timeout_s`. "" when it
// cannot be started. Blocks: worker threads only.
std::string run_script(const std::vector<std::string>& argv, double timeout_s = 20.0);
// The string value of `key` in a one-line JSON object (escapes decoded); ""
// when the key is missing or its value is not a string.
std::string jval(const std::string& line, const std::string& key);
// Devices from the bridge script's output: one object per line, lines that
// hold "error" skipped, entries without a udid dropped.
std::vector<DeviceInfo> bridge_parse(const std::string& output);
// Runs `python3 <bridge dir>/list_devices.py` and parses it; empty when the
// script is missing or libimobiledevice's tools are not installed.
std::vector<DeviceInfo> bridge_list_devices();
// True when `name` is an executable file in a folder of PATH.
bool program_on_path(const std::string& name);
