#!/usr/bin/env python3
"""Serves the web build on localhost with the headers its threads need.

usage: scripts/serve_web.py [--no-isolation] [FOLDER] [PORT]    (make serve-web: build-web, 8027)

Cross-origin isolation (Cross-Origin-Opener-Policy: same-origin and
Cross-Origin-Embedder-Policy: require-corp) lets the page share memory between threads;
without them the page takes the build without threads (--no-isolation serves it so, as
a plain static host would). Port 0 takes a free port; the first line says which.
"""
import functools
import http.server
import sys


class IsolatedHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    isolated = True

    def end_headers(self):
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass  # the page's requests are not news


def main():
    args = sys.argv[1:]
    if args and args[0] == "--no-isolation":
        IsolatedHandler.isolated = False
        args = args[1:]
    folder = args[0] if args else "build-web"
    port = int(args[1]) if len(args) > 1 else 8027
    handler = functools.partial(IsolatedHandler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"Orvan: open http://localhost:{server.server_address[1]}/orvan.html "
              f"(serving {folder}; Ctrl+C stops)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
