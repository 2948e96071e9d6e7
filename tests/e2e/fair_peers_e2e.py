"""Peers that misbehave hold up no one else: a subscriber that never
answers, peers that trickle their requests, an entry whose row is gone when
its subscribers are told, and a cache disk that is full.

Usage: fair_peers_e2e.py BUILD_BIN WORK_BASE"""
import os
import selectors
import socket
import sys
import threading
import time

import harness
import peers
from harness import jdf

PDF = b"%PDF-1.4\n" + b"x" * 4096 + b"\n%%EOF\n"
# A post to a silent peer ends this much later (the default is 10 s); what
# waited behind one arrives no sooner.
POST_TIMEOUT = 8
PROMPT = 5.0
SLOW_REQUEST_GRACE = 2.0


def elapsed(since):
    return time.monotonic() - since


class Tricklers:
    """count connections to port that send a JMF request's headers at once
    and then one body byte a second, as long as they are kept; each one the
    server closes connects again."""

    HEAD = (b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/vnd.cip4-jmf+xml\r\n"
            b"Content-Length: 100000\r\n\r\n")

    def __init__(self, port, count):
        self.port = port
        self.count = count
        self.connections = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def start(self):
        self.thread.start()

    def stop(self):
        self.stopping.set()
        self.thread.join(timeout=10)

    def connect(self, selector):
        peer = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        peer.sendall(self.HEAD)
        peer.setblocking(False)
        selector.register(peer, selectors.EVENT_READ)
        self.connections += 1

    def run(self):
        selector = selectors.DefaultSelector()
        for _ in range(self.count):
            self.connect(selector)
        next_byte = time.monotonic() + 1
        while not self.stopping.is_set():
            for key, _ in selector.select(timeout=0.1):
                self.replace_if_closed(selector, key.fileobj)
            if time.monotonic() >= next_byte:
                next_byte += 1
                for key in list(selector.get_map().values()):
                    try:
                        key.fileobj.send(b"<")
                    except OSError:
                        self.replace_if_closed(selector, key.fileobj, closed=True)
        for key in list(selector.get_map().values()):
            key.fileobj.close()
        selector.close()

    def replace_if_closed(self, selector, peer, closed=False):
        try:
            closed = closed or peer.recv(4096) == b""
        except BlockingIOError:
            return
        except OSError:
            closed = True
        if closed:
            selector.unregister(peer)
            peer.close()
            self.connect(selector)


class FairPeersTestCase(harness.ConnectorTestCase):
    def submit(self, job_id, **command):
        response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                                         **command)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)

    def subscribe(self, query_id, url, params, sender="E2E Front End"):
        answer = self.connector.response(harness.jmf_document(harness.status_subscription(query_id, url, params),
                                                              sender=sender))
        self.assertEqual((answer.get("ReturnCode"), answer.get("Subscribed")), ("0", "true"))


GROUP = harness.Group("fair", settings={"Socket/PostTimeout": POST_TIMEOUT})


class FairPeers(FairPeersTestCase):
    group = GROUP

    @classmethod
    def setUpClass(cls):
        GROUP.start()

    @classmethod
    def tearDownClass(cls):
        GROUP.stop()

    def test_a_signal_for_an_entry_whose_row_is_gone_reaches_no_subscriber(self):
        content = peers.GatedContent({"gone.pdf": None})
        self.addCleanup(content.stop)
        subscriber = self.group.recorder()
        self.addCleanup(self.database.run, "DELETE FROM STATSSUBS WHERE REFID LIKE 'Q-FAIR-GLOBAL-%'")
        # Connector-wide job subscriptions of the job's sender and of another.
        self.subscribe("Q-FAIR-GLOBAL-MINE", subscriber.url("/mine"), 'JobDetails="Brief"')
        self.subscribe("Q-FAIR-GLOBAL-OTHER", subscriber.url("/other"), 'JobDetails="Brief"', "Other Front End")
        response = self.connector.submit(peers.job_fetching("FAIR-GONE", content.url("gone.pdf")))
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        queue_entry_id = harness.queue_entry_id(response)
        self.wait_until(lambda: content.fetched("gone.pdf"), 20, "the fetch of the entry's file")
        self.database.run("DELETE FROM JDFTICKET WHERE QENTRYID='%s'" % queue_entry_id)
        # The failed fetch ends the entry's work, which finds no row to end
        # or signal: the controller forgets the entry.
        content.release("gone.pdf")
        self.wait_until(lambda: "queue entry %s forgotten" % queue_entry_id in self.connector.log_text(), 20,
                        "the end of the work of the entry without a row")
        time.sleep(0.5)
        self.assertEqual(subscriber.received(), [])

    def test_a_silent_subscriber_holds_up_neither_a_healthy_ones_signals_nor_the_return(self):
        # The kernel takes its connections; no one ever reads or answers.
        silent = socket.socket()
        self.addCleanup(silent.close)
        silent.bind(("127.0.0.1", 0))
        silent.listen(64)
        healthy = self.group.recorder()
        returns = self.group.recorder()
        # One subscriber per job: the silent one's job prints first.
        self.submit("FAIR-SILENT")
        queue_entry_id = self.submit("FAIR-HEALTHY", return_jmf=returns.url("/return"))
        self.subscribe("Q-FAIR-SILENT", "http://127.0.0.1:%d/silent" % silent.getsockname()[1],
                       'JobID="FAIR-SILENT"')
        self.subscribe("Q-FAIR-HEALTHY", healthy.url("/healthy"), 'JobID="FAIR-HEALTHY"')
        silent_job = self.imported("FAIR-SILENT").id
        healthy_job = self.imported("FAIR-HEALTHY").id

        self.double.print_job(silent_job, harness.job_name("FAIR-SILENT"), copies=2)
        self.double.print_job(healthy_job, harness.job_name("FAIR-HEALTHY"), copies=2)
        events_sent = time.monotonic()
        # Ticket active, two images, ticket finished.
        signals = healthy.wait_for(4, 20, "/healthy", self.connector)
        package = returns.wait_for(1, 20, "/return", self.connector)[0]
        self.assertTrue(package.headers["content-type"].startswith("multipart/related"))
        # The return's close task writes the audits first.
        for request, bound in [(signal, POST_TIMEOUT / 2) for signal in signals] + [(package, POST_TIMEOUT / 2 + 1)]:
            self.assertLess(request.received - events_sent, bound,
                            "%s arrived %.2f s after the printer's events" % (request.path,
                                                                               request.received - events_sent))
        phases = [harness.parse_xml(request.body).find(".//" + jdf("JobPhase")) for request in signals]
        self.assertEqual({phase.get("QueueEntryID") for phase in phases}, {queue_entry_id})
        self.assertEqual(phases[-1].get("Status"), "Completed")

    def test_trickling_peers_leave_threads_for_prompt_queries_and_submissions(self):
        tricklers = Tricklers(self.connector.port, 150)
        tricklers.start()
        self.addCleanup(tricklers.stop)
        self.wait_until(lambda: tricklers.connections >= 150, 20, "150 trickling connections")
        # Past the grace a slow request has.
        time.sleep(2.5)
        for number in range(3):
            started = time.monotonic()
            answer = self.connector.response(harness.jmf_document(peers.queue_status_query("Q-FAIR-%d" % number)))
            self.assertEqual(answer.get("ReturnCode"), "0")
            self.assertLess(elapsed(started), PROMPT, "query %d" % number)
        started = time.monotonic()
        self.submit("FAIR-TRICKLED")
        self.assertLess(elapsed(started), PROMPT, "the submission")
        self.assertGreater(tricklers.connections, 150, "slow peers were closed meanwhile")

    def test_hundreds_of_connections_that_never_send_leave_a_new_front_end_answered_promptly(self):
        silent = []
        self.addCleanup(lambda: [peer.close() for peer in silent])
        for _ in range(500):
            silent.append(socket.create_connection(("127.0.0.1", self.connector.port), timeout=5))
        started = time.monotonic()
        answer = self.connector.response(harness.jmf_document(peers.queue_status_query("Q-FAIR-SILENT")))
        self.assertEqual(answer.get("ReturnCode"), "0")
        # The silent peers holding threads are turned away after the grace a
        # slow request has (2 s); those queued behind them at once.
        self.assertLess(elapsed(started), SLOW_REQUEST_GRACE + PROMPT)
        # Each of them is closed in its turn, none answered.
        selector = selectors.DefaultSelector()
        self.addCleanup(selector.close)
        for peer in silent:
            selector.register(peer, selectors.EVENT_READ)
        ended = []

        def all_ended():
            for key, _ in selector.select(timeout=0.1):
                try:
                    ended.append(key.fileobj.recv(100))
                except ConnectionResetError:
                    ended.append(b"")
                selector.unregister(key.fileobj)
            return len(ended) == len(silent)

        self.wait_until(all_ended, 60, "the silent connections closed")
        self.assertEqual(set(ended), {b""})

    def test_a_negative_content_length_is_a_bad_request(self):
        with socket.create_connection(("127.0.0.1", self.connector.port), timeout=10) as peer:
            peer.sendall(b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -5\r\n\r\n")
            self.assertTrue(peer.makefile("rb").readline().startswith(b"HTTP/1.1 400 "))


FULL_DISK = harness.Group("fulldisk", environment={"FULL_DISK_FOLDER": "cache"})


class FullCacheDisk(FairPeersTestCase):
    group = FULL_DISK

    @classmethod
    def setUpClass(cls):
        FULL_DISK.environment["LD_PRELOAD"] = os.path.join(harness.BUILD_BIN, "libfulldisk.so")
        FULL_DISK.start()

    @classmethod
    def tearDownClass(cls):
        FULL_DISK.stop()

    def test_a_package_the_cache_disk_cannot_take_is_refused_in_jmf(self):
        response = self.connector.submit(harness.printable_job("FAIR-FULL", ["page.pdf"]), [("page.pdf", PDF)])
        self.assertEqual(response.get("ReturnCode"), "1", self.connector.log_tail())
        notification = response.find(jdf("Notification"))
        self.assertEqual(notification.get("Class"), "Error")
        self.assertIn("could not be stored", notification.find(jdf("Comment")).text)
        self.assertIsNone(response.find(jdf("QueueEntry")))
        self.assertEqual(self.database.rows("SELECT QENTRYID FROM JDFTICKET WHERE JOBID='FAIR-FULL'"), [])
        self.assertEqual(os.listdir(os.path.join(self.connector.folder, "cache")), [])
        self.assertIn("No space left on device", self.connector.log_text())


if __name__ == "__main__":
    sys.exit(harness.run_tests())
