#!/usr/bin/env python3
"""Hostile and ordinary clients of the Wi-Fi server, on loopback only, for
the device tests. Every loop is bounded in count and time. Prints its
findings as "key value" lines.

wifi_clients.py flood HOST PORT CODE SONG_LINK SHA256 SERVER_PID
    A phone downloads a song slowly from 127.0.0.2 while 1,100 idle sockets
    come from 127.0.0.1 with the server held to 1,024 open files; a second
    phone (127.0.0.3) loads the page; one idle socket (127.0.0.5) and one
    that sends a header byte every half second (127.0.0.4) must be cut off.
wifi_clients.py noise HOST PORT CODE ROUNDS
    Bad requests of several kinds, ROUNDS of each, one connection apiece.
"""
import hashlib
import http.client
import os
import resource
import socket
import struct
import sys
import threading
import time

IDLE_SOCKETS = 1100


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / float(os.sysconf("SC_CLK_TCK"))


def socket_count(pid):
    n = 0
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            n += os.readlink("/proc/%d/fd/%s" % (pid, fd)).startswith("socket:")
        except OSError:
            pass
    return n


def closed(sock):
    """True when the peer has closed (or reset) the connection."""
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                return True
    except BlockingIOError:
        return False
    except OSError:
        return True


def wait_closed(sock, seconds, start, trickle=False):
    """Seconds from `start` until the peer closed, or None within `seconds`."""
    sock.setblocking(False)
    while time.monotonic() - start < seconds:
        if closed(sock):
            return time.monotonic() - start
        if trickle:
            try:
                sock.send(b"X")
            except BlockingIOError:
                pass
            except OSError:
                return time.monotonic() - start
        time.sleep(0.5 if trickle else 0.1)
    return None


def flood(host, port, code, link, want, pid):
    out = {}
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))
    # The usual desktop limit, for the server.
    resource.prlimit(pid, resource.RLIMIT_NOFILE, (1024, 1024))

    started = threading.Event()

    def phone_a():
        try:
            c = http.client.HTTPConnection(host, port, timeout=20, source_address=("127.0.0.2", 0))
            c.request("GET", link + "?k=" + code)
            r = c.getresponse()
            started.set()
            h = hashlib.sha256()
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                chunk = r.read(32768)
                if not chunk:
                    break
                h.update(chunk)
                time.sleep(0.02)
            out["phone_a"] = "ok" if r.status == 200 and h.hexdigest() == want else "bad %d" % r.status
        except Exception as e:  # reported, not raised: the test says what failed
            out["phone_a"] = "error %s" % type(e).__name__
        finally:
            started.set()

    a = threading.Thread(target=phone_a)
    a.start()
    started.wait(20)

    lone = socket.create_connection((host, port), timeout=5, source_address=("127.0.0.5", 0))
    lone_start = time.monotonic()
    slow = socket.create_connection((host, port), timeout=5, source_address=("127.0.0.4", 0))
    slow.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
    slow_start = time.monotonic()
    slow_result = {}
    s = threading.Thread(target=lambda: slow_result.setdefault("t", wait_closed(slow, 15, slow_start, trickle=True)))
    s.start()

    idle = []
    for _ in range(IDLE_SOCKETS):
        sock = socket.socket()
        sock.setblocking(False)
        sock.connect_ex((host, port))
        idle.append(sock)
    flood_start = time.monotonic()
    time.sleep(1)

    cpu0 = cpu_seconds(pid)
    t0 = time.monotonic()
    try:
        c = http.client.HTTPConnection(host, port, timeout=10, source_address=("127.0.0.3", 0))
        c.request("GET", "/?k=" + code)
        r = c.getresponse()
        body = r.read()
        out["phone_b"] = "%d %s" % (r.status, "listed" if b"/song/" in body else "empty")
    except Exception as e:
        out["phone_b"] = "error %s" % type(e).__name__
    out["phone_b_seconds"] = "%.2f" % (time.monotonic() - t0)
    time.sleep(max(0.0, 3 - (time.monotonic() - t0)))
    out["cpu_share"] = "%.2f" % ((cpu_seconds(pid) - cpu0) / (time.monotonic() - t0))

    t = wait_closed(lone, 12, lone_start)
    out["lone_closed_after"] = "never" if t is None else "%.1f" % t
    time.sleep(max(0.0, 9 - (time.monotonic() - flood_start)))
    # What the server still holds: its listening socket and the phone's.
    out["server_sockets"] = str(socket_count(pid))
    for sock in idle:
        sock.close()
    s.join(20)
    t = slow_result.get("t")
    out["slow_closed_after"] = "never" if t is None else "%.1f" % t
    a.join(60)
    if a.is_alive():
        out["phone_a"] = "still running"
    return out


def noise(host, port, code, rounds):
    counts = {}

    def note(kind, status):
        key = "%s_%s" % (kind, status)
        counts[key] = counts.get(key, 0) + 1

    def status_of(raw):
        try:
            with socket.create_connection((host, port), timeout=5) as sock:
                sock.sendall(raw)
                data = b""
                while b"\r\n" not in data:
                    chunk = sock.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                parts = data.split(b" ")
                return parts[1].decode() if len(parts) > 1 else "none"
        except OSError as e:
            return type(e).__name__

    for _ in range(rounds):
        # A song "number" Python takes for a digit but cannot read as one.
        note("bad_index", status_of(b"GET /song/\xb2/x.mp3?k=" + code.encode() + b" HTTP/1.1\r\nHost: x\r\n\r\n"))
        note("bad_digest", status_of(b"GET /song/12/x.mp3?k=" + code.encode() + b" HTTP/1.1\r\nHost: x\r\n\r\n"))
        note("garbage", status_of(b"\x00\xff not http at all\r\n\r\n"))
        # Asks for the page and goes away at once, with a reset.
        try:
            sock = socket.create_connection((host, port), timeout=5)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            sock.sendall(b"GET /?k=" + code.encode() + b" HTTP/1.1\r\nHost: x\r\n\r\n")
            sock.close()
            note("gone", "sent")
        except OSError as e:
            note("gone", type(e).__name__)
    return counts


def main(argv):
    if argv[1] == "flood":
        out = flood(argv[2], int(argv[3]), argv[4], argv[5], argv[6], int(argv[7]))
    else:
        out = noise(argv[2], int(argv[3]), argv[4], int(argv[5]))
    for k in sorted(out):
        print(k, out[k])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
