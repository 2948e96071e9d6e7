"""A crash in the middle of a submission: jdfsvc is killed (SIGKILL) while a
SubmitQueueEntry package waits at one of the intake's gates (before its
rows are written, between them, after them before the commit, after the
commit before the answer), started again, and the front end retries the
same job. Whatever the point, the job database holds its entry whole or
not at all, the retry is answered with a QueueEntry (the stored one where
it was committed, carried on by the new start), and the job ends as
exactly one entry, printed once.

The gates are files in the "gates" folder of the connector's working
folder, which the intake watches through JDFSVC_SUBMISSION_GATES; the case
closes a gate before it submits and the kill ends the wait.

Usage: submission_crash_e2e.py BUILD_BIN WORK_BASE"""
import http.client
import os
import sys
import threading

import harness

GROUP = harness.Group("submission-crash", environment={"JDFSVC_SUBMISSION_GATES": "gates"})
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
POINTS = ("before-rows", "between-rows", "after-rows", "after-commit")


class CrashDuringSubmission(harness.ConnectorTestCase):
    group = GROUP

    def package(self, job_id):
        jdf_bytes = harness.printable_job(job_id, ["page.pdf"])
        return harness.mime_package(harness.jmf_document(harness.submit_queue_entry()), jdf_bytes,
                                    [("page.pdf", PDF)])

    def submit_until_killed(self, body, content_type):
        """Posts the package on a thread of its own; the answer never comes."""
        def post():
            try:
                self.connector.post(body, content_type)
            except (OSError, http.client.HTTPException):
                pass
        sender = threading.Thread(target=post)
        sender.start()
        return sender

    def rows_of(self, job_id):
        return self.database.rows("SELECT QENTRYID FROM JDFTICKET WHERE JOBID = '%s'" % job_id)

    def crash_at(self, point, job_id):
        """Submits the job, kills jdfsvc while the submission waits at the
        gate, starts it again; the package and the job's rows then."""
        gates = os.path.join(self.connector.folder, "gates")
        os.makedirs(gates, exist_ok=True)
        gate = os.path.join(gates, point)
        open(gate, "w").close()
        body, content_type = self.package(job_id)
        sender = self.submit_until_killed(body, content_type)
        self.wait_until(lambda: os.path.exists(gate + ".reached"), 20, "the submission at the gate " + point)
        self.connector.kill()
        sender.join(30)
        os.remove(gate)
        os.remove(gate + ".reached")
        stored = self.rows_of(job_id)
        self.assertEqual(self.database.rows(
            "SELECT CONTENTID FROM CONTENT WHERE QENTRYID NOT IN (SELECT QENTRYID FROM JDFTICKET)"), [],
            "no content row without its entry")
        self.connector.start()
        return body, content_type, stored

    def retry(self, body, content_type):
        response = self.connector.response(body, content_type)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)

    def test_a_crash_at_each_point_and_a_retry_leave_one_entry_printed_once(self):
        for point in POINTS:
            with self.subTest(point=point):
                job_id = "CRASH-" + point.upper()
                body, content_type, stored = self.crash_at(point, job_id)
                if point == "after-commit":
                    self.assertEqual(len(stored), 1, "the entry is stored whole")
                    self.assertEqual(len(self.database.rows(
                        "SELECT CONTENTID FROM CONTENT WHERE QENTRYID = '%s'" % stored[0]["QENTRYID"])), 1)
                else:
                    self.assertEqual(stored, [], "nothing of the entry stays")
                entry = self.retry(body, content_type)
                if stored:
                    self.assertEqual(entry, stored[0]["QENTRYID"], "the retry finds the stored entry")
                self.imported(job_id)
                self.ticket_reaches(entry, STATE=1)
                self.assertEqual(self.rows_of(job_id), [{"QENTRYID": entry}])
        for point in POINTS:
            name = harness.job_name("CRASH-" + point.upper())
            imports = [r for r in self.double.imports() if ("JobName", name) in r.properties]
            self.assertEqual(len(imports), 1, "%s imported once" % point)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
