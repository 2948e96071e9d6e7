"""A restart of jdfsvc with work under way: a printed job waiting for its
close, an imported job the printer has yet to print, a held job, and (in a
group of its own) a job whose processing fetches its file. Stopped
with SIGTERM and started again in the same folder, the connector returns
each finished job exactly once, maps the printer's events of the earlier
imports to their queue entries through its id-map files, and loses no
entry. These cases restart the connector, so they have one of their own.

Usage: restart_e2e.py BUILD_BIN WORK_BASE"""
import os
import sys
import threading
import time

import harness
import peers
from harness import jdf

# Closes wait for the restart: the first run never checks for them.
GROUP = harness.Group("restart", settings={"Controller/CloseCheckSeconds": 3600})
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
CLOSE_CHECK_SECONDS = 1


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

        self.assertEqual(self.connector.stop(), 0)
        self.assertEqual(self.returns_of("RESTART-PRINTED"), [], "no close before the restart")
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


class RestartWhileFetching(harness.ConnectorTestCase):
    """A stop while an entry's processing fetches its file: a group of its
    own, so the other case's ids and imports stay apart."""
    group = harness.Group("restart-fetching")

    @classmethod
    def setUpClass(cls):
        cls.group.start()

    @classmethod
    def tearDownClass(cls):
        cls.group.stop()

    def test_entry_waiting_in_its_processing_at_the_stop_runs_once_resubmitted(self):
        content = peers.GatedContent({"slow.pdf": PDF})
        self.addCleanup(content.stop)
        jdf_bytes = peers.job_fetching("RESTART-FETCHING", content.url("slow.pdf"))
        body, content_type = harness.mime_package(harness.jmf_document(harness.submit_queue_entry()), jdf_bytes)
        queue_entry_id = harness.queue_entry_id(self.connector.response(body, content_type))
        self.wait_until(lambda: content.fetched("slow.pdf"), 20, "the fetch of slow.pdf")

        # The fetch ends while jdfsvc stops.
        release = threading.Timer(1.0, content.release_all)
        release.start()
        self.addCleanup(release.cancel)
        self.assertEqual(self.connector.stop(), 0)
        self.assertEqual(self.database.ticket(queue_entry_id)["STATE"], "2")
        self.connector.start()

        command = ('<Command ID="C_RESUBMIT" Type="ResubmitQueueEntry" xsi:type="CommandResubmitQueueEntry">'
                   '<ResubmissionParams QueueEntryID="%s" URL="cid:job.jdf"/></Command>' % queue_entry_id)
        body, content_type = harness.mime_package(harness.jmf_document(command), jdf_bytes)
        self.assertEqual(self.connector.response(body, content_type).get("ReturnCode"), "0")
        self.imported("RESTART-FETCHING")
        self.ticket_reaches(queue_entry_id, STATE=1)
        time.sleep(0.5)
        name = harness.job_name("RESTART-FETCHING")
        self.assertEqual(len([r for r in self.double.imports() if ("JobName", name) in r.properties]), 1,
                         "the file fetched before the stop is not printed twice")


if __name__ == "__main__":
    sys.exit(harness.run_tests())
