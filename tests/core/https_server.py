#!/usr/bin/python3
"""A loopback HTTPS server for the tests of the network clients.

    https_server.py CERT KEY HOST CONTROL LOG

Prints "PORT <n>" once it listens on HOST. CONTROL is a JSON file read again on every request:

    {"auth": {"user": U, "password": P, "appkey": K} or null,
     "routes": [{"prefix": "/path", "responses": [{"status": 200, "body": "...", "big": 0,
                 "stall": false, "drip": 0, "headers": {"Location": "..."}}, ...]}, ...]}

"drip": N sends the headers for N bytes, then one byte every 0.9 s (a server too slow to be a
stall, too slow to be an answer).

The longest matching prefix answers; its responses are used in turn, the last one repeating. With
"auth" set, a request without that basic authentication or without the header "cipres-appkey"
gets 401. Every request is appended to LOG as one JSON line: method, path, its authorization and
cipres-appkey headers, for update checks the decoded request object and whether its encoding is
the expected one, and for multipart forms the fields as Python's email parser reads them.
"""
import base64
import email.parser
import email.policy
import http.server
import json
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

CERT, KEY, HOST, CONTROL, LOG = sys.argv[1:6]
LOCK = threading.Lock()
STATE = {"control": None, "counters": {}}
UPDATE_PREFIX = "/index.php/check_update/"


def control():
    with open(CONTROL, encoding="utf-8") as f:
        text = f.read()
    if text != STATE["control"]:
        STATE["control"] = text
        STATE["counters"] = {}
    return json.loads(text)


def update_check(raw):
    text = urllib.parse.unquote(raw)
    info = {"text": text}
    try:
        pairs = json.loads(text, object_pairs_hook=lambda p: p)
    except ValueError as e:
        info["error"] = str(e)
        return info
    info["keys"] = [k for k, _ in pairs]
    info["values"] = {k: v for k, v in pairs}
    info["all_strings"] = all(isinstance(v, str) for _, v in pairs)
    info["compact"] = text == json.dumps(dict(pairs), separators=(",", ":"), ensure_ascii=False)
    info["encoding_ok"] = raw == urllib.parse.quote(text, safe="-./:_~")
    return info


def multipart(content_type, body):
    msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    fields = []
    for part in msg.iter_parts():
        name = part.get_param("name", header="content-disposition")
        data = part.get_payload(decode=True) or b""
        fields.append({"name": name, "filename": part.get_filename(),
                       "value": data.decode("utf-8", "replace"), "base64": base64.b64encode(data).decode()})
    return fields


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with LOCK:
            ctl = control()
            entry = {"method": self.command, "path": self.path,
                     "authorization": self.headers.get("Authorization"),
                     "appkey": self.headers.get("cipres-appkey")}
            if self.path.startswith(UPDATE_PREFIX):
                entry["update"] = update_check(self.path[len(UPDATE_PREFIX):])
            ctype = self.headers.get("Content-Type") or ""
            if ctype.startswith("multipart/form-data"):
                entry["form"] = multipart(ctype, body)
            with open(LOG, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")
            auth = ctl.get("auth")
            response = None
            if auth:
                expected = "Basic " + base64.b64encode(("%s:%s" % (auth["user"], auth["password"])).encode()).decode()
                if entry["authorization"] != expected or entry["appkey"] != auth["appkey"]:
                    response = {"status": 401, "body": "<error><displayMessage>Authentication Error</displayMessage></error>"}
            if response is None:
                best = None
                for i, route in enumerate(ctl.get("routes", [])):
                    if self.path.startswith(route["prefix"]) and (best is None or len(route["prefix"]) > len(ctl["routes"][best]["prefix"])):
                        best = i
                if best is None:
                    response = {"status": 404, "body": "not found"}
                else:
                    n = STATE["counters"].get(best, 0)
                    STATE["counters"][best] = n + 1
                    responses = ctl["routes"][best]["responses"]
                    response = responses[min(n, len(responses) - 1)]
        if response.get("stall"):
            # Never answers; the client has to give up or be stopped.
            time.sleep(120)
            return
        if response.get("drip"):
            n = response["drip"]
            self.send_response(response.get("status", 200))
            self.send_header("Content-Length", str(n))
            self.end_headers()
            try:
                for _ in range(n):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.9)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass
            return
        status = response.get("status", 200)
        data = response.get("body", "").encode("utf-8")
        big = response.get("big", 0)
        self.send_response(status)
        for k, v in response.get("headers", {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(big if big else len(data)))
        self.end_headers()
        try:
            if big:
                chunk = b"x" * 65536
                sent = 0
                while sent < big:
                    n = min(len(chunk), big - sent)
                    self.wfile.write(chunk[:n])
                    sent += n
            else:
                self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    do_GET = handle_any
    do_POST = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server((HOST, 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT %d" % server.server_address[1], flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
