#!/usr/bin/env python3
"""Serves the Lumora Music library to a phone's browser on the local network.

Usage: serve.py ROOT PORT [ADDRESS]
       serve.py --read-catalog FILE

ROOT is the player's state folder; the songs are those its catalog
(ROOT/library.toml) lists, read again whenever the catalog changes. The
access code comes in the environment variable LUMORA_WIFI_CODE (one is made
up and printed when it is missing); a browser gets in with the link the
player shows (/?k=CODE), which leaves a cookie, so later visits need no code.
Without it nothing is listed or served (403).

Only regular audio files are served, and only when their real path (links
followed) lies under the library's scan root or under the folder the catalog
names for the song (where the user added it from): a link named like a song
that points anywhere else is not served. Songs are reached by a digest of
their catalog path (/song/<digest>/<file name>), checked against the catalog
on every request, so a link from an old page can never serve another song.
GET and HEAD only, with byte ranges. SIGTERM stops the server. ADDRESS is the
address to listen on (all interfaces when missing).

Idle and slow clients are cut off (the request line and headers must arrive
within a few seconds) and connections are capped, per client and in all, so
a crowd of idle sockets cannot keep a phone out or use up this process's
files; a phone that is downloading keeps its connection.

Prints "listening on port N" on standard error once it serves; exits with 2
and a one-line reason when it cannot listen (for example a busy port).
Failures of single requests print at most one short line, never a traceback.

--read-catalog prints the catalog's scan root and songs as this server reads
them, one per line in hex (path, title, artist), for comparing readers.
"""
import errno
import hashlib
import hmac
import html
import http.server
import os
import resource
import secrets
import signal
import socket
import stat
import sys
import threading
import time
import urllib.parse

AUDIO_TYPES = {
    b".mp3": "audio/mpeg", b".m4a": "audio/mp4", b".aac": "audio/aac",
    b".flac": "audio/flac", b".wav": "audio/wav", b".ogg": "audio/ogg",
    b".opus": "audio/ogg", b".wma": "audio/x-ms-wma",
}
# Folders the programs fill themselves: deleted and replaced songs live there.
PRIVATE_FOLDERS = {b".lumoramusic", b".lumoramusic-trash"}

HEADER_SECONDS = 5.0    # for a request line and its headers, from the first byte wanted
SEND_SECONDS = 30.0     # without progress while sending a song
MAX_CONNECTIONS = 64
MAX_PER_CLIENT = 16     # a phone's browser opens about six
DIGEST_CHARS = 32
CODE_ALPHABET = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ"
COOKIE = "lumora_key"
ERROR_LINE_MAX = 200


def note(text):
    """One line on standard error, cut short: the player keeps only a tail."""
    line = " ".join(str(text).split())[:ERROR_LINE_MAX]
    try:
        print(line, file=sys.stderr, flush=True)
    except (OSError, ValueError):
        pass


# --- the catalog, read by the same rules as the programs' own reader ---

def catalog_lines(data):
    """Lines ended by a line feed, a carriage return and line feed, or a
    carriage return alone (files from old Macs)."""
    pos, n = 0, len(data)
    while pos < n:
        nl = data.find(b"\n", pos)
        end = n if nl < 0 else nl
        cr = data.find(b"\r", pos, end)
        if cr >= 0:
            end = cr
        yield data[pos:end]
        if end < n and data[end:end + 2] == b"\r\n":
            pos = end + 2
        else:
            pos = end + 1


def is_header(line, header):
    rest = line.lstrip(b" \t")
    if not rest.startswith(header):
        return False
    rest = rest[len(header):].lstrip(b" \t")
    return rest == b"" or rest.startswith(b"#")


def catalog_trim(value):
    return value.strip(b' \t"')


def read_quoted(value, start):
    """The text between the quote at `start` and its closing quote, with a
    run of backslashes before a quote halved (odd: the quote is part of the
    text); None when it never closes."""
    out, j, n = bytearray(), start + 1, len(value)
    while j < n:
        c = value[j]
        if c == 0x22:
            return bytes(out)
        if c != 0x5C:
            out.append(c)
            j += 1
            continue
        k = j
        while k < n and value[k] == 0x5C:
            k += 1
        run = k - j
        if k < n and value[k] == 0x22:
            out += b"\\" * (run // 2)
            if run % 2 == 1:
                out.append(0x22)
                k += 1
        else:
            out += b"\\" * run
        j = k
    return None


def catalog_value(raw):
    """A value as the programs read it: escapes are decoded only in a value
    that holds a backslash right before a quote; any other reads as it
    always has."""
    if b'\\"' in raw:
        start = raw.find(b'"')
        if start >= 0:
            decoded = read_quoted(raw, start)
            if decoded is not None:
                return decoded.strip(b" \t")
    return catalog_trim(raw)


def read_catalog(data):
    """(scan root, [{path, title, artist}]) of catalog bytes."""
    root, tracks, cur = b"", [], None
    for line in catalog_lines(data):
        if is_header(line, b"[[track]]"):
            if cur is not None:
                tracks.append(cur)
            cur = {b"path": b"", b"title": b"", b"artist": b""}
            continue
        eq = line.find(b"=")
        if eq < 0:
            continue
        key, value = catalog_trim(line[:eq]), catalog_value(line[eq + 1:])
        if cur is None:
            if key == b"scan_root":
                root = value
        elif key in cur:
            cur[key] = value
    if cur is not None:
        tracks.append(cur)
    return root, tracks


def digest(path):
    return hashlib.sha256(path).hexdigest()[:DIGEST_CHARS]


def text(value):
    return value.decode("utf-8", errors="replace")


def under(path, folder):
    return folder != b"" and (path == folder or path.startswith(folder.rstrip(b"/") + b"/"))


class Song:
    __slots__ = ("path", "title", "artist", "name", "digest")

    def __init__(self, track):
        self.path = track[b"path"]
        self.name = os.path.basename(self.path)
        self.title = track[b"title"] or os.path.splitext(self.name)[0]
        self.artist = track[b"artist"]
        self.digest = digest(self.path)


class Catalog:
    """The catalog's songs, reloaded when the file changes."""

    def __init__(self, root):
        self.root = os.path.realpath(os.fsencode(root))
        self.file = os.path.join(os.fsencode(root), b"library.toml")
        self.stamp = None
        self.scan_root = b""
        self.songs = []
        self.by_digest = {}
        self.lock = threading.Lock()

    def current(self):
        """(scan root, songs, songs by digest), as of the catalog on disk now."""
        try:
            st = os.stat(self.file)
            stamp = (st.st_mtime_ns, st.st_size, st.st_ino)
        except OSError:
            return b"", [], {}
        with self.lock:
            if stamp != self.stamp:
                try:
                    with open(self.file, "rb") as f:
                        root, tracks = read_catalog(f.read())
                except OSError:
                    return b"", [], {}
                self.scan_root = root
                self.songs = [Song(t) for t in tracks if t[b"path"]]
                self.by_digest = {}
                for s in self.songs:
                    self.by_digest.setdefault(s.digest, s)
                self.stamp = stamp
            return self.scan_root, self.songs, self.by_digest

    def servable(self, song, places):
        """The song's real path when it may be served, else None."""
        path = song.path
        if b"\0" in path or not path.startswith(b"/"):
            return None
        if os.path.splitext(path)[1].lower() not in AUDIO_TYPES:
            return None
        try:
            # The folder the user added the song from, as the catalog names it.
            folder = places.real(os.path.dirname(path))
            real = os.path.join(folder, song.name)
            st = os.lstat(real)
            if stat.S_ISLNK(st.st_mode):
                real = os.path.realpath(real)
                st = os.stat(real)
        except (OSError, ValueError):
            return None
        if os.path.splitext(real)[1].lower() not in AUDIO_TYPES:
            return None
        if not (under(real, folder) or under(real, places.library)):
            return None
        # Nothing inside the state folder or an app trash is a song to give out.
        if under(real, self.root) or PRIVATE_FOLDERS.intersection(real.split(b"/")):
            return None
        if not stat.S_ISREG(st.st_mode):
            return None
        return real


class Places:
    """Real paths of folders, each looked up once per page or request; and
    the library's own folder (its scan root), where links may lead."""

    def __init__(self, scan_root):
        self.known = {}
        self.library = b""
        if scan_root.startswith(b"/") and b"\0" not in scan_root:
            try:
                self.library = self.real(scan_root)
            except (OSError, ValueError):
                pass

    def real(self, folder):
        found = self.known.get(folder)
        if found is None:
            found = self.known[folder] = os.path.realpath(folder)
        return found


def open_checked(real):
    """A file object for the checked path, or None when what opens is not
    that regular file (swapped for a link or something else meanwhile)."""
    try:
        fd = os.open(real, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    except (OSError, ValueError):
        return None
    try:
        ok = stat.S_ISREG(os.fstat(fd).st_mode) and os.readlink(b"/proc/self/fd/%d" % fd) == real
    except OSError:
        ok = False
    if not ok:
        os.close(fd)
        return None
    os.set_blocking(fd, True)
    return os.fdopen(fd, "rb")


def parse_range(header, size):
    """(start, end) inclusive for one byte range; None for the whole file;
    'bad' when the range cannot be satisfied."""
    if not header or not header.startswith("bytes=") or "," in header:
        return None
    first, _, last = header[6:].strip().partition("-")
    try:
        if first == "":
            n = int(last)
            if n <= 0:
                return "bad"
            return (max(0, size - n), size - 1)
        start = int(first)
        end = int(last) if last else size - 1
    except ValueError:
        return None
    if start < 0 or start >= size or end < start:
        return "bad"
    return (start, min(end, size - 1))


def normal_code(value):
    return "".join(value.split()).replace("-", "").upper()


STYLE = """body{font-family:-apple-system,system-ui,sans-serif;margin:0;background:#fafafa;color:#1d1d1f}
header{padding:18px 16px 8px}h1{font-size:24px;margin:0}p.n{color:#86868b;margin:4px 0 0}
input{margin:8px 16px;width:calc(100% - 32px);box-sizing:border-box;padding:9px 12px;border-radius:9px;
border:1px solid #dcdce0;font-size:16px}
ul{list-style:none;margin:0;padding:0}li{border-bottom:1px solid #ebebee;background:#fff}
a{display:block;padding:11px 16px;color:inherit;text-decoration:none}a:active{background:#ffe6ec}
.t{font-size:16px}.a{font-size:13px;color:#86868b}"""

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Lumora Music</title>
<style>{style}</style></head><body>
<header><h1>Lumora Music</h1><p class="n">{count} songs &middot; tap a song to download it</p>
<p class="n">Served: the songs of your library, as audio files in {where}. Nothing else on this computer can be reached.{left}</p></header>
<input id="q" type="search" placeholder="Search" oninput="f(this.value)">
<ul id="l">
{rows}
</ul>
<script>
function f(q){{q=q.toLowerCase();for(const li of document.querySelectorAll('#l li'))
li.style.display=li.textContent.toLowerCase().includes(q)?'':'none';}}
</script>
</body></html>
"""

LOCKED = """<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Lumora Music</title>
<style>{style}</style></head><body>
<header><h1>Lumora Music</h1>
<p class="n">Open the link shown in Lumora Music (Devices, WiFi Transfer), scan its QR code, or type its code:</p></header>
<form method="get" action="/"><input name="k" autocomplete="off" autocapitalize="characters" placeholder="Code"></form>
</body></html>
"""


def make_handler(catalog, code):
    class Handler(http.server.BaseHTTPRequestHandler):
        server_version = "LumoraMusic"
        sys_version = ""
        protocol_version = "HTTP/1.1"
        # Refusals of garbage get a status line (no phone speaks HTTP/0.9).
        default_request_version = "HTTP/1.0"
        timeout = SEND_SECONDS

        def log_message(self, fmt, *args):
            pass

        # The header deadline covers waiting for a request and reading it;
        # sending a song is bounded by SEND_SECONDS without progress instead.
        def handle_one_request(self):
            self.server.wait_headers(self)
            try:
                super().handle_one_request()
            finally:
                self.server.headers_done(self)

        def parse_request(self):
            ok = super().parse_request()
            self.server.headers_done(self)
            return ok

        def do_GET(self):
            self.route(head=False)

        def do_HEAD(self):
            self.route(head=True)

        def refuse(self):
            self.send_response(405)
            self.send_header("Allow", "GET, HEAD")
            self.send_header("Content-Length", "0")
            self.end_headers()

        do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = refuse

        def body(self, status, content_type, data, head, extra=()):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            for k, v in extra:
                self.send_header(k, v)
            self.end_headers()
            if not head:
                self.wfile.write(data)

        def plain(self, status, message, head):
            self.body(status, "text/plain; charset=utf-8", message.encode(), head)

        def allowed(self, query):
            """(whether the request carries the code, whether in its link)."""
            def same(value):
                return hmac.compare_digest(normal_code(value).encode(), code.encode())
            if any(same(v) for v in urllib.parse.parse_qs(query).get("k", [])):
                return True, True
            for part in self.headers.get("Cookie", "").split(";"):
                name, _, value = part.strip().partition("=")
                if name == COOKIE and same(value):
                    return True, False
            return False, False

        def route(self, head):
            split = urllib.parse.urlsplit(self.path)
            ok, in_link = self.allowed(split.query)
            if not ok:
                return self.body(403, "text/html; charset=utf-8", LOCKED.format(style=STYLE).encode(), head)
            # The first visit comes with the code in its link; the cookie
            # keeps the phone in for the rest of this run.
            cookie = [("Set-Cookie", "%s=%s; Path=/; HttpOnly; SameSite=Lax" % (COOKIE, code))] if in_link else []
            path = split.path
            if path in ("/", "/index.html"):
                return self.page(head, cookie)
            parts = path.split("/")
            if len(parts) == 4 and parts[0] == "" and parts[1] == "song":
                key = parts[2]
                if len(key) != DIGEST_CHARS or any(c not in "0123456789abcdef" for c in key):
                    return self.plain(400, "Bad song link\n", head)
                scan_root, _, by_digest = catalog.current()
                song = by_digest.get(key)
                if song and song.digest == digest(song.path) and \
                        urllib.parse.unquote_to_bytes(parts[3]) == song.name:
                    real = catalog.servable(song, Places(scan_root))
                    if real:
                        return self.send_song(real, head, cookie)
            self.plain(404, "Not found\n", head)

        def page(self, head, cookie):
            scan_root, songs, _ = catalog.current()
            places = Places(scan_root)
            rows, left = [], 0
            for s in songs:
                if not catalog.servable(s, places):
                    left += 1
                    continue
                href = "/song/%s/%s?k=%s" % (s.digest, urllib.parse.quote(s.name), code)
                rows.append('<li><a href="%s" download><div class="t">%s</div><div class="a">%s</div></a></li>'
                            % (html.escape(href), html.escape(text(s.title)), html.escape(text(s.artist))))
            where = "%s and the folders you added songs from" % html.escape(text(scan_root)) if scan_root \
                else "the folders you added songs from"
            left_text = (" %d songs of the library are not served (missing, or not audio files in those folders)."
                         % left) if left else ""
            data = PAGE.format(style=STYLE, count=len(rows), rows="\n".join(rows), where=where,
                               left=left_text).encode()
            self.body(200, "text/html; charset=utf-8", data, head, cookie)

        def send_song(self, real, head, cookie):
            f = open_checked(real)
            if f is None:
                return self.plain(404, "Not found\n", head)
            with f:
                size = os.fstat(f.fileno()).st_size
                want = parse_range(self.headers.get("Range"), size)
                if want == "bad":
                    self.send_response(416)
                    self.send_header("Content-Range", "bytes */%d" % size)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                start, end = want if want else (0, size - 1)
                length = max(0, end - start + 1)
                self.send_response(206 if want else 200)
                ext = os.path.splitext(real)[1].lower()
                self.send_header("Content-Type", AUDIO_TYPES.get(ext, "application/octet-stream"))
                self.send_header("Content-Length", str(length))
                self.send_header("Accept-Ranges", "bytes")
                for k, v in cookie:
                    self.send_header(k, v)
                if want:
                    self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
                quoted = urllib.parse.quote(os.path.basename(real))
                self.send_header("Content-Disposition", "attachment; filename*=UTF-8''" + quoted)
                self.end_headers()
                if head or length == 0:
                    return
                self.wfile.flush()
                self.connection.sendfile(f, start, length)

    return Handler


# A client that goes away is no error of ours.
QUIET_ERRORS = (ConnectionError, TimeoutError, socket.timeout)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def __init__(self, address, handler):
        super().__init__(address, handler)
        self.count_lock = threading.Lock()
        self.active = 0
        self.per_client = {}
        self.deadlines = {}  # handler -> monotonic time its headers must be in by
        threading.Thread(target=self.watch_deadlines, daemon=True).start()

    # --- connection caps ---

    def get_request(self):
        try:
            return super().get_request()
        except OSError as e:
            # Out of files: pause rather than spin on a listening socket
            # that stays readable.
            if e.errno in (errno.EMFILE, errno.ENFILE, errno.ENOBUFS, errno.ENOMEM):
                time.sleep(0.05)
            raise

    def process_request(self, request, client_address):
        client = client_address[0]
        with self.count_lock:
            full = self.active >= MAX_CONNECTIONS or self.per_client.get(client, 0) >= MAX_PER_CLIENT
            if not full:
                self.active += 1
                self.per_client[client] = self.per_client.get(client, 0) + 1
        if full:
            try:
                request.setblocking(False)
                request.send(b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                             b"Retry-After: 2\r\nConnection: close\r\n\r\n")
            except OSError:
                pass
            self.shutdown_request(request)
            return
        try:
            super().process_request(request, client_address)
        except Exception:
            self.release(client)
            self.shutdown_request(request)
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.release(client_address[0])

    def release(self, client):
        with self.count_lock:
            self.active -= 1
            left = self.per_client.get(client, 1) - 1
            if left > 0:
                self.per_client[client] = left
            else:
                self.per_client.pop(client, None)

    # --- header deadlines ---

    def wait_headers(self, handler):
        with self.count_lock:
            self.deadlines[handler] = time.monotonic() + HEADER_SECONDS

    def headers_done(self, handler):
        with self.count_lock:
            self.deadlines.pop(handler, None)

    def watch_deadlines(self):
        while True:
            time.sleep(0.25)
            now = time.monotonic()
            with self.count_lock:
                late = [h for h, t in self.deadlines.items() if t <= now]
                for h in late:
                    del self.deadlines[h]
            for h in late:
                # Wakes the handler's blocked read with an end of input.
                try:
                    h.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def handle_error(self, request, client_address):
        e = sys.exc_info()[1]
        if isinstance(e, QUIET_ERRORS):
            return
        note("request failed: %s: %s" % (type(e).__name__, e))


def watch_parent(server):
    """Stops serving when the player is gone, even if it could not say so."""
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(2)
    server.shutdown()


def more_files():
    """As many open files as this process may have: every connection is one."""
    try:
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard == resource.RLIM_INFINITY or soft < hard:
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 65536), hard))
    except (OSError, ValueError):
        pass


def dump_catalog(file):
    with open(file, "rb") as f:
        root, tracks = read_catalog(f.read())
    out = ["root %s" % root.hex()]
    for t in tracks:
        out.append("%s %s %s" % (t[b"path"].hex(), t[b"title"].hex(), t[b"artist"].hex()))
    print("\n".join(out))
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--read-catalog":
        return dump_catalog(argv[2])
    if len(argv) < 3:
        print("usage: serve.py ROOT PORT [ADDRESS]", file=sys.stderr)
        return 2
    root, address = argv[1], argv[3] if len(argv) > 3 else ""
    try:
        port = int(argv[2])
    except ValueError:
        print("bad port %r" % argv[2], file=sys.stderr)
        return 2
    code = normal_code(os.environ.get("LUMORA_WIFI_CODE", ""))
    if not code:
        code = "".join(secrets.choice(CODE_ALPHABET) for _ in range(8))
        print("access code %s" % code, file=sys.stderr, flush=True)
    more_files()
    catalog = Catalog(root)
    try:
        server = Server((address, port), make_handler(catalog, code))
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            print("port %d is busy" % port, file=sys.stderr)
        elif e.errno == errno.EACCES:
            print("port %d is not allowed" % port, file=sys.stderr)
        else:
            print("cannot listen on port %d: %s" % (port, e.strerror), file=sys.stderr)
        return 2
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown, daemon=True).start())
    threading.Thread(target=watch_parent, args=(server,), daemon=True).start()
    print("listening on port %d" % server.server_address[1], file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
