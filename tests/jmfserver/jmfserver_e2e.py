"""End-to-end tests of the JMF server through jmftesthost, with clients that
share no code with it: Python's http.client and email packages, and curl.

Usage: jmfserver_e2e.py HOST_PROGRAM WORK_DIR
The private MariaDB is found through JOBSTORE_DB_DIR (its "port" file and
"socket" link)."""

import concurrent.futures
import email.encoders
import email.mime.application
import email.mime.multipart
import email.policy
import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest
import zlib

HOST_PROGRAM = None
WORK_DIR = None
DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
DEVICE = "E2EPrinter"
# The registration key the host's configuration sets (23 characters).
REGISTRATION_KEY = "e2e-Key#0123456789abcXY"
JMF_TYPE = "application/vnd.cip4-jmf+xml"


def read_data(name):
    with open(os.path.join(DATA_DIR, name), "rb") as f:
        return f.read()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def database_sql(statements):
    db_dir = os.environ["JOBSTORE_DB_DIR"]
    subprocess.run(["mariadb", "--no-defaults", "--socket=" + os.path.realpath(os.path.join(db_dir, "socket")), "-uroot", "jdfdb",
                    "-e", statements], check=True)


def database_rows(query):
    """The rows of a query as lists of texts (NULL reads as "NULL")."""
    db_dir = os.environ["JOBSTORE_DB_DIR"]
    result = subprocess.run(["mariadb", "--no-defaults", "--socket=" + os.path.realpath(os.path.join(db_dir, "socket")), "-uroot",
                             "jdfdb", "--batch", "--skip-column-names", "-e", query],
                            check=True, capture_output=True, text=True)
    return [line.split("\t") for line in result.stdout.splitlines()]


def write_configuration(folder, port, socket_timeout, extra_settings=None):
    with open(os.path.join(os.environ["JOBSTORE_DB_DIR"], "port")) as f:
        db_port = f.read().strip()
    for sub in ("cache", "log", "temp", "download"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    settings = {
        "DB": [("IP", "string", "tcp://127.0.0.1:" + db_port)],
        "DownloadPath": [("Path", "string", os.path.join(folder, "download"))],
        "Listener": [("FileCacheFolder", "string", os.path.join(folder, "cache")),
                     ("Port", "int", str(port)), ("SleepTimeBetweenReads", "int", "0"),
                     ("RegistrationKey", "string", REGISTRATION_KEY)],
        "Log": [("Level", "int", "5")],
        "LogPath": [("Path", "string", os.path.join(folder, "log"))],
        "Socket": [("Timeout", "int", str(socket_timeout))],
        "Temp": [("Path", "string", os.path.join(folder, "temp"))],
    }
    for group, entries in (extra_settings or {}).items():
        names = {entry[0] for entry in entries}
        settings[group] = [entry for entry in settings.get(group, []) if entry[0] not in names] + entries
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<ticket>"]
    for group, entries in settings.items():
        lines.append("\t<%s>" % group)
        for name, kind, value in entries:
            lines.append('\t\t<%s type="%s">%s</%s>' % (name, kind, value, name))
        lines.append("\t</%s>" % group)
    lines.append("</ticket>")
    with open(os.path.join(folder, "configuration.xml"), "w") as f:
        f.write("\n".join(lines) + "\n")


class Host:
    """One jmftesthost process in its own folder; environment adds
    variables to its own."""

    def __init__(self, name, port=None, socket_timeout=10, extra_settings=None, environment=None):
        self.folder = os.path.join(WORK_DIR, name)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.port = port or free_port()
        write_configuration(self.folder, self.port, socket_timeout, extra_settings)
        self.stderr = open(os.path.join(self.folder, "stderr.log"), "w+")
        self.process = subprocess.Popen([HOST_PROGRAM], cwd=self.folder, stdout=subprocess.PIPE,
                                        stderr=self.stderr, text=True, env=dict(os.environ, **(environment or {})))
        self.lines = []
        self.first_line = self.process.stdout.readline().strip()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def listening(self):
        return self.first_line == "listening on %d" % self.port

    def stop(self, timeout=30):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=timeout)
        self.reader.join(timeout=5)
        self.process.stdout.close()
        self.stderr.close()
        return code

    @staticmethod
    def _poll(found, timeout):
        """Whether found() turned true within timeout seconds."""
        deadline = time.monotonic() + timeout
        while not found() and time.monotonic() < deadline:
            time.sleep(0.05)
        return found()

    def wait_for_line(self, line, timeout=10):
        """True once the host printed line on standard output."""
        return self._poll(lambda: line in self.lines, timeout)

    def wait_for_log(self, pattern, timeout=30):
        """True once a line of the host's log matches pattern."""
        return self._poll(lambda: re.search(pattern, self.log_text(), re.M) is not None, timeout)

    def log_text(self):
        if not self.stderr.closed:
            self.stderr.flush()
        with open(self.stderr.name) as f:
            return f.read()


def scramble(text):
    key = REGISTRATION_KEY
    return "".join(chr(ord(c) ^ ord(key[i % len(key)])) for i, c in enumerate(text))


def raw_exchange(port, request, timeout=10):
    """Sends request bytes and reads until the server closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(request)
        received = b""
        while True:
            data = s.recv(65536)
            if not data:
                return received
            received += data


def mime_package(job_id=None, contents=()):
    """JMF, JDF (its JobID replaced when given) and one part per content body."""
    package = email.mime.multipart.MIMEMultipart("related", type=JMF_TYPE)
    jmf = email.mime.application.MIMEApplication(read_data("SubmitQueueEntry.jmf"), "vnd.cip4-jmf+xml",
                                                 email.encoders.encode_7or8bit)
    jmf.add_header("Content-ID", "<message.jmf>")
    job = read_data("Job.jdf")
    if job_id:
        job = job.replace(b'JobID="E2E-JOB-1"', b'JobID="' + job_id.encode() + b'"')
    jdf = email.mime.application.MIMEApplication(job, "vnd.cip4-jdf+xml", email.encoders.encode_base64)
    jdf.add_header("Content-ID", "<job.jdf>")
    package.attach(jmf)
    package.attach(jdf)
    for number, content in enumerate(contents):
        part = email.mime.application.MIMEApplication(content, "pdf", email.encoders.encode_base64)
        part.add_header("Content-ID", "<content%d.pdf>" % number)
        package.attach(part)
    return package


class JMFServerEndToEnd(unittest.TestCase):
    host = None

    @classmethod
    def setUpClass(cls):
        database_sql("DELETE FROM DEVICE WHERE DEVICEID='%s'; INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX) "
                     "VALUES ('%s', 1, 0);" % (DEVICE, DEVICE))
        cls.host = Host("host")
        if not cls.host.listening():
            raise RuntimeError("host did not start: %r\n%s" % (cls.host.first_line, cls.host.log_text()))

    @classmethod
    def tearDownClass(cls):
        code = cls.host.stop()
        assert code == 0, "host ended with %d" % code

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.host.port, timeout=20)

    def post(self, body, path="/jc/" + DEVICE, headers=None, connection=None):
        own = connection is None
        connection = connection or self.connection()
        all_headers = {"Content-Type": JMF_TYPE}
        all_headers.update(headers or {})
        connection.request("POST", path, body=body, headers=all_headers)
        response = connection.getresponse()
        result = (response.status, dict((k.lower(), v) for k, v in response.getheaders()), response.read())
        if own:
            connection.close()
        return result

    def assert_jmf_response(self, body):
        text = body.decode("utf-8")
        self.assertIn("<JMF", text)
        self.assertIn("Response", text)

    def test_device_page_and_refused_requests(self):
        connection = self.connection()
        connection.request("GET", "/jc/" + DEVICE)
        response = connection.getresponse()
        page = response.read().decode("utf-8")
        self.assertEqual(response.status, 200)
        self.assertEqual(response.getheader("Content-Type"), "text/html")
        self.assertIn(DEVICE, page)
        connection.close()

        cases = [
            (b"GET /jc/NoSuchDevice HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", b"404 Device not found"),
            (b"DELETE /jc/" + DEVICE.encode() + b" HTTP/1.1\r\n\r\n", b"405 Method not allowed"),
            (b"POST /jc/" + DEVICE.encode() + b"\r\nContent-Length: 0\r\n\r\n", b"400 Bad Request"),
            (b"POST /jc/" + DEVICE.encode() + b" HTTP/1.1\r\nno colon here\r\n\r\n", b"400 Bad Request"),
        ]
        for request, status in cases:
            with self.subTest(request=request):
                # Read to the end: each of these closes the connection.
                answer = raw_exchange(self.host.port, request)
                head, _, body = answer.partition(b"\r\n\r\n")
                self.assertTrue(head.startswith(b"HTTP/1.1 " + status + b"\r\n"), answer)
                self.assertEqual(body, status)

    def test_unparsable_jmf_is_a_500_with_an_empty_body(self):
        status, _, body = self.post(b"<JMF this is not XML")
        self.assertEqual(status, 500)
        self.assertEqual(body, b"")

    def test_kept_alive_connection_answers_each_request_on_its_own(self):
        connection = self.connection()
        query = read_data("KnownMessages.jmf")
        for _ in range(3):
            status, headers, body = self.post(query, headers={"Connection": "keep-alive"}, connection=connection)
            self.assertEqual(status, 200)
            self.assertEqual(headers["content-type"], JMF_TYPE)
            self.assertNotEqual(headers.get("connection"), "close")
            self.assert_jmf_response(body)
        # A failed request after good ones must not carry the last answer.
        status, _, body = self.post(b"not JMF", headers={"Connection": "keep-alive"}, connection=connection)
        self.assertEqual(status, 500)
        self.assertEqual(body, b"")
        status, _, body = self.post(query, connection=connection)
        self.assertEqual(status, 200)
        self.assert_jmf_response(body)
        connection.close()

    def test_chunked_request_is_answered_chunked(self):
        path = os.path.join(DATA_DIR, "KnownMessages.jmf")
        result = subprocess.run(
            ["curl", "-sS", "-i", "--max-time", "20", "-H", "Expect:", "-H", "Content-Type: " + JMF_TYPE,
             "-H", "Transfer-Encoding: chunked", "--data-binary", "@" + path,
             "http://127.0.0.1:%d/jc/%s" % (self.host.port, DEVICE)],
            capture_output=True, check=True)
        head, _, body = result.stdout.partition(b"\r\n\r\n")
        self.assertTrue(head.startswith(b"HTTP/1.1 200 OK"), head)
        self.assertIn(b"transfer-encoding:chunked", head.lower().replace(b" ", b""))
        self.assert_jmf_response(body)

    def test_deflate_request_is_answered_deflated(self):
        status, headers, body = self.post(zlib.compress(read_data("KnownMessages.jmf")),
                                          headers={"Content-Encoding": "deflate"})
        self.assertEqual(status, 200)
        self.assertEqual(headers.get("content-encoding"), "deflate")
        self.assert_jmf_response(zlib.decompress(body))

    def test_mime_packages_with_boundary_parameter_or_own_headers(self):
        package = mime_package()
        whole = package.as_bytes(policy=email.policy.HTTP)
        headers_part, _, body = whole.partition(b"\r\n\r\n")
        cases = [
            ("boundary in the request header", body, package["Content-Type"]),
            ("headers in the body", whole, "multipart/related"),
        ]
        for name, payload, content_type in cases:
            with self.subTest(name):
                status, _, answer = self.post(payload, headers={"Content-Type": content_type})
                self.assertEqual(status, 200, answer)
                self.assert_jmf_response(answer)
                self.assertIn(b"SubmitQueueEntry", answer)

    def test_submitted_package_becomes_a_queue_entry_handed_to_the_ticket_controller(self):
        package = mime_package("E2E-SUBMIT-%d-%d" % (os.getpid(), time.time_ns()), [b"%PDF-1.4 content"])
        body = package.as_bytes(policy=email.policy.HTTP).partition(b"\r\n\r\n")[2]
        status, _, answer = self.post(body, headers={"Content-Type": package["Content-Type"]})
        self.assertEqual(status, 200, answer)
        text = answer.decode("utf-8")
        self.assertIn('ReturnCode="0"', text)
        marker = 'QueueEntryID="'
        self.assertIn(marker, text)
        entry_id = text.split(marker, 1)[1].split('"', 1)[0]
        expected = "SubmitTicket " + entry_id
        self.host.wait_for_line(expected)
        self.assertIn(expected, self.host.lines)

    def test_curl_mime_package_with_boundary_parameter(self):
        package = mime_package()
        body = package.as_bytes(policy=email.policy.HTTP).partition(b"\r\n\r\n")[2]
        path = os.path.join(self.host.folder, "package.mime")
        with open(path, "wb") as f:
            f.write(body)
        result = subprocess.run(
            ["curl", "-sS", "--max-time", "20", "-w", "\n%{http_code}", "-H", "Expect:",
             "-H", "Content-Type: " + package["Content-Type"],
             "--data-binary", "@" + path, "http://127.0.0.1:%d/jc/%s" % (self.host.port, DEVICE)],
            capture_output=True, check=True)
        answer, _, code = result.stdout.rpartition(b"\n")
        self.assertEqual(code, b"200")
        self.assert_jmf_response(answer)

    def test_registration_is_stored_and_answered(self):
        body = b"Register" + scramble("http://127.0.0.1:9/sink_QueryID:E2E-Q-1").encode("latin-1")
        status, _, answer = self.post(body, headers={"Content-Type": "text/plain"})
        self.assertEqual(status, 200)
        self.assertEqual(answer, b"Registerd")
        # Without the separator the body is taken for JMF, which it is not.
        status, _, answer = self.post(b"Register" + scramble("http://no-separator").encode("latin-1"))
        self.assertEqual(status, 500)

    def test_fifty_parallel_connections_are_all_served(self):
        query = read_data("KnownMessages.jmf")

        def one(_):
            return self.post(query)

        with concurrent.futures.ThreadPoolExecutor(max_workers=50) as pool:
            results = list(pool.map(one, range(50)))
        self.assertEqual([status for status, _, _ in results], [200] * 50)
        for _, _, body in results:
            self.assert_jmf_response(body)


class JMFServerLifeCycle(unittest.TestCase):
    def test_port_in_use_is_reported(self):
        with socket.socket() as holder:
            holder.bind(("0.0.0.0", 0))
            holder.listen(1)
            host = Host("busy-port", port=holder.getsockname()[1])
            self.assertEqual(host.first_line, "")
            self.assertNotEqual(host.stop(), 0)
            self.assertIn("Bind to the port failed", host.log_text())

    def test_prompt_shutdown_under_load(self):
        host = Host("under-load", socket_timeout=60)
        self.assertTrue(host.listening(), host.log_text())
        idle = [socket.create_connection(("127.0.0.1", host.port)) for _ in range(20)]
        query = read_data("KnownMessages.jmf")
        stop = threading.Event()
        served = []

        def load():
            while not stop.is_set():
                try:
                    connection = http.client.HTTPConnection("127.0.0.1", host.port, timeout=10)
                    connection.request("POST", "/jc/" + DEVICE, body=query, headers={"Content-Type": JMF_TYPE})
                    served.append(connection.getresponse().status)
                    connection.close()
                except OSError:
                    pass

        workers = [threading.Thread(target=load) for _ in range(8)]
        for worker in workers:
            worker.start()
        time.sleep(0.5)
        started = time.monotonic()
        code = host.stop(timeout=30)
        took = time.monotonic() - started
        stop.set()
        for worker in workers:
            worker.join()
        for s in idle:
            s.close()
        self.assertEqual(code, 0)
        self.assertIn("stopped", host.lines)
        self.assertIn(200, served)
        # Idle connections are woken, not waited out (their time-out is 60 s).
        self.assertLess(took, 20)


if __name__ == "__main__":
    HOST_PROGRAM, WORK_DIR = sys.argv[1], sys.argv[2]
    os.makedirs(WORK_DIR, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
