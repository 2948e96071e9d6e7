"""QueueStatus answers what the connector stored, although it keeps the
queue entries it read in memory: an entry stored or changed by a
submission, a queue command, the ticket controller's own work or a printer
event shows in the next QueueStatus a front end sends, to the connector and
to the device. One jdfsvc and one job-server double serve every case.

Usage: queuestatus_e2e.py BUILD_BIN WORK_BASE"""
import sys

import harness
import peers

GROUP = harness.Group("queuestatus")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\r\n" + bytes(range(256)) + b"\n%%EOF\n"
# QueueEntry Status by STATE.
STATUS = {"1": "Running", "2": "Waiting", "3": "Held", "4": "Removed", "5": "Suspended", "6": "PendingReturn",
          "7": "Completed", "8": "Aborted"}


class NoStaleAnswer(harness.ConnectorTestCase):
    group = GROUP

    def setUp(self):
        devices = self.database.rows("SELECT DEVICEID FROM DEVICE")
        self.assertEqual(len(devices), 1, devices)
        self.paths = ("/", "/" + devices[0]["DEVICEID"])

    def listed(self, path):
        """{QueueEntryID: Status} of the QueueStatus answer at path."""
        response = self.connector.response(harness.jmf_document(peers.queue_status_query()), path=path)
        self.assertEqual(response.get("ReturnCode"), "0")
        return peers.queue_entries(response)

    def stored(self, queue_entry_id):
        """The Status the entry's row stands for; None without a row."""
        row = self.database.ticket(queue_entry_id, "STATE")
        return None if row is None else STATUS[row["STATE"]]

    def assert_listed_as_stored(self, queue_entry_id, expected=None):
        """The next QueueStatus at each path lists the entry as its row stood
        just before or just after the query (and as expected, when given)."""
        for path in self.paths:
            before = self.stored(queue_entry_id)
            listed = self.listed(path).get(queue_entry_id)
            after = self.stored(queue_entry_id)
            self.assertIn(listed, (before, after), "%s at %s" % (queue_entry_id, path))
            if expected is not None:
                self.assertEqual(listed, expected, "%s at %s" % (queue_entry_id, path))

    def asking_until_stored(self, queue_entry_id, status, what):
        """Keeps asking QueueStatus at both paths, so that the connector
        keeps its entries current, until the entry's row stands for status
        (None: gone)."""
        def stored():
            for path in self.paths:
                self.listed(path)
            return self.stored(queue_entry_id) == status
        self.wait_until(stored, 30, what)

    def command(self, kind, queue_entry_id):
        response = self.connector.response(harness.jmf_document(peers.queue_entry_command(kind, queue_entry_id)))
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())

    def test_every_change_of_an_entry_shows_in_the_next_queue_status(self):
        content = peers.GatedContent({"page.pdf": PDF})
        self.addCleanup(content.stop)
        for path in self.paths:
            self.listed(path)

        # Submission to the device: the answer's entry is listed Held, its
        # fetch waiting.
        body, content_type = harness.mime_package(harness.jmf_document(harness.submit_queue_entry(hold=True)),
                                                  peers.job_fetching("QS-STALE", content.url("page.pdf")))
        response = self.connector.response(body, content_type, self.paths[1])
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        queue_entry_id = harness.queue_entry_id(response)
        self.assert_listed_as_stored(queue_entry_id, "Held")

        # Queue commands, each right after a QueueStatus that listed the entry.
        for kind, status in (("ResumeQueueEntry", "Waiting"), ("HoldQueueEntry", "Held"),
                             ("ResumeQueueEntry", "Waiting")):
            self.command(kind, queue_entry_id)
            self.assert_listed_as_stored(queue_entry_id, status)

        # The ticket controller's work: fetched, imported, Running.
        self.wait_until(lambda: content.fetched("page.pdf"), 20, "the fetch of the content")
        content.release("page.pdf")
        self.asking_until_stored(queue_entry_id, "Running", "the entry Running")
        self.assert_listed_as_stored(queue_entry_id)

        # Printer events: printed, Completed.
        self.double.print_job(self.imported("QS-STALE").id, harness.job_name("QS-STALE"), copies=1)
        self.asking_until_stored(queue_entry_id, "Completed", "the entry Completed")
        self.assert_listed_as_stored(queue_entry_id)
        # The close ends (its work would hold back the removal).
        self.ticket_reaches(queue_entry_id, JDFSENDSTATUS=0)
        self.assert_listed_as_stored(queue_entry_id, "Completed")

        # Removed by the ticket controller after the command: gone from the list.
        self.command("RemoveQueueEntry", queue_entry_id)
        self.asking_until_stored(queue_entry_id, None, "the entry's row to go")
        self.assert_listed_as_stored(queue_entry_id, None)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
