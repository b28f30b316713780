#!/usr/bin/env python3
"""Lists connected iPhones and iPads, one JSON object per line.

Each line carries "udid", "name", "model", "ios_version" and "paired", all as
strings. Uses libimobiledevice's command-line tools (idevice_id, ideviceinfo)
when they are installed and prints nothing otherwise. Problems are printed as
lines holding an "error" key, which the player skips.
"""
import json
import shutil
import subprocess
import sys

TIMEOUT = 10


def run(argv):
    try:
        done = subprocess.run(argv, capture_output=True, text=True, timeout=TIMEOUT)
    except (OSError, subprocess.SubprocessError):
        return None
    return done.stdout if done.returncode == 0 else None


def device_values(udid, simple):
    argv = ["ideviceinfo", "-u", udid]
    if simple:
        argv.append("-s")  # no pairing: what an untrusted device still tells
    out = run(argv)
    if out is None:
        return None
    values = {}
    for line in out.splitlines():
        key, sep, value = line.partition(": ")
        if sep:
            values[key.strip()] = value.strip()
    return values


def main():
    if not shutil.which("idevice_id") or not shutil.which("ideviceinfo"):
        return 0
    listed = run(["idevice_id", "-l"])
    if listed is None:
        print(json.dumps({"error": "idevice_id failed"}))
        return 0
    for udid in dict.fromkeys(listed.split()):
        paired = True
        values = device_values(udid, simple=False)
        if values is None:
            paired = False
            values = device_values(udid, simple=True)
        if values is None:
            print(json.dumps({"error": "ideviceinfo failed", "device": udid}))
            continue
        print(json.dumps({
            "udid": udid,
            "name": values.get("DeviceName", ""),
            "model": values.get("ProductType", ""),
            "ios_version": values.get("ProductVersion", ""),
            "paired": "true" if paired else "false",
        }, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
