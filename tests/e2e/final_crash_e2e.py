"""Crashes around finished entries: jdfsvc is killed (SIGKILL) while one of
its statements waits at a gate the case holds, then started again.

- An end cut after its row: the printer's end of a job is written (the
  entry Completed), and jdfsvc is killed while the end's audits are being
  stored. After the start the end, handed on again by the printer job
  book, audits, signals and finishes the entry: it is returned once with
  its audits, and its subscriber hears Completed once.
- A removal of a Completed or an Aborted entry cut at each of its
  statements (writing the Removed state, removing the subscription, the
  content row, the row): after the start the entry is either gone whole
  (no row, content row, subscription or cache file left) or listed as it
  was and removed whole by a second RemoveQueueEntry.

A statement waits in a trigger the case adds, for a named lock the case
holds; once the statement waits (its session's state in the process list
is "User lock"), the case kills jdfsvc and the statement's session, so
nothing of it is committed. The group runs a MariaDB of its own.

Usage: final_crash_e2e.py BUILD_BIN WORK_BASE"""
import sys
import time

import harness
import peers
from harness import jdf

GROUP = harness.PrivateDatabaseGroup("final-crash")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
INKS = ["C:0.25:ml", "K:1.0:ml"]


class CrashCase(harness.ConnectorTestCase):
    group = GROUP

    def command(self, text):
        return self.connector.response(harness.jmf_document(text))

    def crash_at(self, trigger, condition, action):
        """Runs action, kills jdfsvc once a statement waits at the gate and
        returns what action returned, jdfsvc still down."""
        gate = harness.NamedLockGate(self.database, "E2E_FINAL_CRASH_WAITS", trigger, condition)
        try:
            done = action()
            self.wait_until(gate.waiting, 30, "a statement of the connector waiting at the gate")
            self.connector.kill()
            gate.end_waiting()
            return done
        finally:
            gate.close()

    def submit(self, job_id, hold, returns, subscriber):
        """A new entry of job_id with a status subscription: its queue entry
        id and its cache file."""
        body, content_type = harness.mime_package(
            harness.jmf_document(harness.submit_queue_entry(hold=hold, return_jmf=returns.url("/return"))),
            harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)])
        response = self.connector.response(body, content_type)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        entry = harness.queue_entry_id(response)
        subscribed = self.command(harness.status_subscription("Q-" + job_id, subscriber.url("/signals"),
                                                              'QueueEntryID="%s"' % entry))
        self.assertEqual(subscribed.get("ReturnCode"), "0", self.connector.log_tail())
        files = self.database.rows("SELECT CACFILEPATH FROM CONTENT WHERE QENTRYID = '%s'" % entry)
        self.assertEqual(len(files), 1)
        return entry, files[0]["CACFILEPATH"]

    def completed_signals(self, subscriber, entry):
        """How many Status signals the subscriber received naming the entry
        Completed."""
        count = 0
        for request in subscriber.received("/signals"):
            for phase in harness.parse_xml(request.body).iter(jdf("JobPhase")):
                if phase.get("QueueEntryID") == entry and phase.get("Status") == "Completed":
                    count += 1
        return count


class EndCutAfterItsRow(CrashCase):
    def test_an_end_cut_after_its_row_is_audited_signalled_and_returned_once_after_the_start(self):
        returns = self.group.recorder()
        subscriber = self.group.recorder()
        job_id = "END-CUT-AFTER-ROW"
        entry, _ = self.submit(job_id, False, returns, subscriber)
        job = self.imported(job_id).id
        self.double.emit_all([peers.ticket_event(job, 3)])
        self.ticket_reaches(entry, STATE=1, STATUS=6)

        # Any store of the entry's JDF once it is Completed waits: the end's
        # audits, and a close that would come before them.
        self.crash_at("BEFORE UPDATE ON JDFTICKET",
                      "NEW.QENTRYID = '%s' AND OLD.STATE = 7 AND NOT (NEW.JDF <=> OLD.JDF)" % harness.sql_text(entry),
                      lambda: self.double.emit_all([peers.image_event(job, job_id, INKS), peers.ticket_event(job, 0)]))
        row = self.database.ticket(entry, "STATE, JDF")
        self.assertEqual(row["STATE"], "7", "the end's row was written")
        self.assertNotIn("ProcessRun", row["JDF"], "the kill came before the end's audits")
        self.assertEqual(self.completed_signals(subscriber, entry), 0)
        self.assertEqual(harness.returned_entries(returns), [])

        self.connector.start()
        self.ticket_reaches(entry, timeout=30, STATE=7, STATUS=11, JDFSENDSTATUS=0)
        self.wait_until(lambda: harness.returned_entries(returns), 30, "the return")
        self.wait_until(lambda: self.completed_signals(subscriber, entry), 30, "the end's signal")
        # A few close checks later still once each, and nothing else.
        time.sleep(2.5)
        self.assertEqual(harness.returned_entries(returns), [entry], "returned exactly once")
        [(_, root)] = harness.returned_tickets(returns, job_id)
        self.assertEqual(len(root.findall(".//" + jdf("ProcessRun"))), 1, "the end's audits, once")
        self.assertEqual(self.completed_signals(subscriber, entry), 1, "Completed signalled once")
        self.assertEqual(self.database.ticket(entry, "ENDSTEP")["ENDSTEP"], "0", "nothing of the end still due")




class RemovalOfAFinishedEntryCut(CrashCase):
    def aborted_entry(self, job_id, returns, subscriber):
        """An entry held, then aborted: Aborted, never on the printer."""
        entry, cache_file = self.submit(job_id, True, returns, subscriber)
        self.ticket_reaches(entry, STATE=3)
        aborted = self.command(peers.queue_entry_command("AbortQueueEntry", entry))
        self.assertEqual(aborted.get("ReturnCode"), "0", self.connector.log_tail())
        self.ticket_reaches(entry, timeout=30, STATE=8, JDFSENDSTATUS=0)
        return entry, cache_file

    def completed_entry(self, job_id, returns, subscriber):
        """An entry the printer printed: Completed and returned."""
        entry, cache_file = self.submit(job_id, False, returns, subscriber)
        job = self.imported(job_id).id
        self.double.emit_all([peers.ticket_event(job, 3), peers.image_event(job, job_id, INKS),
                              peers.ticket_event(job, 0)])
        self.ticket_reaches(entry, timeout=30, STATE=7, JDFSENDSTATUS=0)
        return entry, cache_file

    def remains(self, entry, cache_file):
        return peers.removal_remains(self.database, entry, cache_file)

    def listed(self):
        return peers.queue_entries(self.command(peers.queue_status_query()))

    def test_a_crash_at_each_point_of_removing_a_finished_entry_leaves_it_gone_or_removable(self):
        returns = self.group.recorder()
        subscriber = self.group.recorder()
        for finished, make in (("Aborted", self.aborted_entry), ("Completed", self.completed_entry)):
            state = "8" if finished == "Aborted" else "7"
            for point, trigger, condition in peers.REMOVAL_POINTS:
                with self.subTest(finished=finished, point=point):
                    job_id = "FINAL-REMOVAL-%s-%s" % (finished.upper(), point.upper())
                    entry, cache_file = make(job_id, returns, subscriber)
                    self.assertEqual(self.remains(entry, cache_file), (state, 1, 1, True))
                    sender = self.crash_at(trigger, condition % harness.sql_text(entry),
                                           lambda: peers.remove_in_background(self.connector, entry))
                    sender.join(30)
                    self.connector.start()
                    if point == "state":
                        # Not begun: listed as it was, and removable.
                        self.assertEqual(self.remains(entry, cache_file), (state, 1, 1, True), "nothing removed")
                        self.assertEqual(self.listed().get(entry), finished)
                        removed = self.command(peers.queue_entry_command("RemoveQueueEntry", entry))
                        self.assertEqual(removed.get("ReturnCode"), "0", self.connector.log_tail())
                        self.assertEqual(peers.queue_entries(removed), {entry: "Removed"})
                    self.wait_until(lambda: self.remains(entry, cache_file) == (None, 0, 0, False), 30,
                                    "entry %s gone whole" % entry)
                    self.assertNotIn(entry, self.listed())


if __name__ == "__main__":
    sys.exit(harness.run_tests())
