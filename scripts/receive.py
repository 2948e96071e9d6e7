#!/usr/bin/env python3
"""Receives what the connector sends to a front end (status signals,
returned jobs) on a loopback port and shows it.

    python3 scripts/receive.py [PORT] [--folder FOLDER]

Listens on 127.0.0.1:PORT (default 9090) and answers every POST with 200.
Each body is kept as FOLDER/<n>-<last path segment>.jmf (a JMF) or .mime (a
MIME package such as a ReturnQueueEntry with its JDF); FOLDER defaults to
"received" in the current folder. One line per arrival says what it is.
Ctrl-C stops it."""

import argparse
import email
import email.policy
import http.server
import itertools
import os
import sys
import threading
import xml.etree.ElementTree as ElementTree

JDF_NS = "{http://www.CIP4.org/JDFSchema_1_1}"


def jmf_summary(data):
    """The messages of a JMF, with the job states a status signal carries."""
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError:
        return "not XML"
    words = []
    for message in root:
        words.append("%s %s" % (message.tag.replace(JDF_NS, ""), message.get("Type", "")))
        for phase in message.iter(JDF_NS + "JobPhase"):
            words.append("JobID=%s Status=%s" % (phase.get("JobID"), phase.get("Status")))
        for params in message.iter(JDF_NS + "ReturnQueueEntryParams"):
            words.append("QueueEntryID=%s Completed=%s Aborted=%s"
                         % (params.get("QueueEntryID"), params.get("Completed", ""), params.get("Aborted", "")))
    return ", ".join(words)


def package_summary(data, content_type):
    """The parts of a MIME package: the JMF's messages and a JDF's JobID."""
    message = email.message_from_bytes(b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + data,
                                       policy=email.policy.HTTP)
    words = []
    for part in message.iter_parts() if message.is_multipart() else []:
        body = part.get_payload(decode=True) or b""
        if "jmf" in part.get_content_type():
            words.append(jmf_summary(body))
        elif "jdf" in part.get_content_type():
            try:
                jdf = ElementTree.fromstring(body)
                words.append("JDF JobID=%s Status=%s" % (jdf.get("JobID"), jdf.get("Status")))
            except ElementTree.ParseError:
                words.append("JDF (not XML)")
    return "; ".join(words) or "no parts"


def serve(port, folder):
    os.makedirs(folder, exist_ok=True)
    numbers = itertools.count(1)
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *arguments):
            pass

        def do_POST(self):
            data = self.rfile.read(int(self.headers.get("Content-Length") or 0))
            content_type = self.headers.get("Content-Type", "")
            multipart = content_type.startswith("multipart/")
            segment = os.path.basename(self.path.split("?")[0].rstrip("/")) or "root"
            segment = "".join(c if c.isalnum() or c in "-_" else "_" for c in segment)
            with lock:
                path = os.path.join(folder, "%d-%s.%s" % (next(numbers), segment, "mime" if multipart else "jmf"))
                with open(path, "wb") as f:
                    if multipart:
                        f.write(b"Content-Type: " + content_type.encode() + b"\r\n\r\n")
                    f.write(data)
                summary = package_summary(data, content_type) if multipart else jmf_summary(data)
                print("%s: %s (kept as %s)" % (self.path, summary, path), flush=True)
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print("receive: listening on http://127.0.0.1:%d/, keeping what arrives in %s" % (port, folder), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("port", nargs="?", type=int, default=9090)
    parser.add_argument("--folder", default="received")
    arguments = parser.parse_args()
    serve(arguments.port, arguments.folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
