"""Entries whose work fails end Aborted and are returned, and a
resubmission that arrives while the entry's content is still being fetched
is applied once that fetch ends: as a front end sees them, through one
jdfsvc and one job-server double.

Usage: endings_e2e.py BUILD_BIN WORK_BASE"""
import sys
import time

import harness
import peers
from harness import jdf

GROUP = harness.Group("endings")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
ABORTED = 8


def cutting_job(job_id):
    """A JDF of a Cutting node alone: no DigitalPrinting node, and no
    product intent one could be made from."""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<JDF xmlns="%s" ID="k1" Type="Cutting" JobID="%s" JobPartID="P1" Status="Waiting" Version="1.3"'
            ' DescriptiveName="%s"/>\n' % (harness.JDF_NS, job_id, harness.job_name(job_id))).encode()


class Endings(harness.ConnectorTestCase):
    group = GROUP

    @classmethod
    def setUpClass(cls):
        cls.returns = GROUP.recorder()

    def submit(self, jdf_bytes, contents=()):
        response = self.connector.submit(jdf_bytes, contents, return_jmf=self.returns.url("/return"))
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)

    def gated(self, names):
        content = peers.GatedContent({name: PDF for name in names})
        self.addCleanup(content.stop)
        return content

    def returns_of(self, job_id):
        """(ReturnQueueEntryParams, JDF root) of each return of job_id."""
        return [(command.find(jdf("ReturnQueueEntryParams")), document)
                for command, document in peers.returns_of(self.returns, job_id)]

    def queue_status_of(self, queue_entry_id):
        response = self.connector.response(harness.jmf_document(peers.queue_status_query()))
        return peers.queue_entries(response).get(queue_entry_id)

    def assert_returned_aborted(self, queue_entry_id, job_id, node_id, reason):
        """The entry ends Aborted for reason, is listed Aborted and is
        returned once as Aborted, its JDF telling why."""
        row = self.ticket_reaches(queue_entry_id, timeout=30, STATE=ABORTED, JDFSENDSTATUS=0)
        self.assertEqual(row["STATUSMSG"], reason)
        self.assertEqual(self.queue_status_of(queue_entry_id), "Aborted")
        returned = self.wait_until(lambda: self.returns_of(job_id), 20, "the return of %s" % job_id)
        params, document = returned[0]
        self.assertEqual((params.get("Aborted"), params.get("Completed", "")), (node_id, ""))
        self.assertEqual(params.get("QueueEntryID"), queue_entry_id)
        self.assertEqual(document.get("Status"), "Aborted")
        notes = [note for note in document.iter(jdf("Notification")) if note.get("AgentName") == "Ticket Controller"]
        self.assertEqual(len(notes), 1, harness.ElementTree.tostring(document, encoding="unicode"))
        self.assertEqual(notes[0].get("Class"), "Error")
        self.assertEqual(notes[0].find(jdf("Comment")).text, "Aborted: " + reason)
        time.sleep(2.5 * self.connector.settings["Controller/CloseCheckSeconds"])
        self.assertEqual(len(self.returns_of(job_id)), 1, "returned once")
        self.assertIsNone(self.double.import_of(harness.job_name(job_id)))

    def test_a_failed_content_download_ends_aborted_and_is_returned(self):
        content = self.gated(["present.pdf"])
        queue_entry_id = self.submit(peers.job_fetching("END-FETCH", content.url("missing.pdf")))
        self.assert_returned_aborted(queue_entry_id, "END-FETCH", "n1", "Preflighting Failed")

    def test_a_jdf_without_a_printing_node_ends_aborted_and_is_returned(self):
        queue_entry_id = self.submit(cutting_job("END-CUTTING"))
        self.assert_returned_aborted(queue_entry_id, "END-CUTTING", "k1",
                                     "The JDF has no DigitalPrinting node the printer can print")

    def test_a_resubmission_during_the_content_fetch_is_applied_once_it_ends(self):
        content = self.gated(["old.pdf"])
        queue_entry_id = self.submit(peers.job_fetching("END-RESUBMIT", content.url("old.pdf")))
        self.wait_until(lambda: content.fetched("old.pdf"), 20, "the fetch of old.pdf")
        self.assertEqual(self.database.ticket(queue_entry_id)["STATE"], "2")

        replacement = b"%PDF-1.4 replacement\n" + PDF
        body, content_type = harness.mime_package(
            harness.jmf_document(peers.resubmission_command(queue_entry_id)), harness.printable_job("END-RESUBMIT", ["new.pdf"], amount=3),
            [("new.pdf", replacement)])
        response = self.connector.response(body, content_type)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        self.assertIsNone(self.double.import_of(harness.job_name("END-RESUBMIT")), "imported during the fetch")

        content.release("old.pdf")
        properties = dict(self.imported("END-RESUBMIT").properties)
        self.assertEqual(properties["Copies"], "3", "the new ticket is printed")
        with open(properties["PathToRTL"], "rb") as f:
            self.assertEqual(f.read(), replacement)
        self.ticket_reaches(queue_entry_id, STATE=1)
        time.sleep(2.5 * self.connector.settings["Controller/CloseCheckSeconds"])
        self.assertEqual(len([r for r in self.double.imports()
                              if ("JobName", harness.job_name("END-RESUBMIT")) in r.properties]), 1,
                         "imported once")
        self.assertEqual(content.fetched("old.pdf"), 1)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
