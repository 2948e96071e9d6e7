"""Queue commands that meet an entry while the printer has its job: being
loaded, imported and waiting on the printer, printing, or part-printed
with several files. What the answers, QueueStatus, the rows, the printer
and the return say at each step; the entry ends once, returned once.
One jdfsvc and one job-server double in scripted mode (each case plays
the printer's events itself) serve every case.

Usage: running_commands_e2e.py BUILD_BIN WORK_BASE"""
import sys
import threading
import time

import harness
import peers
from harness import jdf

GROUP = harness.Group("runningcmds")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n% running commands\n%%EOF\n"
RUNNING, WAITING, HELD, COMPLETED, ABORTED = 1, 2, 3, 7, 8
STATUS = {RUNNING: "Running", WAITING: "Waiting", HELD: "Held", COMPLETED: "Completed", ABORTED: "Aborted"}


class RunningCommandsTestCase(harness.ConnectorTestCase):
    group = GROUP

    @classmethod
    def setUpClass(cls):
        cls.returns = GROUP.recorder()

    def command(self, text, path="/"):
        return self.connector.response(harness.jmf_document(text), path=path)

    def device_path(self):
        """The path of this host's device, whose queue the queue commands
        hold and resume."""
        rows = self.database.rows("SELECT DEVICEID FROM DEVICE")
        self.assertEqual(len(rows), 1, rows)
        return "/" + rows[0]["DEVICEID"]

    def queue_command(self, kind):
        return self.command(peers.queue_command(kind), self.device_path())

    def submit(self, job_id, files=("page.pdf",)):
        """Submits printable_job(job_id) to the device; its queue entry id."""
        body, content_type = harness.mime_package(
            harness.jmf_document(harness.submit_queue_entry(return_jmf=self.returns.url("/return"))),
            harness.printable_job(job_id, list(files)), [(name, PDF) for name in files])
        response = self.connector.response(body, content_type, self.device_path())
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)

    def listed(self):
        """{QueueEntryID: Status} of a QueueStatus answer."""
        return peers.queue_entries(self.command(peers.queue_status_query()))

    def imports_named(self, job_id):
        name = harness.job_name(job_id)
        return [r for r in self.double.imports() if ("JobName", name) in r.properties]

    def returns_of(self, job_id):
        return peers.returns_of(self.returns, job_id)

    def import_complete(self, printer_job):
        self.double.emit("ImportStateChanged", stage=12, status=1, transactionId=printer_job, jobId=printer_job)

    def assert_returned_once(self, job_id, state):
        return peers.assert_returned_once(self, self.returns, job_id, state == COMPLETED)


class QueueHeldWhilePrinterHasJob(RunningCommandsTestCase):
    def setUp(self):
        self.addCleanup(self.queue_command, "ResumeQueue")

    def test_hold_queue_leaves_an_imported_entry_to_the_printer(self):
        entry = self.submit("RUN-HOLDQ")
        printer_job = self.imported("RUN-HOLDQ").id
        self.import_complete(printer_job)
        self.ticket_reaches(entry, STATE=WAITING, STATUS=3)

        response = self.queue_command("HoldQueue")
        self.assertEqual(response.get("ReturnCode"), "0")
        self.assertEqual(peers.queue_entries(response).get(entry), "Waiting", self.connector.log_tail())
        self.assertEqual(self.database.ticket(entry)["STATE"], str(WAITING))
        self.assertEqual(self.listed().get(entry), "Waiting")

        self.double.print_job(printer_job, harness.job_name("RUN-HOLDQ"), copies=1)
        self.ticket_reaches(entry, timeout=30, STATE=COMPLETED, STATUS=11)
        self.assert_returned_once("RUN-HOLDQ", COMPLETED)


class EntryCommandsWhilePrinting(RunningCommandsTestCase):
    # What each entry command answers while the printer has the job: the
    # ReturnCode, and the Status of its QueueEntry for those that answer one.
    REFUSALS = {"HoldQueueEntry": "107", "SuspendQueueEntry": "107", "AbortQueueEntry": "107",
                "RemoveQueueEntry": "106", "ResumeQueueEntry": "113"}

    def assert_every_command_refused(self, entry, state, step):
        """Every entry command and a resubmission are refused and change
        nothing: the row, QueueStatus and the printer's imports stay."""
        row = self.database.ticket(entry, "STATE,STATUS,JDFSENDSTATUS")
        self.assertEqual(row["STATE"], str(state), step)
        imports = len(self.double.imports())
        for kind, code in self.REFUSALS.items():
            with self.subTest(kind, step=step):
                response = self.command(peers.queue_entry_command(kind, entry))
                self.assertEqual(response.get("ReturnCode"), code)
                self.assertIn(peers.queue_entries(response).get(entry), (None, STATUS[state]))
        body, content_type = harness.mime_package(harness.jmf_document(peers.resubmission_command(entry)),
                                                  harness.printable_job("RUN-OTHER", ["new.pdf"]),
                                                  [("new.pdf", PDF)])
        self.assertEqual(self.connector.response(body, content_type).get("ReturnCode"), "107", step)
        self.assertEqual(self.database.ticket(entry, "STATE,STATUS,JDFSENDSTATUS"), row, step)
        self.assertEqual(self.listed().get(entry), STATUS[state], step)
        time.sleep(0.5)
        self.assertEqual(len(self.double.imports()), imports, step)
        self.assertFalse([c for c in self.double.calls()
                          if c[0] == "UpdatePercentageRTLDownloaded" and c[1].endswith("|-1|false")],
                         "no printer job withdrawn")

    def test_commands_on_an_entry_of_three_files_part_printed_change_nothing_across_a_restart(self):
        name = harness.job_name("RUN-THREE")
        entry = self.submit("RUN-THREE", files=("one.pdf", "two.pdf", "three.pdf"))
        self.wait_until(lambda: len(self.imports_named("RUN-THREE")) == 3, 20, "the three imports")
        jobs = [r.id for r in self.imports_named("RUN-THREE")]
        self.ticket_reaches(entry, STATE=RUNNING)
        self.assert_every_command_refused(entry, RUNNING, "loaded")
        for job in jobs:
            self.import_complete(job)
        self.ticket_reaches(entry, STATE=WAITING, STATUS=3)
        self.assert_every_command_refused(entry, WAITING, "imported")
        self.double.print_job(jobs[0], name, copies=1)
        self.wait_until(lambda: self.database.ticket(entry)["STATE"] == str(RUNNING), 20, "the first file printed")
        self.assert_every_command_refused(entry, RUNNING, "one file printed")

        logins = self.logins()
        self.assertEqual(self.connector.stop(), 0)
        self.connector.start()
        self.wait_until(lambda: self.logins() > logins, 30, "the connector's login to the printer")
        self.assert_every_command_refused(entry, RUNNING, "after a restart")

        for job in jobs[1:]:
            self.double.print_job(job, name, copies=1)
        row = self.ticket_reaches(entry, timeout=30, STATE=COMPLETED, STATUS=11)
        self.assertEqual(row["PREVSTATE"], str(RUNNING))
        document = self.assert_returned_once("RUN-THREE", COMPLETED)
        link = document.find(".//" + jdf("ComponentLink"))
        self.assertEqual([a.get("ActualAmount") for a in link.iter(jdf("PartAmount"))
                          if a.find(jdf("Part")).get("Condition") == "Good"], ["3"])
        self.assertEqual(len(self.imports_named("RUN-THREE")), 3)
        self.assertEqual(self.imports_named("RUN-OTHER"), [])

    def test_an_abort_racing_the_printers_end_leaves_one_end_and_one_return(self):
        entry = self.submit("RUN-RACE")
        printer_job = self.imported("RUN-RACE").id
        self.import_complete(printer_job)
        self.double.emit("TicketStateChanged", status=3, ticketId=printer_job, jobId=printer_job)
        self.ticket_reaches(entry, STATE=RUNNING, STATUS=6)
        # The printer's end goes while the abort is on its way.
        ending = threading.Thread(target=self.double.print_job,
                                  args=(printer_job, harness.job_name("RUN-RACE"), 1))
        ending.start()
        response = self.command(peers.queue_entry_command("AbortQueueEntry", entry))
        ending.join()
        status = peers.queue_entries(response).get(entry)
        self.assertIn((response.get("ReturnCode"), status), (("107", "Running"), ("114", "Completed")))
        self.ticket_reaches(entry, timeout=30, STATE=COMPLETED, STATUS=11)
        self.assert_returned_once("RUN-RACE", COMPLETED)

    def logins(self):
        return self.connector.log_text().count("Login to sever successful")


if __name__ == "__main__":
    sys.exit(harness.run_tests())
