#!/usr/bin/env python3
"""Serves the Lumora Music library to a phone's browser on the local network.

Usage: serve.py ROOT PORT [ADDRESS]

ROOT is the player's state folder; the songs are those its catalog
(ROOT/library.toml) lists, read again whenever the catalog changes. Songs are
reached by their place in the catalog (/song/<index>/<file name>), never by a
path, so nothing but the catalog's audio files can be downloaded: not the
catalog, not the backups, not anything else on this computer. GET and HEAD
only, with byte ranges. SIGTERM stops the server. ADDRESS is the address to
listen on (all interfaces when missing).

Prints "listening on port N" on standard error once it serves; exits with 2
and a one-line reason when it cannot listen (for example a busy port).
"""
import errno
import html
import http.server
import os
import signal
import sys
import threading
import time
import urllib.parse

AUDIO_TYPES = {
    ".mp3": "audio/mpeg", ".m4a": "audio/mp4", ".aac": "audio/aac",
    ".flac": "audio/flac", ".wav": "audio/wav", ".ogg": "audio/ogg",
    ".opus": "audio/ogg", ".wma": "audio/x-ms-wma",
}
CHUNK = 1 << 20


def trim(value):
    # The catalog's own rule: blanks and double quotes cut from both ends.
    return value.strip(' \t\r"')


class Catalog:
    """The catalog's songs, reloaded when the file changes."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.file = os.path.join(root, "library.toml")
        self.stamp = None
        self.songs = []
        self.lock = threading.Lock()

    def current(self):
        try:
            st = os.stat(self.file)
            stamp = (st.st_mtime_ns, st.st_size)
        except OSError:
            return []
        with self.lock:
            if stamp != self.stamp:
                self.songs = self.read()
                self.stamp = stamp
            return self.songs

    def read(self):
        songs, cur = [], None
        try:
            with open(self.file, encoding="utf-8", errors="replace") as f:
                for line in f:
                    line = line.rstrip("\n")
                    if "[[track]]" in line:
                        if cur:
                            songs.append(cur)
                        cur = {}
                        continue
                    if line.lstrip().startswith("[") or "=" not in line:
                        if line.lstrip().startswith("[") and cur is not None:
                            songs.append(cur)
                            cur = None
                        continue
                    if cur is None:
                        continue
                    key, _, value = line.partition("=")
                    cur[trim(key)] = trim(value)
        except OSError:
            return []
        if cur:
            songs.append(cur)
        return [s for s in songs if s.get("path")]

    def song(self, index, name, songs=None):
        """The song's path when index and name agree with the catalog."""
        if songs is None:
            songs = self.current()
        if index < 0 or index >= len(songs):
            return None
        path = songs[index]["path"]
        if os.path.basename(path) != name:
            return None
        ext = os.path.splitext(path)[1].lower()
        if ext not in AUDIO_TYPES:
            return None
        real = os.path.realpath(path)
        # Nothing inside the state folder is a song, whatever the catalog says.
        if real == self.root or real.startswith(self.root + os.sep):
            return None
        if not os.path.isfile(real):
            return None
        return real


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
    if start >= size or end < start:
        return "bad"
    return (start, min(end, size - 1))


PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Lumora Music</title>
<style>
body{{font-family:-apple-system,system-ui,sans-serif;margin:0;background:#fafafa;color:#1d1d1f}}
header{{padding:18px 16px 8px}}h1{{font-size:24px;margin:0}}p.n{{color:#86868b;margin:4px 0 0}}
input{{margin:8px 16px;width:calc(100% - 32px);box-sizing:border-box;padding:9px 12px;border-radius:9px;
border:1px solid #dcdce0;font-size:16px}}
ul{{list-style:none;margin:0;padding:0}}li{{border-bottom:1px solid #ebebee;background:#fff}}
a{{display:block;padding:11px 16px;color:inherit;text-decoration:none}}a:active{{background:#ffe6ec}}
.t{{font-size:16px}}.a{{font-size:13px;color:#86868b}}
</style></head><body>
<header><h1>Lumora Music</h1><p class="n">{count} songs &middot; tap a song to download it</p></header>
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


def make_handler(catalog):
    class Handler(http.server.BaseHTTPRequestHandler):
        server_version = "LumoraMusic"
        sys_version = ""
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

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

        def plain(self, code, text, head):
            body = text.encode()
            self.send_response(code)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if not head:
                self.wfile.write(body)

        def route(self, head):
            path = urllib.parse.urlsplit(self.path).path
            if path in ("/", "/index.html"):
                return self.page(head)
            parts = path.split("/")
            if len(parts) == 4 and parts[0] == "" and parts[1] == "song" and parts[2].isdigit():
                name = urllib.parse.unquote(parts[3])
                song = catalog.song(int(parts[2]), name)
                if song:
                    return self.send_song(song, head)
            self.plain(404, "Not found\n", head)

        def page(self, head):
            rows = []
            songs = catalog.current()
            for i, s in enumerate(songs):
                name = os.path.basename(s["path"])
                # Listed only when it would be served.
                if not catalog.song(i, name, songs):
                    continue
                href = "/song/%d/%s" % (i, urllib.parse.quote(name))
                title = s.get("title") or os.path.splitext(name)[0]
                artist = s.get("artist", "")
                rows.append('<li><a href="%s" download><div class="t">%s</div><div class="a">%s</div></a></li>'
                            % (html.escape(href), html.escape(title), html.escape(artist)))
            body = PAGE.format(count=len(rows), rows="\n".join(rows)).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if not head:
                self.wfile.write(body)

        def send_song(self, path, head):
            try:
                f = open(path, "rb")
            except OSError:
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
                ext = os.path.splitext(path)[1].lower()
                self.send_header("Content-Type", AUDIO_TYPES.get(ext, "application/octet-stream"))
                self.send_header("Content-Length", str(length))
                self.send_header("Accept-Ranges", "bytes")
                if want:
                    self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
                quoted = urllib.parse.quote(os.path.basename(path))
                self.send_header("Content-Disposition", "attachment; filename*=UTF-8''" + quoted)
                self.end_headers()
                if head or length == 0:
                    return
                self.wfile.flush()
                try:
                    self.connection.sendfile(f, start, length)
                except (BrokenPipeError, ConnectionResetError):
                    self.close_connection = True

    return Handler


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def watch_parent(server):
    """Stops serving when the player is gone, even if it could not say so."""
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(2)
    server.shutdown()


def main(argv):
    if len(argv) < 3:
        print("usage: serve.py ROOT PORT [ADDRESS]", file=sys.stderr)
        return 2
    root, address = argv[1], argv[3] if len(argv) > 3 else ""
    try:
        port = int(argv[2])
    except ValueError:
        print("bad port %r" % argv[2], file=sys.stderr)
        return 2
    catalog = Catalog(root)
    try:
        server = Server((address, port), make_handler(catalog))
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
