"""A restart of jdfsvc with work under way: a job printed and returned at
its finishing event, an imported job the printer has yet to print, a held job, and (in a
group of its own) an entry in each unfinished state, among them one whose
processing fetches its file. Stopped with SIGTERM (or killed) and started
again in the same folder, the connector returns each finished job exactly
once, maps the printer's events of the earlier imports to their queue
entries through its id-map files, carries each unfinished entry on once
and loses no entry. These cases restart the connector, so they have one of
their own.

Usage: restart_e2e.py BUILD_BIN WORK_BASE"""
import os
import sys
import time

import harness
import peers
from harness import jdf

# The first run never checks for closes: a return it makes follows the
# printer's finishing event.
GROUP = harness.Group("restart", settings={"Controller/CloseCheckSeconds": 3600})
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
CLOSE_CHECK_SECONDS = 1
# Long enough that a stop waiting for a held fetch shows on a loaded machine.
FETCH_TIMEOUT_SECONDS = 60


def id_map(folder):
    """{printer job id: queue entry id} of the id-map file in folder."""
    path = os.path.join(folder, "PrintBridgeData.xml")
    if not os.path.exists(path):
        return {}
    root = harness.parse_xml(open(path, "rb").read())
    entries = [leaf.text for leaf in root.findall("./JDF/QueueEntry/Id")]
    jobs = [int(leaf.text) for leaf in root.findall("./Device/Job/Id")]
    if len(entries) != len(jobs):
        raise AssertionError("the id-map arrays differ in length: %r %r" % (entries, jobs))
    return dict(zip(jobs, entries))


class Restart(harness.ConnectorTestCase):
    group = GROUP

    def submit(self, job_id, **command):
        response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                                         return_jmf=self.returns.url("/return"), **command)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)

    def returns_of(self, job_id):
        """The ReturnQueueEntryParams of each package returned for job_id."""
        found = []
        for request in self.returns.received("/return"):
            jmf_part, jdf_part = harness.parse_mime(request.body, request.headers["content-type"])[:2]
            if harness.parse_xml(jdf_part.get_payload(decode=True)).get("JobID") == job_id:
                found.append(harness.parse_xml(jmf_part.get_payload(decode=True)).find(
                    ".//" + jdf("ReturnQueueEntryParams")))
        return found

    def test_restart_returns_each_finished_job_once_and_keeps_every_entry(self):
        self.returns = self.group.recorder()
        self.connector.register_recipient(self.returns.url("/return"), "Q-RESTART-RETURN")
        printed = self.submit("RESTART-PRINTED")
        printed_job = self.imported("RESTART-PRINTED").id
        waiting = self.submit("RESTART-WAITING")
        waiting_job = self.imported("RESTART-WAITING").id
        held = self.submit("RESTART-HELD", hold=True)
        self.ticket_reaches(held, STATE=3)
        self.double.print_job(printed_job, harness.job_name("RESTART-PRINTED"), copies=1)
        self.ticket_reaches(printed, STATE=7, STATUS=11)
        self.ticket_reaches(waiting, STATE=1)
        self.assertEqual(id_map(self.connector.folder), {printed_job: printed, waiting_job: waiting})
        rows_before = {row["QENTRYID"]: row for row in self.database.rows("SELECT * FROM JDFTICKET")}

        # Returned at its finishing event (the close check is an hour away);
        # the restart must not return it again.
        self.wait_until(lambda: self.returns_of("RESTART-PRINTED"), 20, "the printed job's return before the restart")
        self.assertEqual(self.connector.stop(), 0)
        self.connector.settings["Controller/CloseCheckSeconds"] = CLOSE_CHECK_SECONDS
        self.connector.start()

        returned = self.wait_until(lambda: self.returns_of("RESTART-PRINTED"), 20, "the printed job's return")
        self.assertEqual((returned[0].get("QueueEntryID"), returned[0].get("Completed"), returned[0].get("Aborted")),
                         (printed, "n1", ""))
        self.ticket_reaches(printed, JDFSENDSTATUS=0)

        # The printer's events for the job imported before the restart reach
        # its queue entry through the id-map file.
        self.double.print_job(waiting_job, harness.job_name("RESTART-WAITING"), copies=1)
        self.ticket_reaches(waiting, STATE=7, STATUS=11)
        self.wait_until(lambda: self.returns_of("RESTART-WAITING"), 20, "the return of the job printed after the restart")

        time.sleep(2.5 * CLOSE_CHECK_SECONDS)
        self.assertEqual((len(self.returns_of("RESTART-PRINTED")), len(self.returns_of("RESTART-WAITING"))), (1, 1),
                         "each finished job returned exactly once")
        rows_after = {row["QENTRYID"]: row for row in self.database.rows("SELECT * FROM JDFTICKET")}
        self.assertEqual(sorted(rows_after), sorted(rows_before), "no entry lost")
        self.assertEqual(rows_after[held]["STATE"], "3")
        self.assertEqual(rows_after[held]["JDF"], rows_before[held]["JDF"])
        self.assertEqual(len(self.double.imports()), 2, "no job imported twice")

        # The entry held before the restart is imported once resumed.
        response = self.connector.response(harness.jmf_document(peers.queue_entry_command("ResumeQueueEntry", held)))
        self.assertEqual(response.get("ReturnCode"), "0")
        self.imported("RESTART-HELD")
        self.ticket_reaches(held, STATE=1)


class CarryOn(harness.OwnGroupTestCase):
    """Entries in every unfinished state at a stop, each carried on once by
    the next start, without a ResubmitQueueEntry: a group of its own, so its
    imports stay apart from the other case's."""
    group = harness.Group("restart-carry-on", settings={"Socket/Timeout": FETCH_TIMEOUT_SECONDS})

    def submit(self, job_id, **command):
        response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)], **command)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)

    def submit_fetching(self, job_id, url):
        return peers.submit_fetching(self.connector, job_id, url)

    def imports_of(self, job_id):
        return len(peers.imports_of(self.double, job_id))

    def test_every_unfinished_entry_is_carried_on_once_after_a_stop_and_after_a_crash(self):
        content = peers.GatedContent({"fetched.pdf": PDF, "crashed.pdf": PDF})
        self.addCleanup(content.stop)
        on_printer = self.submit("CARRY-PRINTER")
        self.imported("CARRY-PRINTER")
        held = self.submit("CARRY-HELD", hold=True)
        self.ticket_reaches(held, STATE=3)
        fetching = self.submit_fetching("CARRY-FETCHING", content.url("fetched.pdf"))
        self.wait_until(lambda: content.fetched("fetched.pdf"), 20, "the fetch of fetched.pdf")
        peers.lose_connection(self)
        offline = self.submit("CARRY-OFFLINE")
        self.ticket_reaches(offline, STATE=6)

        # The stop ends the fetch at once, well within the socket time-out,
        # and leaves its entry as it stood before the fetch.
        stopping = time.monotonic()
        self.assertEqual(self.connector.stop(), 0)
        self.assertLess(time.monotonic() - stopping, FETCH_TIMEOUT_SECONDS / 2, "the stop waited for the fetch")
        row = self.database.ticket(fetching)
        self.assertEqual((row["STATE"], row["STATUSMSG"]), ("2", "Waiting"))

        self.connector.start()
        # The entry that was being fetched is processed again: its file is
        # asked for a second time, and the test lets it come.
        self.wait_until(lambda: content.fetched("fetched.pdf") == 2, 20, "the fetch made again")
        content.release("fetched.pdf")
        # Both wait for the printer, which is back now.
        self.double.control("connected", "on")
        self.imported("CARRY-FETCHING")
        self.ticket_reaches(fetching, STATE=1)
        self.imported("CARRY-OFFLINE")
        self.ticket_reaches(offline, STATE=1)

        # An entry waiting in its processing when jdfsvc is killed.
        crashed = self.submit_fetching("CARRY-CRASHED", content.url("crashed.pdf"))
        self.wait_until(lambda: content.fetched("crashed.pdf"), 20, "the fetch of crashed.pdf")
        self.connector.kill()
        self.connector.start()
        self.wait_until(lambda: content.fetched("crashed.pdf") == 2, 20, "the fetch made again after the crash")
        content.release("crashed.pdf")
        self.imported("CARRY-CRASHED")
        self.ticket_reaches(crashed, STATE=1)

        # The held entry stayed held through both; its resume imports it.
        self.assertEqual(self.database.ticket(held)["STATE"], "3")
        self.assertEqual(self.imports_of("CARRY-HELD"), 0)
        response = self.connector.response(harness.jmf_document(peers.queue_entry_command("ResumeQueueEntry", held)))
        self.assertEqual(response.get("ReturnCode"), "0")
        self.imported("CARRY-HELD")
        self.ticket_reaches(held, STATE=1)

        time.sleep(1.0)
        for job_id in ("CARRY-PRINTER", "CARRY-HELD", "CARRY-FETCHING", "CARRY-OFFLINE", "CARRY-CRASHED"):
            self.assertEqual(self.imports_of(job_id), 1, "%s imported once" % job_id)
        self.assertEqual(self.database.ticket(on_printer)["STATE"], "1")
        log = self.connector.log_text()
        self.assertNotIn("ResubmitQueueEntry", log)
        self.assertNotIn("Preflighting Failed", log)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
