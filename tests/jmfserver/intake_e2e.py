"""End-to-end tests of the intake under careless and hostile peers, through
jmftesthost with the private MariaDB: memory and disk stay bounded, refused
requests leave no file behind, local sources stay inside their folders,
downloads and slow peers are cut off, documents are read in their own
encoding, logs keep no password and refusals are plain text. The inputs of
tests/regressions are cases here.

Usage: intake_e2e.py HOST_PROGRAM WORK_DIR"""
import glob
import http.client
import os
import re
import shutil
import socket
import stat
import sys
import tempfile
import threading
import time
import unittest
import uuid

import jmfserver_e2e as e2e
import submit_e2e as submit

REGRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "regressions")
JMF_NAMESPACE = "http://www.CIP4.org/JDFSchema_1_1"


def regression_inputs(extension):
    return sorted(glob.glob(os.path.join(REGRESSIONS, "*" + extension)))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def query(query_id, encoding="UTF-8"):
    """A KnownMessages query whose ID comes back as the Response's refID."""
    return ('<?xml version="1.0" encoding="%s"?>\n'
            '<JMF xmlns="%s" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" SenderID="E2E Client" '
            'Version="1.3"><Query ID="%s" Type="KnownMessages" xsi:type="QueryKnownMessages"/></JMF>\n'
            % (encoding, JMF_NAMESPACE, query_id))


def package(parts):
    """A multipart/related body of (header lines, body bytes) parts: (content type, bytes)."""
    boundary = "e2e-" + uuid.uuid4().hex
    body = b""
    for headers, content in parts:
        body += b"--" + boundary.encode() + b"\r\n" + b"".join(h.encode() + b"\r\n" for h in headers) + b"\r\n"
        body += content + b"\r\n"
    body += b"--" + boundary.encode() + b"--\r\n"
    return 'multipart/related; boundary="%s"; type="%s"' % (boundary, e2e.JMF_TYPE), body


def submission_package(jdf, contents=(), jmf=None):
    """The JMF of tests/jmfserver/data, the JDF and content parts of (disposition, bytes)."""
    parts = [(["Content-Type: " + e2e.JMF_TYPE, "Content-ID: <message.jmf>"],
              jmf if jmf is not None else e2e.read_data("SubmitQueueEntry.jmf")),
             (["Content-Type: application/vnd.cip4-jdf+xml", "Content-ID: <job.jdf>"], jdf)]
    for number, (disposition, content) in enumerate(contents):
        headers = ["Content-Type: application/pdf", "Content-ID: <content%d.pdf>" % number]
        if disposition:
            headers.append("Content-Disposition: " + disposition)
        parts.append((headers, content))
    return package(parts)


def exchange(port, head, pieces=(), timeout=60):
    """Sends a request head and body pieces; (status, lower-case headers, body) of the answer."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(head)
        try:
            for piece in pieces:
                s.sendall(piece)
        except (BrokenPipeError, ConnectionResetError):
            pass  # refused before the body was read; the answer is still there
        answer = b""
        while True:
            try:
                data = s.recv(65536)
            except ConnectionResetError:
                break
            if not data:
                break
            answer += data
    head_bytes, _, body = answer.partition(b"\r\n\r\n")
    lines = head_bytes.decode("latin-1").split("\r\n")
    status = int(lines[0].split(" ")[1]) if lines and lines[0].startswith("HTTP/") else 0
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return status, headers, body


def post(port, body, content_type=e2e.JMF_TYPE, path="/jc/" + e2e.DEVICE):
    return post_pieces(port, [body], len(body), content_type, path)


def post_pieces(port, pieces, length, content_type=e2e.JMF_TYPE, path="/jc/" + e2e.DEVICE):
    head = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n"
            % (path, content_type, length)).encode()
    return exchange(port, head, pieces)


def peak_memory_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^VmHWM:\s+(\d+) kB", f.read(), re.M).group(1))


def cache_files_without_row(folder):
    stored = {row[0] for row in e2e.database_rows("SELECT CACFILEPATH FROM CONTENT WHERE CACFILEPATH IS NOT NULL")}
    return sorted(path for path in glob.glob(os.path.join(folder, "*")) if path not in stored)


def world_readable(folder):
    found = []
    for root, _, files in os.walk(folder):
        found += [os.path.join(root, name) for name in files
                  if os.stat(os.path.join(root, name)).st_mode & stat.S_IROTH]
    return found


def start_host(name, environment=None, **settings):
    """A host whose configuration adds settings given as Group_Key=(type, value)."""
    extra = {}
    for key, (kind, value) in settings.items():
        group, _, entry = key.partition("_")
        extra.setdefault(group, []).append((entry, kind, value))
    host = e2e.Host(name, extra_settings=extra, environment=environment)
    if not host.listening():
        raise RuntimeError("host did not start: %r\n%s" % (host.first_line, host.log_text()))
    return host


class MisbehavingSource(threading.Thread):
    """An HTTP source that never answers (silent) or whose body never ends (endless)."""

    def __init__(self, endless):
        super().__init__(daemon=True)
        self.endless = endless
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.requests = 0
        self.stopping = False

    def run(self):
        while not self.stopping:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(connection,), daemon=True).start()

    def serve(self, connection):
        with connection:
            self.requests += 1
            connection.settimeout(0.2)
            try:
                if self.endless:
                    connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n\r\n")
                    while not self.stopping:
                        connection.sendall(b"<JDF>" * 16384)
                while not self.stopping:
                    try:
                        if not connection.recv(4096):
                            return
                    except socket.timeout:
                        pass
            except OSError:
                return

    def stop(self):
        self.stopping = True
        self.listener.close()


class IntakeEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        e2e.database_sql("DELETE FROM DEVICE WHERE DEVICEID='%s'; INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX) "
                         "VALUES ('%s', 1, 0);" % (e2e.DEVICE, e2e.DEVICE))

    def setUp(self):
        self.hosts = []

    def tearDown(self):
        for host in self.hosts:
            self.assertEqual(host.stop(), 0, "host ended badly")

    def host(self, name, environment=None, **settings):
        host = start_host(name, environment, **settings)
        self.hosts.append(host)
        return host

    def test_oversized_text_parts_and_bodies_keep_the_memory_bounded(self):
        limit = 24 << 20
        huge = 96 << 20
        block = b"<Item/>" * 9362  # about 64 kB

        def filler(size):
            for _ in range(size // len(block)):
                yield block
            yield b" " * (size % len(block))

        def mime_with_huge_part(which):
            content_type, whole = submission_package(b"@JDF@", [("", b"%PDF-1.4 content")], jmf=b"@JMF@")
            before, _, after = whole.partition(b"@JMF@" if which == "JMF" else b"@JDF@")
            if which == "JMF":
                after = after.replace(b"@JDF@", submit.job_text(submit.unique_job("huge")).encode())
            else:
                before = before.replace(b"@JMF@", e2e.read_data("SubmitQueueEntry.jmf"))
            return content_type, lambda: [before] + list(filler(huge)) + [after], len(before) + huge + len(after)

        # A JMF body just under the bound: one received copy and one document.
        big_query = query("q-big").replace("<Query", "<Comment>" + "x" * (limit - 4096) + "</Comment><Query")
        big_query = big_query.encode()
        cases = [
            ("JMF part past the bound", mime_with_huge_part("JMF"), 500),
            # Refused in JMF: the package could not be stored whole.
            ("JDF part past the bound", mime_with_huge_part("JDF"), 200),
            ("plain JMF body past the bound, refused unread", (e2e.JMF_TYPE, lambda: [], huge), 400),
            ("plain JMF body within the bound", (e2e.JMF_TYPE, lambda: [big_query], len(big_query)), 200),
        ]
        for number, (name, (content_type, pieces, length), expected) in enumerate(cases):
            with self.subTest(name):
                # Each case on a host of its own: freed memory stays with the
                # process and would count for the next case. AddressSanitizer
                # (a sanitized build) keeps freed memory aside, hundreds of MB,
                # unless told not to.
                asan = os.environ.get("ASAN_OPTIONS")
                host = self.host("bounded-%d" % number,
                                 {"ASAN_OPTIONS": (asan + ":" if asan else "") + "quarantine_size_mb=0"},
                                 Http_MaxTextBodySize=("int", str(limit)))
                self.assertEqual(post(host.port, query("warm-up").encode())[0], 200)
                baseline = peak_memory_kb(host.process.pid)
                status, headers, _ = post_pieces(host.port, pieces(), length, content_type)
                self.assertEqual(status, expected)
                growth_mb = (peak_memory_kb(host.process.pid) - baseline) / 1024
                self.assertLess(growth_mb, 2.5 * limit / (1 << 20), "peak memory grew by %d MB" % growth_mb)
                self.assertEqual(cache_files_without_row(os.path.join(host.folder, "cache")), [])

    def test_refused_submissions_leave_no_file_and_nothing_is_readable_by_all(self):
        served = tempfile.mkdtemp(prefix="served-", dir=e2e.WORK_DIR)
        private = tempfile.mkdtemp(prefix="private-", dir=e2e.WORK_DIR)
        host = self.host("refusals", Content_LocalSourceRoots=("string", served))
        jdf_folder = os.path.join(host.folder, "download", "JDF")
        http = submit.QuietFileServer(("127.0.0.1", 0),
                                      lambda *a: submit.QuietFileHandler(*a, directory=served))
        threading.Thread(target=http.serve_forever, daemon=True).start()
        try:
            def put(folder, name, text):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(text if isinstance(text, bytes) else text.encode())
                return os.path.join(folder, name)

            accepted_job = submit.unique_job("kept")
            put(served, "accepted.jdf", submit.job_text(accepted_job))
            put(served, "unparsable.jdf", "<JDF this is not XML")
            put(served, "invalid-utf8.jdf", submit.job_text(submit.unique_job("bad")).replace(
                'Status="Waiting"', 'Status="Wait\xbeing"').encode("latin-1"))
            secret = put(private, "secret.jdf", submit.job_text(submit.unique_job("secret")))
            os.symlink(secret, os.path.join(served, "link.jdf"))
            http_base = "http://127.0.0.1:%d/" % http.server_address[1]
            cases = [
                ("unparsable JDF over http", http_base + "unparsable.jdf", True),
                ("JDF that is not UTF-8 over http", http_base + "invalid-utf8.jdf", True),
                # Answered with the stored entry.
                ("duplicate of a stored job", http_base + "accepted.jdf", True),
                ("path outside the local source folders", secret, False),
                ("file URL climbing out", "file://%s/%%2E%%2E/%s/secret.jdf" % (served, os.path.basename(private)),
                 False),
                ("link out of the local source folders", os.path.join(served, "link.jdf"), False),
            ]
            answer = post(host.port, submit.submit_command(http_base + "accepted.jdf"))[2].decode()
            self.assertEqual(submit.attribute(answer, "ReturnCode"), "0", answer)
            accepted = submit.attribute(answer, "QueueEntryID")
            self.assertTrue(accepted, answer)
            kept = sorted(os.listdir(jdf_folder))
            self.assertEqual(kept, ["accepted.jdf"])
            for name, url, over_http in cases:
                with self.subTest(name):
                    rows = e2e.database_rows("SELECT COUNT(*) FROM JDFTICKET")
                    status, _, body = post(host.port, submit.submit_command(url))
                    self.assertEqual(status, 200)
                    self.assertEqual(submit.attribute(body.decode(), "QueueEntryID"),
                                     accepted if url.endswith("accepted.jdf") else None, body)
                    self.assertEqual(e2e.database_rows("SELECT COUNT(*) FROM JDFTICKET"), rows)
                    self.assertEqual(sorted(os.listdir(jdf_folder)), kept, "a refused submission left a file")
                    if not over_http:
                        self.assertEqual(submit.attribute(body.decode(), "ReturnCode"), "6", body)
                        self.assertIn("IDS_FAIL_DNLOD_JDF_FILE_FRM", body.decode())
            self.assertIn("not a file below the local source folders", host.log_text())
            self.assertEqual(world_readable(os.path.join(host.folder, "download")), [])
            self.assertEqual(world_readable(os.path.join(host.folder, "cache")), [])
        finally:
            http.shutdown()
            http.server_close()

    def test_silent_and_endless_sources_fail_within_their_bounds(self):
        host = self.host("sources", Socket_Timeout=("int", "2"), Download_MaxBytes=("int", str(1 << 20)))
        sources = {"silent": MisbehavingSource(False), "endless": MisbehavingSource(True)}
        for source in sources.values():
            source.start()
        try:
            for name, source in sources.items():
                with self.subTest(name):
                    started = time.monotonic()
                    status, _, body = post(host.port, submit.submit_command(
                        "http://127.0.0.1:%d/jobs/%s.jdf" % (source.port, name)))
                    took = time.monotonic() - started
                    self.assertEqual(status, 200)
                    self.assertEqual(submit.attribute(body.decode(), "ReturnCode"), "6", body)
                    self.assertIn("IDS_FAIL_DNLOD_JDF_FILE_FRM", body.decode())
                    self.assertLess(took, 8, "the download was not cut off")
                    self.assertEqual(source.requests, 1, "the source was asked more than once")
            self.assertEqual(os.listdir(os.path.join(host.folder, "download", "JDF")), [])
        finally:
            for source in sources.values():
                source.stop()

    def test_refused_packages_leave_no_cache_file_without_a_row(self):
        host = self.host("packages")
        cache = os.path.join(host.folder, "cache")
        stored_job = submit.unique_job("stored")
        content = [('attachment; filename="a.pdf"', b"%PDF-1.4 content")]
        duplicate = submission_package(submit.job_text(stored_job).encode(), content)
        cases = [
            ("stored", duplicate, 200, True),
            # Answered with the stored entry; its own file goes.
            ("duplicate", duplicate, 200, True),
            ("unparsable JDF", submission_package(b"<JDF this is not XML", content), 200, False),
            ("JDF that is not UTF-8", submission_package(submit.job_text(submit.unique_job("utf8")).replace(
                "DigitalPrinting", "Digital\xe9Printing").encode("latin-1"), content), 200, False),
            ("store fails", submission_package(submit.job_text("J" * 300).encode(), content), 200, False),
            ("unparsable JMF", submission_package(b"<JDF/>", content, jmf=b"<JMF this is not XML"), 500, False),
            ("JMF that is no submission", submission_package(b"<JDF/>", content, jmf=query("q1").encode()), 200,
             False),
        ]
        for path in regression_inputs(".http"):
            request = read_bytes(path)
            head, _, body = request.partition(b"\r\n\r\n")
            content_type = re.search(rb"Content-Type: ([^\r\n]*)", head).group(1).decode()
            cases.append((os.path.basename(path), (content_type, body), 500, False))
        for name, (content_type, body), expected, answers_entry in cases:
            with self.subTest(name):
                status, headers, answer = post(host.port, body, content_type)
                self.assertEqual(status, expected, answer)
                self.assertEqual("QueueEntryID" in answer.decode(), answers_entry, answer)
                self.assertEqual(cache_files_without_row(cache), [])
        self.assertEqual(len(glob.glob(os.path.join(cache, "*"))), 1, "the stored entry's file went")
        self.assertEqual(post(host.port, query("still-alive").encode())[0], 200)

    def test_url_submissions_whose_files_share_a_name_keep_every_jdf(self):
        served = tempfile.mkdtemp(prefix="served-", dir=e2e.WORK_DIR)
        host = self.host("same-name")
        jdf_folder = os.path.join(host.folder, "download", "JDF")
        http = submit.QuietFileServer(("127.0.0.1", 0),
                                      lambda *a: submit.QuietFileHandler(*a, directory=served))
        threading.Thread(target=http.serve_forever, daemon=True).start()
        try:
            cases = [("first", "ticket.jdf"), ("second", "ticket.jdf"), ("third", "ticket.jdf")]
            kept = {}
            for name, file_name in cases:
                with self.subTest(name):
                    job_id = submit.unique_job(name.replace(" ", "-"))
                    os.makedirs(os.path.join(served, job_id))
                    with open(os.path.join(served, job_id, file_name), "w") as f:
                        f.write(submit.job_text(job_id))
                    url = "http://127.0.0.1:%d/%s/%s" % (http.server_address[1], job_id, file_name)
                    answer = post(host.port, submit.submit_command(url))[2].decode()
                    self.assertTrue(submit.attribute(answer, "QueueEntryID"), answer)
                    kept[job_id] = answer
            jobs_in_files = {}
            for file_name in os.listdir(jdf_folder):
                with open(os.path.join(jdf_folder, file_name)) as f:
                    jobs_in_files[submit.attribute(f.read(), "JobID")] = file_name
            self.assertEqual(set(jobs_in_files), set(kept))
            self.assertEqual(sorted(jobs_in_files.values()), ["ticket.jdf", "ticket_1.jdf", "ticket_2.jdf"])
        finally:
            http.shutdown()
            http.server_close()

    def test_trickling_peers_are_closed_at_the_header_deadline_while_others_are_served(self):
        host = self.host("trickle", Socket_HeaderTimeout=("int", "2"), Socket_Timeout=("int", "5"))
        line = b"POST /jc/" + e2e.DEVICE.encode() + b" HTTP/1.1\r\n"
        cases = [
            ("request line", b"", line, 100),
            ("headers after the request line", line, b"X-Slow: one byte at a time\r\n", 20),
        ]
        for name, prefix, trickled, count in cases:
            with self.subTest(name):
                peers = [socket.create_connection(("127.0.0.1", host.port)) for _ in range(count)]
                for peer in peers:
                    peer.sendall(prefix)
                stop = threading.Event()

                def trickle():
                    for byte in range(len(trickled)):
                        for peer in peers:
                            try:
                                peer.send(trickled[byte:byte + 1])
                            except OSError:
                                pass
                        if stop.wait(0.5):
                            return

                trickler = threading.Thread(target=trickle)
                trickler.start()
                try:
                    time.sleep(0.5)
                    started = time.monotonic()
                    status, _, body = post(host.port, query("served").encode())
                    self.assertEqual(status, 200, body)
                    self.assertLess(time.monotonic() - started, 6, "others waited for the trickling peers")
                    for peer in peers:
                        peer.settimeout(5)
                        try:
                            self.assertEqual(peer.recv(1024), b"", "a trickling peer got an answer")
                        except ConnectionResetError:
                            pass
                finally:
                    stop.set()
                    trickler.join()
                    for peer in peers:
                        peer.close()
        self.assertTrue(host.wait_for_log("Request line and headers not received within 2 s"),
                        "no close at the header deadline")

    def test_documents_are_read_in_their_own_encoding_and_invalid_utf8_is_refused(self):
        host = self.host("encodings")
        latin1_job = submit.unique_job("latin1") + "-\xe9"
        cases = [
            ("ISO-8859-1 JMF", query("q-\xe9", "ISO-8859-1").encode("latin-1"), 200, "q-\xe9"),
            ("UTF-16 JMF", query("q-\u65e5", "UTF-16").encode("utf-16"), 200, "q-\u65e5"),
            ("UTF-8 JMF", query("q-\u20ac").encode(), 200, "q-\u20ac"),
            ("JMF with a byte that is not UTF-8", query("q-\xe9").encode("latin-1"), 500, None),
            ("JMF in windows-1252", query("q-1", "windows-1252").encode(), 500, None),
        ]
        for path in regression_inputs(".xml"):
            cases.append((os.path.basename(path), read_bytes(path), 500, None))
        for name, body, expected, ref_id in cases:
            with self.subTest(name):
                status, headers, answer = post(host.port, body)
                self.assertEqual(status, expected, answer)
                if ref_id:
                    self.assertEqual(submit.attribute(answer.decode("utf-8"), "refID"), ref_id)
                else:
                    self.assertEqual(headers.get("content-type"), "text/plain")

        jdf = submit.job_text(latin1_job).replace('encoding="UTF-8"', 'encoding="ISO-8859-1"').encode("latin-1")
        packages = [
            ("ISO-8859-1 JDF part", jdf, latin1_job),
            ("JDF part that is not UTF-8", submit.job_text(submit.unique_job("bad")).replace(
                "DigitalPrinting", "Digital\xe9Printing").encode("latin-1"), None),
        ] + [(os.path.basename(path), read_bytes(path), None) for path in regression_inputs(".xml")]
        for name, jdf_bytes, job_id in packages:
            with self.subTest(name):
                content_type, body = submission_package(jdf_bytes)
                status, _, answer = post(host.port, body, content_type)
                self.assertEqual(status, 200, answer)
                text = answer.decode("utf-8")
                if job_id:
                    self.assertEqual(submit.attribute(text, "JobID"), job_id)
                    rows = e2e.database_rows("SELECT JOBID FROM JDFTICKET WHERE QENTRYID='%s'"
                                             % submit.attribute(text, "QueueEntryID"))
                    self.assertEqual(rows, [[job_id]])
                else:
                    self.assertEqual(submit.attribute(text, "ReturnCode"), "6", text)
                    self.assertNotIn("QueueEntryID", text)

    def test_jmf_log_files_hold_no_password(self):
        host = self.host("logs", Log_JMF=("int", "1"))
        received = os.path.join(host.folder, "log", "JMFReceived")
        cases = [
            ("ftp account", "ftp://alice:pw-one@127.0.0.1:1/jobs/a.jdf", "ftp://127.0.0.1:1/jobs/a.jdf"),
            ("http account", "http://bob:pw-two@127.0.0.1:1/b.jdf", "http://127.0.0.1:1/b.jdf"),
        ]
        for name, url, shown in cases:
            with self.subTest(name):
                before = set(os.listdir(received)) if os.path.isdir(received) else set()
                self.assertEqual(post(host.port, submit.submit_command(url))[0], 200)
                written = sorted(set(os.listdir(received)) - before)
                self.assertEqual(len(written), 1)
                path = os.path.join(received, written[0])
                text = read_bytes(path).decode()
                self.assertIn(shown, text)
                self.assertNotIn("pw-", text)
                self.assertEqual(os.stat(path).st_mode & 0o007, 0, "a JMF log file is readable by all")
        for root in ("JMFReceived", "JMFResponse"):
            for path in glob.glob(os.path.join(host.folder, "log", root, "*")):
                self.assertNotIn(b"pw-", read_bytes(path), path)

    def test_quoted_display_names_are_stored_unquoted(self):
        host = self.host("names")
        cases = [
            ('attachment; filename="christmas.pdf"', "christmas.pdf"),
            ('attachment; filename="a \\"quoted\\" name; with a semicolon.pdf"; size=3',
             'a "quoted" name; with a semicolon.pdf'),
            ("attachment; filename=plain.pdf; size=3", "plain.pdf"),
            ("", "cid:content3.pdf.pdf"),
        ]
        job_id = submit.unique_job("names")
        content_type, body = submission_package(submit.job_text(job_id).encode(),
                                                [(disposition, b"%PDF") for disposition, _ in cases])
        answer = post(host.port, body, content_type)[2].decode()
        entry = submit.attribute(answer, "QueueEntryID")
        self.assertTrue(entry, answer)
        rows = e2e.database_rows("SELECT DISPLAYNAME FROM CONTENT WHERE QENTRYID='%s' ORDER BY CONTENTID" % entry)
        self.assertEqual([row[0] for row in rows], [name for _, name in cases])

    def test_refusals_are_plain_text_and_logged_once(self):
        host = self.host("plain")
        device = e2e.DEVICE.encode()
        cases = [
            (b"GET /jc/NoSuchDevice HTTP/1.1\r\n\r\n", 404, b"404 Device not found"),
            (b"POST /jc/NoSuchDevice HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 404, b"404 Device not found"),
            (b"DELETE /jc/" + device + b" HTTP/1.1\r\n\r\n", 405, b"405 Method not allowed"),
            (b"POST /jc/" + device + b"\r\n\r\n", 400, b"400 Bad Request"),
            (b"POST /jc/" + device + b" HTTP/1.1\r\nContent-Length: 7\r\n\r\nnot JMF", 500, b""),
        ]
        for request, status, text in cases:
            with self.subTest(request=request):
                got_status, headers, body = exchange(host.port, request)
                self.assertEqual(got_status, status)
                self.assertEqual(headers.get("content-type"), "text/plain")
                self.assertEqual(body, text)
        # A kept-alive connection that the client closes after its whole
        # answer came (closed before, the host's write of the rest would fail).
        kept = http.client.HTTPConnection("127.0.0.1", host.port, timeout=60)
        try:
            kept.request("GET", "/jc/" + e2e.DEVICE, headers={"Connection": "keep-alive"})
            answer = kept.getresponse()
            answer.read()
            self.assertEqual(answer.status, 200)
            self.assertFalse(answer.will_close, "the host keeps the connection")
        finally:
            kept.close()
        # The host notes the close once it reads the connection again.
        self.assertTrue(host.wait_for_log(r"\] 3 Peer socket closed$"), "no idle close at level 3")
        log = host.log_text()
        self.assertNotIn("Device not foundDevice not found", log)
        self.assertEqual(len(re.findall(r"\] 0 Device not found$", log, re.M)), 2)
        self.assertNotRegex(log, r"\] [0-2] Peer socket closed")


if __name__ == "__main__":
    e2e.HOST_PROGRAM = sys.argv[1]
    os.makedirs(sys.argv[2], exist_ok=True)
    e2e.WORK_DIR = tempfile.mkdtemp(prefix="intake-e2e-", dir=sys.argv[2])
    result = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2, exit=False).result
    if result.wasSuccessful() and os.path.dirname(e2e.WORK_DIR) == os.path.abspath(sys.argv[2]):
        shutil.rmtree(e2e.WORK_DIR)
    sys.exit(0 if result.wasSuccessful() else 1)
