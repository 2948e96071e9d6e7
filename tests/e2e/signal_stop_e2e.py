"""The stop and the signal posts: jdfsvc stopped with SIGTERM while device
signals queue to a subscriber that never answers and to one that takes its
time over every answer (a post may wait POST_TIMEOUT_SECONDS) ends within
seconds, cuts the posts under way, gives up the signals it could not post
with a line naming their destination, and loses no return; a
StopPersistentChannel that comes while a post to its channel is under way
(the subscriber has not even read it yet) is answered only once that post
ended, so nothing of the channel arrives after the answer.

Usage: signal_stop_e2e.py BUILD_BIN WORK_BASE"""
import signal
import socket
import sys
import threading
import time

import harness
import peers

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
# Device changes while the subscriber is slow: posted one after the other,
# they would hold a stop that drains them all for about a minute.
CHANGES = 20
ANSWER_SECONDS = 3
DRAIN_SECONDS = 3
POST_TIMEOUT_SECONDS = 40
# Well above the drain, below a post's time-out and a whole drain.
STOP_BOUND_SECONDS = 25
PRINTING = {"state": 3, "detail": "Printing"}
READY = {"state": 1, "detail": "Ready"}

GROUP = harness.Group("signal_stop", settings={"Signals/StopDrainSeconds": DRAIN_SECONDS,
                                               "Socket/PostTimeout": POST_TIMEOUT_SECONDS})
setUpModule, tearDownModule = GROUP.start, GROUP.stop


class SlowSubscriber(harness.Recorder):
    """A recorder whose every answer (200) goes ANSWER_SECONDS after its
    request was read: a subscriber that is slow, not down."""

    HOLD_SECONDS = ANSWER_SECONDS

    def __init__(self):
        super().__init__()
        self.hold_answers()


class GatedReader:
    """A loopback peer that takes one connection and reads nothing of it
    until `release`; then it reads the request, notes when it was read
    whole, and answers 200. Every wait is bounded."""

    def __init__(self, hold_seconds=60):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.listener.settimeout(hold_seconds)
        self.hold_seconds = hold_seconds
        self.gate = threading.Event()
        self.connected = threading.Event()
        self.arrivals = []
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def url(self, path="/"):
        return "http://127.0.0.1:%d%s" % (self.listener.getsockname()[1], path)

    def serve(self):
        try:
            connection, _ = self.listener.accept()
        except OSError:
            return
        with connection:
            self.connected.set()
            self.gate.wait(self.hold_seconds)
            connection.settimeout(self.hold_seconds)
            data = b""
            try:
                while b"\r\n\r\n" not in data:
                    data += connection.recv(65536)
                head, _, body = data.partition(b"\r\n\r\n")
                length = [int(line.split(b":", 1)[1]) for line in head.split(b"\r\n")
                          if line.lower().startswith(b"content-length:")]
                while length and len(body) < length[0]:
                    more = connection.recv(65536)
                    if not more:
                        return
                    body += more
                self.arrivals.append(time.monotonic())
                connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
            except OSError:
                return

    def release(self):
        self.gate.set()

    def stop(self):
        self.release()
        self.listener.close()
        self.thread.join(timeout=10)


def stop_channel(channel_id, url):
    return ('<Command ID="C_STOP" Type="StopPersistentChannel" xsi:type="CommandStopPersistentChannel">'
            '<StopPersChParams ChannelID="%s" URL="%s" MessageType="Status"/></Command>' % (channel_id, url))


class SignalsAndTheStop(harness.ConnectorTestCase):
    group = GROUP

    def subscribe(self, query_id, url, sender="E2E Front End"):
        """A device channel; the connector keeps one per sender."""
        answer = self.connector.response(harness.jmf_document(
            harness.status_subscription(query_id, url, 'DeviceDetails="Brief"'), sender=sender))
        self.assertEqual((answer.get("ReturnCode"), answer.get("Subscribed")), ("0", "true"))

    def change_device(self, number):
        self.double.emit("PrinterStateChanged", **(PRINTING if number % 2 == 0 else READY))

    def test_a_channel_stopped_while_its_post_is_under_way_gets_nothing_after_the_answer(self):
        peer = GatedReader()
        self.addCleanup(peer.stop)
        self.subscribe("Q-UNDER-WAY", peer.url("/signals"))
        self.change_device(0)
        self.wait_until(peer.connected.is_set, 20, "the post to the channel under way")

        answered = []

        def stop():
            answered.append((self.connector.response(harness.jmf_document(
                stop_channel("Q-UNDER-WAY", peer.url("/signals")))), time.monotonic()))
        stopper = threading.Thread(target=stop, daemon=True)
        stopper.start()
        # The stop has removed the channel's row; the post still waits for
        # the peer to read it.
        self.wait_until(lambda: not self.database.rows("SELECT ID FROM STATSSUBS WHERE REFID='Q-UNDER-WAY'"), 20,
                        "the channel's row removed")
        peer.release()
        stopper.join(timeout=60)
        self.assertTrue(answered, "the stop was answered")
        response, answered_at = answered[0]
        self.assertEqual(response.get("ReturnCode"), "0")
        self.wait_until(lambda: peer.arrivals, 20, "the post read by the peer")
        self.assertLessEqual(peer.arrivals[0], answered_at, "the channel's signal arrived after the stop's answer")

    def test_a_stop_ends_within_seconds_whatever_subscribers_do_and_loses_no_return(self):
        returns = self.group.recorder()
        slow = SlowSubscriber()
        self.addCleanup(slow.stop)
        silent = peers.SilentListener()
        self.addCleanup(silent.stop)
        job_id = "SLOW-STOP"
        response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                                         return_jmf=returns.url("/return"))
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        entry = harness.queue_entry_id(response)
        job = self.imported(job_id).id
        self.subscribe("Q-SLOW", slow.url("/slow"), "Slow Front End")
        self.subscribe("Q-SILENT", silent.url("/silent"), "Silent Front End")
        since = time.monotonic()
        for number in range(CHANGES):
            self.change_device(number)
        self.wait_until(lambda: slow.received("/slow") and silent.most_open_since(since) >= 1, 20,
                        "both subscribers' first posts under way")
        self.double.print_job(job, harness.job_name(job_id), copies=1)
        self.ticket_reaches(entry, STATE=7)

        log_before = len(self.connector.log_text())
        process = self.connector.process
        stopped = time.monotonic()
        process.send_signal(signal.SIGTERM)
        try:
            code = process.wait(timeout=120)
        except Exception:
            process.kill()
            raise
        took = time.monotonic() - stopped
        sys.stderr.write("the stop took %.1f s\n" % took)
        self.assertEqual(code, 0)
        self.assertLess(took, STOP_BOUND_SECONDS, "the stop took %.1f s" % took)
        log = self.connector.log_text()[log_before:]
        for url in (slow.url("/slow"), silent.url("/silent")):
            self.assertIn("signals to %s given up" % url, log)
        self.assertIn("the post to %s under way is cut" % silent.url("/silent"), log)

        # Returned once, before the stop or by the next start.
        self.connector.start()
        peers.assert_returned_once(self, returns, job_id, completed=True)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
