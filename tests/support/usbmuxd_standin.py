#!/usr/bin/env python3
"""A stand-in for the usbmux daemon on a UNIX socket, for libimobiledevice.

Usage: usbmuxd_standin.py SOCKET STATE_DIR

Answers ListDevices with the udids listed one per line in STATE_DIR/devices
(read on every request), after waiting the seconds in STATE_DIR/delay when
that file exists. Connect requests are refused (no lockdown behind it), so a
listed device reads as not trusted. Every request's MessageType is appended
to STATE_DIR/log.
"""
import os
import plistlib
import socket
import struct
import sys
import threading
import time


def read(path, default=""):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return default


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def reply(conn, tag, obj):
    body = plistlib.dumps(obj, fmt=plistlib.FMT_XML)
    conn.sendall(struct.pack("<IIII", 16 + len(body), 1, 8, tag) + body)


def device_list(state):
    devices = []
    for i, udid in enumerate(read(os.path.join(state, "devices")).split()):
        props = {"ConnectionType": "USB", "DeviceID": i + 1, "LocationID": 0x1000 + i,
                 "ProductID": 0x12a8, "SerialNumber": udid, "ConnectionSpeed": 480000000}
        devices.append({"DeviceID": i + 1, "MessageType": "Attached", "Properties": props})
    return devices


def serve(conn, state):
    with conn:
        while True:
            head = recv_exact(conn, 16)
            if head is None:
                return
            length, _version, _message, tag = struct.unpack("<IIII", head)
            body = recv_exact(conn, length - 16) if length > 16 else b""
            if body is None:
                return
            try:
                msg = plistlib.loads(body)
            except Exception:
                msg = {}
            kind = msg.get("MessageType", "?")
            with open(os.path.join(state, "log"), "a") as f:
                f.write(kind + "\n")
            if kind == "ListDevices":
                delay = read(os.path.join(state, "delay")).strip()
                if delay:
                    time.sleep(float(delay))
                reply(conn, tag, {"DeviceList": device_list(state)})
            elif kind == "Connect":
                reply(conn, tag, {"MessageType": "Result", "Number": 3})
            else:
                reply(conn, tag, {"MessageType": "Result", "Number": 1})


def main():
    path, state = sys.argv[1], sys.argv[2]
    if os.path.exists(path):
        os.unlink(path)
    srv = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    srv.bind(path)
    srv.listen(16)
    open(os.path.join(state, "ready"), "w").close()
    while True:
        conn, _ = srv.accept()
        threading.Thread(target=serve, args=(conn, state), daemon=True).start()


if __name__ == "__main__":
    main()
