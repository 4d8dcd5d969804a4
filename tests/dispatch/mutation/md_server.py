#!/usr/bin/python3
"""A loopback stand-in for the mutation-diagnosis service, for the tests.

    md_server.py LOGFILE ALIGNMENT-FOLDER

Prints "PORT <n>" when it listens on 127.0.0.1. Every request is appended to LOGFILE as one
line: METHOD TAB PATH-WITH-QUERY TAB CONTENT-TYPE TAB BODY-LENGTH; POST bodies are also saved as
LOGFILE.body<N>. Paths (below /ORVA-MD/):

  searchForSeq.php?rsid=|nmid=|npid=|geneorfunc=   XML gene hits chosen by the value:
      7412, NM_000041, NP_000032, APOE   one hit (APOE)
      TP53                               three hits
      NOTHING                            no hit, an "error" element
      UPPER                              upper-case element names, two hits
      ROOTGENE                           a "gene_name" under the root and one hit
      BADXML                             a reply that is no XML
      DOTDOT                             a hit whose nmid is "../x"
      SLOW                               answers after 30 s
      RESET                              resets the connection
  46SpeciesAlignments/<nmid>.orv     the file <nmid>.orv of ALIGNMENT-FOLDER, else 404
  uploader.php (POST)                one prediction line per coordinate line of the body; the
      first coordinate's peptide chooses another reply: NP_000999 an ERROR line, NP_000998 a first
      line that starts with a blank, NP_000997 "NA", NP_000996 waits 2 s per request first.
"""
import http.server
import os
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse

LOG = sys.argv[1]
ALIGNMENTS = sys.argv[2]
LOCK = threading.Lock()
COUNTER = [0]

APOE = ("APOE", "NM_000041", "NP_000032", "apolipoprotein E")
HITS = {
    "7412": [APOE], "NM_000041": [APOE], "NP_000032": [APOE], "APOE": [APOE],
    "TP53": [("TP53", "NM_000546", "NP_000537", "tumor protein p53"),
             ("TP53", "NM_001126112", "NP_001119584", "tumor protein p53 isoform a"),
             ("TP53BP1", "NM_005657", "NP_005648", "TP53-binding protein 1")],
    "DOTDOT": [("BAD", "../x", "NP_1", "a bad accession")],
}


def xml_hits(hits, upper=False):
    def el(name, text):
        n = name.upper() if upper else name
        return "<%s>%s</%s>" % (n, text, n)
    body = "".join("<%s>%s%s%s%s</%s>" % ("RESULT" if upper else "result", el("gene_name", g), el("nmid", nm),
                                           el("npid", np), el("product", p), "RESULT" if upper else "result")
                   for g, nm, np, p in hits)
    return '<?xml version="1.0"?><response>%s</response>' % body


def prediction_line(pep, pos, aa, k):
    # 44 tokens with quoted texts, doubled quotes, commas inside quotes, tabs and a missing value.
    toks = ["chr%d" % (k % 22 + 1), str(1000000 + k), "x", "y", "rs%d" % (7412 + k), "+", "NM_%s" % pep[3:],
            str(3 * int(pos)), "A", "G", pep, pos, aa, "R", "x", "y", "%.4f" % (0.5 + k % 7 / 10.0), "x", "y",
            "%.2f" % (10 + k % 5), '"Likely ""Deleterious"""', "%.3f" % (0.1 + (k % 9) / 10.0), "%.2e" % (1e-5 * (k + 1)),
            '"probably damaging, high"', "%.3f" % ((k % 10) / 10.0), "z", "Tolerated",
            "-99999999" if k % 4 == 0 else "0.05", "a", "b", "c", "%.1f" % (5 + k % 3), "d", "e", "f", "g", "h", "i",
            "j", "5.0" if k % 3 == 0 else str(100 + k % 50), str(-1 - k % 3), "Deleterious", "0.50", "Tolerated"]
    line = toks[0]
    for i, t in enumerate(toks[1:]):
        line += ("\t" if i % 5 == 0 else ",") + t
    return line


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body=b""):
        with LOCK:
            COUNTER[0] += 1
            n = COUNTER[0]
            with open(LOG, "a") as f:
                f.write("%s\t%s\t%s\t%d\n" % (self.command, self.path, self.headers.get("Content-Type", ""), len(body)))
            if body:
                with open("%s.body%d" % (LOG, n), "wb") as f:
                    f.write(body)

    def reply(self, code, body, ctype="text/plain"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def reset(self):
        # An abortive close (RST): every reference to the socket must go, the file objects too.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.rfile.close()
        self.wfile.close()
        self.connection.close()
        self.close_connection = True

    def do_GET(self):
        self.record()
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        if path.endswith("/searchForSeq.php"):
            q = urllib.parse.parse_qs(url.query)
            value = next(iter(q.values()))[0] if q else ""
            if value == "SLOW":
                time.sleep(30)
                return self.reply(200, xml_hits([APOE]))
            if value == "RESET":
                return self.reset()
            if value == "BADXML":
                return self.reply(200, "<response><result><nmid>NM_1</result>")
            if value == "NOTHING":
                return self.reply(200, '<?xml version="1.0"?><response><error>no hits</error></response>')
            if value == "UPPER":
                return self.reply(200, xml_hits(HITS["TP53"][:2], upper=True))
            if value == "ROOTGENE":
                return self.reply(200, '<response><gene_name>STRAY</gene_name>%s</response>'
                                  % xml_hits([APOE])[len('<?xml version="1.0"?><response>'):-len("</response>")])
            hits = HITS.get(value, [])
            if not hits and "nmid" in q and value.startswith("NM_"):
                hits = [("G" + value[3:], value, "NP_" + value[3:], "a gene of the tests")]
            return self.reply(200, xml_hits(hits))
        if "/46SpeciesAlignments/" in path:
            name = urllib.parse.unquote(path.rsplit("/", 1)[1])
            file = os.path.join(ALIGNMENTS, name)
            if "/" in name or not os.path.isfile(file):
                return self.reply(404, "not found")
            with open(file, "rb") as f:
                return self.reply(200, f.read())
        return self.reply(404, "not found")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.record(body)
        if not self.path.endswith("/uploader.php"):
            return self.reply(404, "not found")
        lines = [l for l in body.decode().split("\r\n") if l]
        first = lines[0].replace(",", " ").split()[0] if lines else ""
        if first == "NP_000996":
            time.sleep(2)
        if first == "NP_000999":
            return self.reply(200, 'ERROR 1 "Peptide not in database"\nchr1,2,3\n')
        if first == "NP_000998":
            return self.reply(200, " chr1,100,x\n")
        if first == "NP_000997":
            return self.reply(200, "NA\n")
        out = []
        for k, l in enumerate(lines):
            pep, pos, aa = l.replace(",", " ").split()[:3]
            out.append(prediction_line(pep, pos, aa, k))
        return self.reply(200, "\n".join(out) + "\n")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # the connections the tests reset on purpose


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
