#!/usr/bin/env python3
"""A webhook receiver for Alertmanager that prints one line per alert.

    alert-receiver.py [--port N]

Listens on 127.0.0.1 only (port 0: any free one), announces
"receiving alerts on http://127.0.0.1:<port>/alerts" on stderr, and prints
each alert Alertmanager delivers as one line of JSON on stdout:
{"status": "firing", "alertname": ..., "instance": ..., "summary": ...}.
"""
import argparse
import http.server
import json
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > 1 << 20:
            self.send_error(413)
            return
        try:
            doc = json.loads(self.rfile.read(length) or b"{}")
        except ValueError:
            self.send_error(400)
            return
        for alert in doc.get("alerts", []) if isinstance(doc, dict) else []:
            labels = alert.get("labels", {})
            line = {
                "status": alert.get("status", ""),
                "alertname": labels.get("alertname", ""),
                "instance": labels.get("instance", ""),
                "summary": alert.get("annotations", {}).get("summary", ""),
            }
            print(json.dumps(line), flush=True)
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print(f"receiving alerts on http://127.0.0.1:{server.server_port}/alerts", file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
