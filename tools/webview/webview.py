#!/usr/bin/env python3
"""The web server of a simulated board: serves the board's var/ folder on loopback.

  webview.py BOARD [--port P]

GET serves files under BOARD/var/ only (anything that leaves it is 404). The panel's pictures
"hmi.jpg" and "hmi.gif" are removed once served, which tells the panel that the next picture may
be linked. POST /touchpos with the body "x,y" writes the pending touch record var/touchpos.dat
{1, x, y} (three signed 32-bit little-endian words) by rename; a missing, negative or non-numeric
Content-Length is 400, and at most 64 bytes of the body are read. A connection that sends nothing
for 10 s is closed. The port in use (P, or a free one for 0) is printed as
"webview listening on 127.0.0.1:PORT".
"""
import argparse
import http.server
import os
import re
import struct
import sys
import urllib.parse

PICTURES = ("hmi.jpg", "hmi.gif")
# The most of a touch body that is read ("x,y" with two signed 32-bit numbers and blanks).
BODY_MAX = 64
IDLE_SECONDS = 10
TYPES = {".html": "text/html", ".jpg": "image/jpeg", ".gif": "image/gif", ".bmp": "image/bmp"}


def make_handler(var_dir):
    var_real = os.path.realpath(var_dir)

    class Handler(http.server.BaseHTTPRequestHandler):
        # Every read of a connection waits at most this long; a connection idle so long is closed.
        timeout = IDLE_SECONDS

        def log_message(self, fmt, *args):
            pass

        def local_file(self):
            """The file of the request's path inside var/, or None."""
            path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
            name = path.lstrip("/") or "index.html"
            full = os.path.realpath(os.path.join(var_real, name))
            if os.path.commonpath([full, var_real]) != var_real or not os.path.isfile(full):
                return None
            return full

        def do_GET(self):
            full = self.local_file()
            if full is None:
                self.send_error(404)
                return
            try:
                with open(full, "rb") as f:
                    served = os.fstat(f.fileno()).st_ino
                    body = f.read()
            except OSError:
                self.send_error(404)
                return
            if os.path.basename(full) in PICTURES and os.path.dirname(full) == var_real:
                # The web side's half of the hand-over: the panel links the next picture only once
                # this one is gone. A picture linked meanwhile is another file and stays.
                try:
                    if os.stat(full).st_ino == served:
                        os.unlink(full)
                except OSError:
                    pass
            self.send_response(200)
            self.send_header("Content-Type", TYPES.get(os.path.splitext(full)[1], "application/octet-stream"))
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            if urllib.parse.urlsplit(self.path).path != "/touchpos":
                self.send_error(404)
                return
            length = self.headers.get("Content-Length", "").strip()
            if not re.fullmatch(r"\d{1,10}", length):
                self.send_error(400)
                return
            body = self.rfile.read(min(int(length), BODY_MAX)).decode("ascii", "replace")
            m = re.fullmatch(r"\s*(-?\d{1,10})\s*,\s*(-?\d{1,10})\s*", body)
            if m is None:
                self.send_error(400)
                return
            x, y = (max(-2**31, min(2**31 - 1, int(v))) for v in m.groups())
            tmp = os.path.join(var_real, ".touchpos.dat.tmp")
            with open(tmp, "wb") as f:
                f.write(struct.pack("<iii", 1, x, y))
            os.chmod(tmp, 0o644)
            os.replace(tmp, os.path.join(var_real, "touchpos.dat"))
            self.send_response(204)
            self.end_headers()

    return Handler


def main():
    ap = argparse.ArgumentParser(description="serves a simulated board's var/ folder on 127.0.0.1")
    ap.add_argument("board")
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()
    var_dir = os.path.join(args.board, "var")
    if not os.path.isdir(var_dir):
        print("webview: no folder %s" % var_dir, file=sys.stderr)
        return 1
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(var_dir))
    print("webview listening on 127.0.0.1:%d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
