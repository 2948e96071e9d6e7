"""Queue commands that meet entries waiting for the printer while its job
server is away (STATE 6 with the offline text, never loaded): what the
answers, QueueStatus and the rows say, and what reaches the printer once
it is back, also across a restart of jdfsvc while it is away. The
connection comes and goes, so these cases have a jdfsvc and a job-server
double of their own.

Usage: offline_commands_e2e.py BUILD_BIN WORK_BASE"""
import sys
import time

import harness
import peers
from harness import jdf

GROUP = harness.Group("offlinecmds")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n% offline commands\n%%EOF\n"
RUNNING, WAITING, HELD, PENDING_RETURN, ABORTED = 1, 2, 3, 6, 8
OFFLINE_TEXT = "Tolsa QZ server is offline or connectivity Broken"


class OfflineCommandsTestCase(harness.ConnectorTestCase):
    group = GROUP

    @classmethod
    def setUpClass(cls):
        cls.returns = GROUP.recorder()

    def setUp(self):
        # An earlier case brought the printer back: lost again only once the
        # connector is logged in.
        self.wait_until(self.logged_in, 30, "the login")
        peers.lose_connection(self)
        # Whatever a case held, the next one finds the queue open.
        self.addCleanup(self.queue_command, "ResumeQueue")

    def command(self, text, path="/"):
        return self.connector.response(harness.jmf_document(text), path=path)

    def device_path(self):
        rows = self.database.rows("SELECT DEVICEID FROM DEVICE")
        self.assertEqual(len(rows), 1, rows)
        return "/" + rows[0]["DEVICEID"]

    def queue_command(self, kind):
        return self.command(peers.queue_command(kind), self.device_path())

    def entry_command(self, kind, entry):
        return self.command(peers.queue_entry_command(kind, entry))

    def submit_parked(self, job_id):
        """Submits printable_job(job_id) to the device while the printer is
        away; its queue entry id once it waits for the printer."""
        body, content_type = harness.mime_package(
            harness.jmf_document(harness.submit_queue_entry(return_jmf=self.returns.url("/return"))),
            harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)])
        response = self.connector.response(body, content_type, self.device_path())
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        entry = harness.queue_entry_id(response)
        row = self.ticket_reaches(entry, STATE=PENDING_RETURN)
        self.assertEqual(row["STATUSMSG"], OFFLINE_TEXT)
        self.assertEqual(self.listed().get(entry), "Waiting")
        return entry

    def listed(self):
        """{QueueEntryID: Status} of a QueueStatus answer."""
        return peers.queue_entries(self.command(peers.queue_status_query()))

    def printer_back(self):
        """Brings the printer back and waits for the login and the work it
        lets go on."""
        log_before = len(self.connector.log_text())
        self.double.control("connected", "on")
        self.wait_until(lambda: "queue entries waiting for a server go on" in self.connector.log_text()[log_before:],
                        30, "the login and the controller's sending of the waiting jobs")
        time.sleep(1.0)

    def logged_in(self):
        log = self.connector.log_text()
        return log.rfind("Login to sever successful") > log.rfind("Connection with Server Got Reset")

    def assert_never_imported(self, job_id):
        self.assertIsNone(self.double.import_of(harness.job_name(job_id)), "%s reached the printer" % job_id)

    def assert_returned_aborted_once(self, job_id):
        self.wait_until(lambda: peers.returns_of(self.returns, job_id), 30, "the return of %s" % job_id)
        time.sleep(2.5 * self.connector.settings["Controller/CloseCheckSeconds"])
        returned = peers.returns_of(self.returns, job_id)
        self.assertEqual(len(returned), 1, "returned once")
        self.assertEqual(returned[0][1].get("Status"), "Aborted")


class QueueHeldWhilePrinterAway(OfflineCommandsTestCase):
    def test_hold_queue_holds_waiting_entries_and_the_login_sends_none_until_resume_queue(self):
        entry = self.submit_parked("OFF-HOLDQ")
        response = self.queue_command("HoldQueue")
        self.assertEqual(response.get("ReturnCode"), "0")
        self.assertEqual(response.find(jdf("Queue")).get("Status"), "Held")
        self.assertEqual(peers.queue_entries(response).get(entry), "Held", self.connector.log_tail())
        self.assertEqual(self.database.ticket(entry)["STATE"], str(HELD))
        self.assertEqual(self.listed().get(entry), "Held")

        self.printer_back()
        self.assert_never_imported("OFF-HOLDQ")
        self.assertEqual(self.listed().get(entry), "Held")

        response = self.queue_command("ResumeQueue")
        self.assertEqual(peers.queue_entries(response).get(entry), "Waiting")
        self.imported("OFF-HOLDQ")
        self.ticket_reaches(entry, STATE=RUNNING)


class EntryCommandsWhilePrinterAway(OfflineCommandsTestCase):
    def test_hold_and_resume_queue_entry_answer_and_list_the_entry_as_they_leave_it(self):
        entry = self.submit_parked("OFF-HOLD")
        response = self.entry_command("HoldQueueEntry", entry)
        self.assertEqual(response.get("ReturnCode"), "0")
        self.assertEqual(peers.queue_entries(response), {entry: "Held"})
        self.assertEqual(self.database.ticket(entry)["STATE"], str(HELD))
        self.assertEqual(self.listed().get(entry), "Held")

        response = self.entry_command("ResumeQueueEntry", entry)
        self.assertEqual(response.get("ReturnCode"), "0")
        self.assertEqual(peers.queue_entries(response), {entry: "Waiting"})
        self.ticket_reaches(entry, STATE=PENDING_RETURN, STATUSMSG=OFFLINE_TEXT)
        self.assertEqual(self.listed().get(entry), "Waiting")
        self.printer_back()
        self.imported("OFF-HOLD")
        self.ticket_reaches(entry, STATE=RUNNING)

    def test_commands_for_a_waiting_entry_are_refused_as_for_one_waiting(self):
        entry = self.submit_parked("OFF-REFUSED")
        for kind, code, status in (("ResumeQueueEntry", "113", None), ("SuspendQueueEntry", "115", "Waiting")):
            with self.subTest(kind):
                response = self.entry_command(kind, entry)
                self.assertEqual(response.get("ReturnCode"), code)
                self.assertEqual(peers.queue_entries(response).get(entry), status)
                self.assertEqual(self.database.ticket(entry)["STATE"], str(PENDING_RETURN))
        self.printer_back()
        self.imported("OFF-REFUSED")
        self.ticket_reaches(entry, STATE=RUNNING)

    def test_aborted_entry_never_reaches_the_printer_and_returns_aborted(self):
        entry = self.submit_parked("OFF-ABORT")
        response = self.entry_command("AbortQueueEntry", entry)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        self.assertEqual(peers.queue_entries(response), {entry: "Aborted"})
        self.ticket_reaches(entry, STATE=ABORTED)
        self.assertEqual(self.listed().get(entry), "Aborted")
        self.printer_back()
        self.assert_never_imported("OFF-ABORT")
        self.assert_returned_aborted_once("OFF-ABORT")

    def test_removed_entry_leaves_no_row_and_never_reaches_the_printer(self):
        entry = self.submit_parked("OFF-REMOVE")
        response = self.entry_command("RemoveQueueEntry", entry)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        self.assertEqual(peers.queue_entries(response), {entry: "Removed"})
        self.wait_until(lambda: self.database.ticket(entry) is None, 20, "the entry's row to go")
        self.assertNotIn(entry, self.listed())
        self.printer_back()
        self.assert_never_imported("OFF-REMOVE")

    def test_resubmitted_entry_is_imported_with_its_new_ticket_once_the_printer_is_back(self):
        entry = self.submit_parked("OFF-RESUBMIT")
        body, content_type = harness.mime_package(harness.jmf_document(peers.resubmission_command(entry)),
                                                  harness.printable_job("OFF-RESUBMIT", ["new.pdf"], amount=3),
                                                  [("new.pdf", PDF)])
        response = self.connector.response(body, content_type)
        self.assertEqual(response.get("ReturnCode"), "0")
        self.assertEqual(peers.queue_entries(response), {entry: "Waiting"})
        self.ticket_reaches(entry, STATE=PENDING_RETURN, STATUSMSG=OFFLINE_TEXT)
        self.printer_back()
        record = self.imported("OFF-RESUBMIT")
        self.assertEqual(dict(record.properties)["Copies"], "3")
        self.ticket_reaches(entry, STATE=RUNNING)
        time.sleep(0.5)
        self.assertEqual(len([r for r in self.double.imports()
                              if ("JobName", harness.job_name("OFF-RESUBMIT")) in r.properties]), 1)


class CommandsAcrossRestartWhilePrinterAway(OfflineCommandsTestCase):
    def test_entries_waiting_across_a_restart_are_held_and_aborted(self):
        held = self.submit_parked("OFF-RESTART-HELD")
        aborted = self.submit_parked("OFF-RESTART-ABORT")
        self.assertEqual(self.connector.stop(), 0)
        self.connector.start()
        for entry in (held, aborted):
            self.wait_until(lambda: "queue entry %s, processed by an earlier run, is submitted" % entry
                            in self.connector.log_text(), 20, "the carried-on submission")
            self.ticket_reaches(entry, STATE=PENDING_RETURN, STATUSMSG=OFFLINE_TEXT)

        response = self.queue_command("HoldQueue")
        self.assertEqual(peers.queue_entries(response).get(held), "Held")
        response = self.entry_command("AbortQueueEntry", aborted)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        self.ticket_reaches(aborted, STATE=ABORTED)

        self.printer_back()
        self.assert_never_imported("OFF-RESTART-HELD")
        self.assert_never_imported("OFF-RESTART-ABORT")
        self.assert_returned_aborted_once("OFF-RESTART-ABORT")
        self.queue_command("ResumeQueue")
        self.imported("OFF-RESTART-HELD")
        self.ticket_reaches(held, STATE=RUNNING)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
