"""Signals take one path and stop where front ends stop them: a channel
stopped while its subscriber is slow gets nothing more, the Aborted of an
entry aborted before the printer comes after what waited for the same slow
subscriber, subscribers that never answer leave the posters to one that
does, and two submissions the duplicate test calls one job, sent side by
side, are stored once.

Usage: signal_paths_e2e.py BUILD_BIN WORK_BASE"""
import os
import sys
import threading
import time

import harness
import peers
from harness import jdf

PDF = b"%PDF-1.4\r\n" + bytes(range(256)) + b"\n%%EOF\n"
# A post to a silent peer ends this much later (the default is 10 s).
POST_TIMEOUT = 8
# Posts the connector makes at once, at most.
MAX_POSTERS = 32
GROUP = harness.Group("signal_paths", settings={"Socket/PostTimeout": POST_TIMEOUT},
                      environment={"JDFSVC_SUBMISSION_GATES": "gates"})
setUpModule, tearDownModule = GROUP.start, GROUP.stop


def signal_of(request):
    return harness.parse_xml(request.body).find(jdf("Signal"))


def ref_ids(requests):
    return [signal_of(request).get("refID") for request in requests]


class SignalPaths(harness.ConnectorTestCase):
    group = GROUP

    def subscribe(self, query_id, url, params, sender="E2E Front End", path="/"):
        answer = self.connector.response(harness.jmf_document(harness.status_subscription(query_id, url, params),
                                                              sender=sender), path=path)
        self.assertEqual((answer.get("ReturnCode"), answer.get("Subscribed")), ("0", "true"), self.connector.log_tail())
        found = self.database.rows("SELECT ID FROM STATSSUBS WHERE REFID = '%s'" % harness.sql_text(query_id))
        return int(found[0]["ID"])

    def submit(self, job_id, **command):
        response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)], **command)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)

    def queued(self, subscription_id):
        """How many signals of the subscription the connector queued to post."""
        return self.connector.log_text().count("a signal of subscription %d to " % subscription_id)

    def printer_state(self, state, detail):
        self.double.emit("PrinterStateChanged", state=state, detail=detail)

    def test_a_channel_stopped_while_its_subscriber_is_slow_gets_nothing_after_the_stop_is_answered(self):
        subscriber = self.group.recorder()
        url = subscriber.url("/slow")
        entry = self.submit("PATHS-STOP")
        job_channel = self.subscribe("Q-PATHS-STOP", url, 'JobID="PATHS-STOP"')
        # Another channel to the same URL, which stays: its signal comes
        # after whatever waited for the URL before it.
        device_channel = self.subscribe("Q-PATHS-KEPT", url, 'DeviceDetails="Brief"', sender="Kept Front End")
        job = self.imported("PATHS-STOP").id
        subscriber.hold_answers()
        self.double.print_job(job, harness.job_name("PATHS-STOP"), copies=5)
        self.ticket_reaches(entry, STATE=7)
        # One post on the wire, the others wait behind it.
        self.wait_until(lambda: self.queued(job_channel) >= 5, 20, "the job's signals queued")

        stop = ('<Command ID="C-PATHS-STOP" Type="StopPersistentChannel" xsi:type="CommandStopPersistentChannel">'
                '<StopPersChParams MessageType="Status" ChannelID="Q-PATHS-STOP" URL="%s"/></Command>' % url)
        answer = self.connector.response(harness.jmf_document(stop))
        answered = time.monotonic()
        self.assertEqual(answer.get("ReturnCode"), "0")
        self.assertEqual(self.database.rows("SELECT ID FROM STATSSUBS WHERE REFID = 'Q-PATHS-STOP'"), [])

        self.printer_state(3, "Printing")
        subscriber.release_answers()
        self.wait_until(lambda: "Q-PATHS-KEPT" in ref_ids(subscriber.received()), 30, "the kept channel's signal")
        after_stop = [r for r in subscriber.received() if r.received > answered]
        self.assertEqual(ref_ids(after_stop), ["Q-PATHS-KEPT"] * len(after_stop))
        self.assertGreaterEqual(self.queued(device_channel), 1)
        self.printer_state(1, "Ready")

    def test_an_entry_aborted_before_the_printer_is_signalled_aborted_after_what_waited_for_its_subscriber(self):
        subscriber = self.group.recorder()
        url = subscriber.url("/slow")
        entry = self.submit("PATHS-ABORT", hold=True)
        self.wait_until(lambda: "queue entry %s is held" % entry in self.connector.log_text(), 20, "the held entry")
        abort_channel = self.subscribe("Q-PATHS-ABORT", url, 'QueueEntryID="%s" JobDetails="Brief"' % entry)
        device_channel = self.subscribe("Q-PATHS-DEVICE", url, 'DeviceDetails="Brief"', sender="Slow Front End")
        subscriber.hold_answers()
        before = self.queued(device_channel)
        for state, detail in ((3, "Printing"), (1, "Ready"), (3, "Printing")):
            self.printer_state(state, detail)
        self.wait_until(lambda: self.queued(device_channel) >= before + 3, 20, "the device signals queued")

        answer = self.connector.response(harness.jmf_document(peers.queue_entry_command("AbortQueueEntry", entry)))
        self.assertEqual(answer.get("ReturnCode"), "0", self.connector.log_tail())
        self.ticket_reaches(entry, STATE=8)
        # Queued behind the device signals, or (a path of its own) posted.
        self.wait_until(lambda: self.queued(abort_channel) >= 1 or len(subscriber.received()) > 1, 20,
                        "the Aborted signal made")
        subscriber.release_answers()
        self.wait_until(lambda: ref_ids(subscriber.received())[-1:] == ["Q-PATHS-ABORT"], 30, "the Aborted signal")
        received = subscriber.received()
        channels = ref_ids(received)
        self.assertGreaterEqual(channels.count("Q-PATHS-DEVICE"), 3, channels)
        self.assertEqual(channels, ["Q-PATHS-DEVICE"] * (len(channels) - 1) + ["Q-PATHS-ABORT"])
        phase = signal_of(received[-1]).find(".//" + jdf("JobPhase"))
        self.assertEqual((phase.get("QueueEntryID"), phase.get("Status")), (entry, "Aborted"))
        # The row's last signal is the last one posted.
        last = self.database.rows("SELECT LASTSIG FROM STATSSUBS WHERE REFID = 'Q-PATHS-ABORT'")[0]["LASTSIG"]
        self.assertIn('Status="Aborted"', last)
        self.printer_state(1, "Ready")

    def test_subscribers_that_never_answer_leave_the_posters_to_one_that_does(self):
        silent = peers.SilentListener()
        self.addCleanup(silent.stop)
        healthy = self.group.recorder()
        # The oldest subscription: its signal is handed on after the others'.
        self.subscribe("Q-PATHS-HEALTHY", healthy.url("/healthy"), 'DeviceDetails="Brief"', sender="Healthy Front End")
        self.addCleanup(self.database.run, "DELETE FROM STATSSUBS WHERE REFID LIKE 'Q-PATHS-%';")
        dead = [self.subscribe("Q-PATHS-DEAD-%d" % number, silent.url("/dead%d" % number), 'DeviceDetails="Brief"',
                               sender="Dead Front End %d" % number) for number in range(100)]
        marks = ",".join(str(number) for number in dead)

        def failed_once():
            rows = self.database.rows("SELECT COUNT(*) AS n FROM STATSSUBS WHERE ID IN (%s) AND LASTSIGSENDSTATUS = 0"
                                      % marks)
            return int(rows[0]["n"]) == len(dead)

        # The first signal finds out who does not answer.
        self.printer_state(3, "Printing")
        self.wait_until(failed_once, 120, "every silent subscriber's first post failed")
        healthy.wait_for(1, 60, "/healthy", self.connector)

        # From now on they hold a bounded share of the posters.
        round_start = time.monotonic()
        self.printer_state(1, "Ready")
        signal = healthy.wait_for(2, 60, "/healthy", self.connector)[1]
        self.wait_until(lambda: len(silent.closed_since(round_start)) >= 1, 60, "a silent post of this round ended")
        first_ended = min(silent.closed_since(round_start))
        self.assertLess(signal.received, first_ended, "the healthy subscriber waited for a silent one's time-out")
        busy = silent.most_open_since(round_start)
        self.assertLess(busy, MAX_POSTERS, "every poster was held by a silent subscriber")
        print("healthy signal %.3f s after the event, %d silent posts at once at most (load %.1f)"
              % (signal.received - round_start, busy, os.getloadavg()[0]), file=sys.stderr)

    def test_submissions_the_duplicate_test_calls_one_job_are_stored_once_when_they_race(self):
        gates = os.path.join(self.connector.folder, "gates")
        os.makedirs(gates, exist_ok=True)
        gate = os.path.join(gates, "before-rows")
        # (JobID, sender) of the first and of the second submission.
        pairs = [
            (("PADPAR", "E2E Front End"), ("PADPAR ", "E2E Front End")),
            (("PADTWO   ", "E2E Front End"), ("PADTWO ", "E2E Front End")),
            (("PADSND", "Padded Front End"), ("PADSND", "Padded Front End  ")),
        ]
        for first, second in pairs:
            with self.subTest(first=first, second=second):
                open(gate, "w").close()
                answers = {}

                def send(name, job_id, sender):
                    answers[name] = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]),
                                                          [("page.pdf", PDF)], sender=sender)

                threads = [threading.Thread(target=send, args=("first",) + first)]
                threads[0].start()
                self.wait_until(lambda: os.path.exists(gate + ".reached"), 20, "the first submission at the gate")
                os.remove(gate + ".reached")
                waits = self.connector.log_text().count("waits until another of the same job")
                threads.append(threading.Thread(target=send, args=("second",) + second))
                threads[1].start()
                # The second waits for the first, or (a finer key) reaches the gate too.
                self.wait_until(lambda: self.connector.log_text().count("waits until another of the same job") > waits
                                or os.path.exists(gate + ".reached"), 20, "the second submission held")
                os.remove(gate)
                for thread in threads:
                    thread.join(60)
                if os.path.exists(gate + ".reached"):
                    os.remove(gate + ".reached")
                stored = self.database.rows("SELECT QENTRYID FROM JDFTICKET WHERE JOBID = '%s' AND SENDERID = '%s'"
                                            % (harness.sql_text(first[0]), harness.sql_text(first[1])))
                self.assertEqual(len(stored), 1, stored)
                self.assertEqual(harness.queue_entry_id(answers["first"]), stored[0]["QENTRYID"])
                self.assertEqual(answers["second"].get("ReturnCode"), "0")
                entries = answers["second"].findall(jdf("QueueEntry"))
                self.assertEqual([e.get("QueueEntryID") for e in entries], [stored[0]["QENTRYID"]])


if __name__ == "__main__":
    sys.exit(harness.run_tests())
