"""Queue commands that meet an entry while the printer has its job: being
loaded, imported and waiting on the printer, printing, or part-printed
with several files. What the answers, QueueStatus, the rows, the printer
and the return say at each step; the entry ends once, returned once.
One jdfsvc and one job-server double (its simulated printer off: each
case plays the printer's events itself) serve every case.

Usage: running_commands_e2e.py BUILD_BIN WORK_BASE"""
import sys
import time

import harness
import peers
from harness import jdf

GROUP = harness.Group("runningcmds", settings={"Corba/CallTimeoutMs": 60000})
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n% running commands\n%%EOF\n"
RUNNING, WAITING, HELD, COMPLETED, ABORTED = 1, 2, 3, 7, 8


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
        returned = self.wait_until(lambda: self.returns_of(job_id), 30, "the return of %s" % job_id)
        # Later close checks leave it alone.
        time.sleep(2.5 * self.connector.settings["Controller/CloseCheckSeconds"])
        returned = self.returns_of(job_id)
        self.assertEqual(len(returned), 1, "returned once")
        params = returned[0][0].find(jdf("ReturnQueueEntryParams"))
        node = returned[0][1].get("ID")
        self.assertEqual((params.get("Completed", ""), params.get("Aborted", "")),
                         (node, "") if state == COMPLETED else ("", node))


class QueueHeldWhilePrinterHasJob(RunningCommandsTestCase):
    def setUp(self):
        self.double.set_auto_print(False)
        self.addCleanup(self.double.set_auto_print, True)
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


if __name__ == "__main__":
    sys.exit(harness.run_tests())
