"""jdfsvc stopped with SIGTERM while a burst of printer events for several
entries arrives and a subscriber holds every signal unanswered: every event
that reaches the connector while it lives is heard, those taken before the
event watchers stop applied at once, those after them kept in the printer
job book; once the hub stopped each entry is applied or its end kept, and
the next start finds each entry as its last event says: Completed, audited,
signalled and returned exactly once. The stop lands at several points of
the burst; a gate the case holds on the write of an entry of its own
keeps the stop's event watchers, and so the process, alive until the case heard
the whole burst, whatever the drain of signals lasts; the cases release
every gate from their own steps.

jdfsvc killed (SIGKILL) once the printer job book recorded an entry's end
while the end's handler still waits for the entry's row (a lock the case
holds): the next start applies the end, the entry Completed, audited and
returned exactly once.

Usage: stop_drain_e2e.py BUILD_BIN WORK_BASE"""
import os
import signal
import sys
import time
import xml.etree.ElementTree as ET

import harness
import peers
from harness import jdf

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
ENTRIES = 4
PERCENTAGES = 60
HUB_STOPPED = "Success to Shut down Server monitor Hub"
LOGGED_OUT = "logged out for the stop"
INKS = ["C:0.25:ml", "K:1.0:ml"]

GROUP = harness.Group("stop_drain")
setUpModule, tearDownModule = GROUP.start, GROUP.stop


def book_holds_end(connector, queue_entry_id):
    """Whether the printer job book holds the entry's end unconfirmed."""
    try:
        with open(os.path.join(connector.folder, "PrintBridgePrinting.xml"), "rb") as f:
            book = harness.parse_xml(f.read())
    except (OSError, ET.ParseError):
        return False
    return any(end.get("Entry") == queue_entry_id for end in book.iter("End"))


class StopDuringABurst(harness.ConnectorTestCase):
    group = GROUP

    def submit(self, job_id):
        """The job imported: (job id, queue entry id, printer job id)."""
        response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                                         return_jmf=self.returns.url("/return"))
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return job_id, harness.queue_entry_id(response), self.imported(job_id).id

    def submit_entries(self, prefix):
        """ENTRIES jobs imported and Running: [(job id, queue entry id,
        printer job id)], each signalled to the held subscriber."""
        jobs = []
        for number in range(ENTRIES):
            job = self.submit("%s-%d" % (prefix, number))
            subscribed = self.connector.response(harness.jmf_document(harness.status_subscription(
                "Q-DRAIN-%s" % job[0], self.held.url("/signals"), 'QueueEntryID="%s"' % job[1])))
            self.assertEqual(subscribed.get("ReturnCode"), "0")
            jobs.append(job)
        for _, queue_entry_id, _ in jobs:
            self.ticket_reaches(queue_entry_id, STATE=1)
        self.entries = [queue_entry_id for _, queue_entry_id, _ in jobs]
        return jobs

    def hold_the_watchers(self, gate):
        """Sends the gate entry's printer job ticket active, whose handler's
        write of the row waits at a gate of the case's: the stop's event
        watchers wait for their handlers until the case lets go. The gate."""
        job_id, _, job = gate
        held = harness.NamedLockGate(self.database, "E2E_STOP_DRAIN_WAITS", "BEFORE UPDATE ON JDFTICKET",
                                     "NEW.JOBID = '%s' AND NOT (NEW.STATUS <=> OLD.STATUS)" % job_id)
        try:
            self.double.emit_all([peers.ticket_event(job, 3)])
            self.wait_until(held.waiting, 60, "the gate entry's handler waiting at the gate")
        except BaseException:
            held.close()
            raise
        return held

    @staticmethod
    def burst(jobs):
        """Each job's events, in order (ticket active, percentages, the
        image, ticket finished), and all of them as the printer sends them:
        two jobs side by side at a time, so that the entries end one pair
        after the other."""
        own = {}
        for job_id, _, job in jobs:
            percentages = [peers.percentage_event(job, job_id, p * 100 // PERCENTAGES)
                           for p in range(1, PERCENTAGES + 1)]
            own[job] = ([peers.ticket_event(job, 3)] + percentages
                        + [peers.image_event(job, job_id, INKS), peers.ticket_event(job, 0)])
        sent = []
        for pair in range(0, len(jobs), 2):
            lists = [own[job] for _, _, job in jobs[pair:pair + 2]]
            sent += [events[i] for i in range(len(lists[0])) for events in lists]
        return own, sent

    def signalled_completed(self, queue_entry_id):
        for request in self.held.received("/signals"):
            for phase in harness.parse_xml(request.body).iter(jdf("JobPhase")):
                if phase.get("QueueEntryID") == queue_entry_id and phase.get("Status") == "Completed":
                    return True
        return False

    def heard(self, queue_entry_id):
        """The entry's end applied, or kept in the printer job book."""
        return self.database.ticket(queue_entry_id)["STATE"] == "7" or book_holds_end(self.connector, queue_entry_id)

    def stop_at(self, landing):
        """Submits the entries and sends the burst, with SIGTERM before all
        but its first two events ("before"), once the first entry ended and
        before the second pair of entries' events is sent ("between"), or
        once the first entry ended and the whole burst was sent ("after":
        the connector has taken most of it and applied little); checks the
        stop and the next start."""
        self.returns = self.group.recorder()
        self.held = self.group.recorder()
        jobs = self.submit_entries("DRAIN-%s" % landing)
        gate = self.submit("DRAIN-%s-GATE" % landing)
        _, events = self.burst(jobs)
        self.held.hold_answers()
        log_before = len(self.connector.log_text())
        process = self.connector.process
        first_pair = len(events) // 2
        held = None
        try:
            if landing == "before":
                self.double.emit_all(events[:2])
            else:
                self.double.emit_all(events[:first_pair] if landing == "between" else events)
                self.ticket_reaches(jobs[0][1], timeout=30, STATE=7)
            held = self.hold_the_watchers(gate)
            process.send_signal(signal.SIGTERM)
            self.wait_until(lambda: LOGGED_OUT in self.connector.log_text()[log_before:], 30, "the stop's logout")
            if landing == "before":
                self.double.emit_all(events[2:])
            elif landing == "between":
                self.double.emit_all(events[first_pair:])
            # The double sends each entry's end last.
            self.wait_until(lambda: all(self.heard(entry) for entry in self.entries), 30,
                            "every end heard after the stop began")
            held.let_go()
            # Once the hub stopped, with the subscriber still holding its
            # signals, nothing heard lives in memory alone.
            self.wait_until(lambda: HUB_STOPPED in self.connector.log_text()[log_before:], 60, "the hub's stop")
            for entry in self.entries:
                self.assertTrue(self.heard(entry), entry)
        except BaseException:
            if held:
                held.close()
            raise
        finally:
            self.held.release_answers()
        self.assertEqual(process.wait(timeout=60), 0)
        # Dropped once no statement of the connector can hold the table.
        held.close()
        self.assertNotIn("is not taken", self.connector.log_text()[log_before:])

        self.connector.start()
        for _, queue_entry_id, _ in jobs:
            self.ticket_reaches(queue_entry_id, timeout=30, STATE=7, STATUS=11, JDFSENDSTATUS=0)
        self.wait_until(lambda: set(self.entries) <= set(harness.returned_entries(self.returns)), 30, "every return")
        # A few close checks later still once each, and nothing else.
        time.sleep(2.5)
        returned = harness.returned_entries(self.returns)
        self.assertEqual(sorted(returned), sorted(self.entries), "each entry returned exactly once")
        for job_id, queue_entry_id, _ in jobs:
            [(_, root)] = harness.returned_tickets(self.returns, job_id)
            self.assertIsNotNone(root.find(".//" + jdf("ProcessRun")), "the end's audit")
            self.wait_until(lambda: self.signalled_completed(queue_entry_id), 60, "the end's signal")
        self.assertEqual(self.database.ticket(gate[1])["STATE"], "1", "as its last event says")

    def test_every_event_heard_is_applied_once_wherever_the_stop_lands(self):
        for landing in ("before", "between", "after"):
            with self.subTest(landing=landing):
                self.stop_at(landing)


class KillBeforeTheEndIsApplied(harness.ConnectorTestCase):
    group = GROUP

    def book_holds_end(self, queue_entry_id):
        return book_holds_end(self.connector, queue_entry_id)

    @staticmethod
    def kill_waiting_statements(session):
        """Ends the sessions of the killed connector (its connections over
        TCP; the harness's come through the socket), so that none of its
        statements writes once the session's lock is released, whether it
        waits for the lock already or is still on its way to it."""
        connector_sessions = session.run(
            "SELECT ID FROM information_schema.PROCESSLIST WHERE HOST LIKE '127.0.0.1:%';")
        for thread in connector_sessions:
            session.run("KILL CONNECTION %d;" % int(thread))

    def test_an_end_a_kill_cut_off_before_it_was_applied_is_applied_once_after_the_start(self):
        returns = self.group.recorder()
        job_id = "CUT-END"
        response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                                         return_jmf=returns.url("/return"))
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        queue_entry_id = harness.queue_entry_id(response)
        job = self.imported(job_id).id
        self.double.emit_all([peers.ticket_event(job, 3)])
        self.ticket_reaches(queue_entry_id, STATE=1, STATUS=6)

        session = harness.HeldSession(self.database)
        try:
            session.run("START TRANSACTION; SELECT QENTRYID FROM JDFTICKET WHERE QENTRYID = '%s' FOR UPDATE;"
                        % queue_entry_id)
            self.double.emit_all([peers.image_event(job, job_id, INKS), peers.ticket_event(job, 0)])
            self.wait_until(lambda: self.book_holds_end(queue_entry_id), 30, "the end in the printer job book")
            self.connector.kill()
            self.kill_waiting_statements(session)
            session.run("ROLLBACK;")
        finally:
            session.close()
        self.assertEqual(self.database.ticket(queue_entry_id)["STATE"], "1", "the kill cut the end off")

        self.connector.start()
        self.ticket_reaches(queue_entry_id, timeout=30, STATE=7, STATUS=11, JDFSENDSTATUS=0)
        self.wait_until(lambda: harness.returned_entries(returns), 30, "the return")
        # A few close checks later still once, and nothing else.
        time.sleep(2.5)
        self.assertEqual(harness.returned_entries(returns), [queue_entry_id], "returned exactly once")
        [(_, root)] = harness.returned_tickets(returns, job_id)
        self.assertIsNotNone(root.find(".//" + jdf("ProcessRun")), "the end's audit")
        self.wait_until(lambda: not self.book_holds_end(queue_entry_id), 30, "the end confirmed in the book")


if __name__ == "__main__":
    sys.exit(harness.run_tests())
