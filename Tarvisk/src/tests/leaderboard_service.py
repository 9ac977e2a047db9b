#!/usr/bin/env python3
"""A stand-in of the game's leaderboard service on Python's http.server: it binds an ephemeral port on the loop-back
address, prints "port N", then answers two requests and ends (or ends after 60 s without them). A SET_RANK request
is remembered with its decoded user and value; a GET_LEADERBOARD request is answered with a settings text of the
remembered result at rank 0 and two more entries, or with "server_error" when its query is not the expected one."""
import http.server
import sys
import urllib.parse

stored = {}


class Service(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        action = query.get("action", [""])[0]
        if action == "SET_RANK":
            stored["user"] = query.get("user_id", [""])[0]
            stored["value"] = query.get("value", [""])[0]
            body = "stored = true\n"
        elif (action == "GET_LEADERBOARD" and query.get("track_id") == ["3"] and query.get("from") == ["0"] and
              query.get("to") == ["20"] and query.get("order") == ["asc"] and len(query) == 5):
            user = stored.get("user", "").replace("\\", "\\\\").replace('"', '\\"')
            body = ('Entry[0]\n{\n  user = "%s"\n  rank = 0\n  value = %s\n}\n' % (user, stored.get("value", "0")) +
                    'Entry[1]\n{\n  user = "bo"\n  rank = 1\n  value = 90.5\n}\n'
                    'Entry[2]\n{\n  user = "cy"\n  rank = 2\n  value = 101.25\n}\n'
                    'Entry[4]\n{\n  user = "after the gap"\n}\n')
        else:
            body = 'server_error = "unexpected request %s"\n' % self.path
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def main():
    server = http.server.HTTPServer(("127.0.0.1", 0), Service)
    server.timeout = 60
    print("port %d" % server.server_address[1], flush=True)
    for _ in range(2):
        server.handle_request()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
