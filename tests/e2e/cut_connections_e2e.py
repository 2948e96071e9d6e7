"""Front ends that go away in the middle of a request: a SubmitQueueEntry
package whose connection is closed, or reset, inside its headers, its JMF,
its JDF, its content part or just before its final boundary (with a length,
or chunked) leaves no row, cache file, descriptor or thread behind, and the
next query is answered; a package sent whole whose connection is closed
before the answer is stored and printed once, and the front end's retry is
answered with that entry.

Usage: cut_connections_e2e.py BUILD_BIN WORK_BASE"""
import fcntl
import os
import socket
import struct
import sys
import termios

import harness
import peers

# A receive time-out far beyond what the warm-up's held packages take.
GROUP = harness.Group("cut", auto_print=True, settings={"Socket/Timeout": 120})
setUpModule, tearDownModule = GROUP.start, GROUP.stop

# The decoder keeps up to this many idle thread pairs for later packages.
KEPT_DECODERS = 8

# Large enough that the content part takes many body pieces.
CONTENT = b"%PDF-1.4\n" + bytes(range(256)) * 12288 + b"\n%%EOF\n"


def package(job_id, content=CONTENT):
    return harness.mime_package(harness.jmf_document(harness.submit_queue_entry()),
                                harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", content)])


def request_head(content_type, length=None):
    head = b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: %s\r\n" % content_type.encode()
    if length is None:
        head += b"Transfer-Encoding: chunked\r\n"
    else:
        head += b"Content-Length: %d\r\n" % length
    return head + b"\r\n"


def chunked(body, size=8192):
    return b"".join(b"%x\r\n%s\r\n" % (len(body[at:at + size]), body[at:at + size])
                    for at in range(0, len(body), size)) + b"0\r\n\r\n"


def sent_and_taken(peer):
    """True once the connector's end acknowledged every byte peer sent."""
    return struct.unpack("i", fcntl.ioctl(peer.fileno(), termios.TIOCOUTQ, b"\0" * 4))[0] == 0


class CutConnections(harness.ConnectorTestCase):
    group = GROUP

    @classmethod
    def setUpClass(cls):
        # Once: the connection threads and the decoder's threads a package
        # needs are made; what the connector has then is what a cut may
        # leave.
        response = GROUP.connector.submit(harness.printable_job("CUT-WARM", ["page.pdf"]), [("page.pdf", CONTENT)])
        cls.warm_entry = harness.queue_entry_id(response)
        cls.keep_every_thread_a_package_may_start()

    @staticmethod
    def keep_every_thread_a_package_may_start():
        """Holds KEPT_DECODERS packages at once, each until its content part
        has its cache file (so each has a decoder of its own), then closes
        them. The connector keeps the threads they started, and packages
        that overlap later (a cut one still ending as the next comes) take
        kept threads: how many there are no longer depends on the machine's
        speed, and a thread more than that is a thread a cut left."""
        cache = os.path.join(GROUP.connector.folder, "cache")
        files_before = sorted(os.listdir(cache))
        body, content_type = package("CUT-KEEP")
        request = request_head(content_type, len(body)) + body
        at = len(request) - len(body) + (body.index(b"<page.pdf>") + body.rindex(b"--")) // 2
        peers_held = []
        try:
            for number in range(1, KEPT_DECODERS + 1):
                peer = socket.create_connection(("127.0.0.1", GROUP.connector.port), timeout=10)
                peers_held.append(peer)
                peer.sendall(request[:at])
                GROUP.wait_until(lambda: sent_and_taken(peer)
                                 and len(os.listdir(cache)) >= len(files_before) + number,
                                 30, "the cache file of held package %d" % number)
        finally:
            for peer in peers_held:
                peer.close()
        GROUP.wait_until(lambda: sorted(os.listdir(cache)) == files_before, 30, "the held packages' files gone")

    def setUp(self):
        self.ticket_reaches(self.warm_entry, timeout=30, STATE=7)
        self.cache = os.path.join(self.connector.folder, "cache")
        self.before = self.held()

    def held(self):
        """The connector's descriptors and threads, its cache files and its rows."""
        pid = self.connector.process.pid
        return {"descriptors": len(os.listdir("/proc/%d/fd" % pid)),
                "threads": len(os.listdir("/proc/%d/task" % pid)),
                "cache files": sorted(os.listdir(self.cache)),
                "rows": self.database.rows("SELECT (SELECT COUNT(*) FROM JDFTICKET) AS tickets,"
                                           " (SELECT COUNT(*) FROM CONTENT) AS contents")}

    def left_nothing(self):
        now = self.held()
        return (now["descriptors"] <= self.before["descriptors"] and now["threads"] <= self.before["threads"]
                and now["cache files"] == self.before["cache files"] and now["rows"] == self.before["rows"])

    def cut(self, data, at, reset, wait_for_cache_file=False):
        """Sends data up to at, waits until the connector took it (and made
        the content part's cache file when asked), then closes or resets."""
        peer = socket.create_connection(("127.0.0.1", self.connector.port), timeout=10)
        try:
            peer.sendall(data[:at])
            self.wait_until(lambda: sent_and_taken(peer), 10, "the connector to take the bytes sent")
            if wait_for_cache_file:
                self.wait_until(lambda: len(os.listdir(self.cache)) > len(self.before["cache files"]), 10,
                                "the content part's cache file")
            if reset:
                peer.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        finally:
            peer.close()

    def assert_left_nothing(self, what):
        try:
            self.wait_until(self.left_nothing, 10, "nothing left behind by " + what)
        except AssertionError:
            self.assertEqual(self.held(), self.before, what)
            raise
        response = self.connector.response(harness.jmf_document(peers.queue_status_query()))
        self.assertEqual(response.get("ReturnCode"), "0", what)

    def test_a_package_cut_anywhere_leaves_nothing_behind(self):
        body, content_type = package("CUT-1")
        head = request_head(content_type, len(body))
        boundary = content_type.split('boundary="')[1].split('"')[0].encode()
        content = body.index(b"<page.pdf>")
        final = body.rindex(b"--" + boundary + b"--")
        points = (("in the headers", len(head) // 2, False),
                  ("in the JMF", len(head) + body.index(b"<message.jmf>") + 100, False),
                  ("in the JDF", len(head) + body.index(b"<job.jdf>") + 200, False),
                  ("in the content part", len(head) + (content + final) // 2, True),
                  ("before the final boundary", len(head) + final - 2, True))
        for name, at, has_cache_file in points:
            for reset in (False, True):
                what = "%s %s" % ("a reset" if reset else "a close", name)
                with self.subTest(what):
                    self.cut(head + body, at, reset, has_cache_file)
                    self.assert_left_nothing(what)
        chunked_request = request_head(content_type) + chunked(body)
        for reset in (False, True):
            what = "%s in the middle of a chunk" % ("a reset" if reset else "a close")
            with self.subTest(what):
                self.cut(chunked_request, len(chunked_request) * 2 // 3 + 3, reset, True)
                self.assert_left_nothing(what)

    def test_a_package_whose_answer_nobody_waits_for_is_stored_once_and_its_retry_answered_with_it(self):
        body, content_type = package("CUT-2")
        head = request_head(content_type, len(body))
        peer = socket.create_connection(("127.0.0.1", self.connector.port), timeout=10)
        try:
            peer.sendall(head + body)
            self.wait_until(lambda: sent_and_taken(peer), 10, "the connector to take the package")
        finally:
            peer.close()
        stored = self.wait_until(lambda: self.database.rows("SELECT QENTRYID FROM JDFTICKET WHERE JOBID = 'CUT-2'"),
                                 20, "the entry of the package")
        self.imported("CUT-2")
        retry = self.connector.response(body, content_type)
        self.assertEqual(retry.get("ReturnCode"), "0", self.connector.log_tail())
        self.assertEqual(harness.queue_entry_id(retry), stored[0]["QENTRYID"])
        self.ticket_reaches(stored[0]["QENTRYID"], timeout=30, STATE=7)
        self.assertEqual(self.database.rows("SELECT QENTRYID FROM JDFTICKET WHERE JOBID = 'CUT-2'"), stored)
        self.assertEqual(len(self.database.rows("SELECT CONTENTID FROM CONTENT WHERE QENTRYID = '%s'"
                                                % stored[0]["QENTRYID"])), 1)
        self.assertEqual(len(os.listdir(self.cache)), len(self.before["cache files"]) + 1)
        self.assertEqual(len([call for call in self.double.imports()
                              if ("JobName", harness.job_name("CUT-2")) in call.properties]), 1)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
