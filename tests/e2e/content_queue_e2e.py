"""Content and queue commands through the whole connector, as a front end
sees them: files of one name fetched from two places, a resubmission that
names other files, a RunList partitioned below one file, and a held queue
holding what is submitted to it. One jdfsvc and one job-server double
serve every case.

Usage: content_queue_e2e.py BUILD_BIN WORK_BASE"""
import os
import sys

import harness
import peers
from harness import jdf

GROUP = harness.Group("content")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

RUNNING, HELD = 1, 3


def pdf(text):
    return b"%PDF-1.4 " + text.encode() + b"\n%%EOF\n"


def job_of_urls(job_id, urls, **options):
    """printable_job(job_id) whose run list names the URLs, one run each."""
    names = ["file%d.pdf" % number for number in range(len(urls))]
    job = harness.printable_job(job_id, names, **options)
    for name, url in zip(names, urls):
        job = job.replace(("cid:" + name).encode(), url.encode())
    return job


class ContentTestCase(harness.ConnectorTestCase):
    group = GROUP

    def content(self, files):
        """A content server of the files, answering at once."""
        server = peers.GatedContent(files)
        server.release_all()
        self.addCleanup(server.stop)
        return server

    def submit(self, jdf_bytes, path="/", **command):
        """The Response to a SubmitQueueEntry package of the JDF."""
        body, content_type = harness.mime_package(
            harness.jmf_document(harness.submit_queue_entry(**command)), jdf_bytes)
        response = self.connector.response(body, content_type, path)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return response

    def command(self, text, path="/"):
        return self.connector.response(harness.jmf_document(text), path=path)

    def imports_of(self, job_id):
        name = harness.job_name(job_id)
        return [record for record in self.double.imports() if ("JobName", name) in record.properties]

    def imported_files(self, job_id, count):
        """The bytes of each file the double imported for job_id, once count arrived."""
        records = self.wait_until(lambda: len(self.imports_of(job_id)) >= count and self.imports_of(job_id), 20,
                                  "%d imports of %s" % (count, job_id))
        files = []
        for record in records:
            with open(dict(record.properties)["PathToRTL"], "rb") as f:
                files.append(f.read())
        return files

    def content_rows(self, queue_entry_id):
        return self.database.rows("SELECT REMOTEURL, CACFILEPATH FROM CONTENT WHERE QENTRYID = '%s'"
                                  % queue_entry_id)


class Content(ContentTestCase):
    def test_files_of_one_name_from_two_places_are_both_printed(self):
        server = self.content({"a/page.pdf": pdf("from a"), "b/page.pdf": pdf("from b")})
        response = self.submit(job_of_urls("CQ-SAME-NAME", [server.url("a/page.pdf"), server.url("b/page.pdf")]))
        queue_entry_id = harness.queue_entry_id(response)
        self.assertEqual(sorted(self.imported_files("CQ-SAME-NAME", 2)), [pdf("from a"), pdf("from b")])
        paths = [row["CACFILEPATH"] for row in self.content_rows(queue_entry_id)]
        self.assertEqual(len(set(paths)), 2, paths)

    def test_a_resubmission_prints_only_the_files_its_new_ticket_names(self):
        server = self.content({"v1/artwork.pdf": pdf("version 1"), "v2/artwork-v2.pdf": pdf("version 2")})
        response = self.submit(job_of_urls("CQ-RESUBMIT", [server.url("v1/artwork.pdf")]), hold=True)
        queue_entry_id = harness.queue_entry_id(response)
        self.ticket_reaches(queue_entry_id, STATE=HELD)
        self.wait_until(lambda: len(self.content_rows(queue_entry_id)) == 1, 20, "the first ticket's file")
        first_file = self.content_rows(queue_entry_id)[0]["CACFILEPATH"]

        body, content_type = harness.mime_package(
            harness.jmf_document(peers.resubmission_command(queue_entry_id)), job_of_urls("CQ-RESUBMIT", [server.url("v2/artwork-v2.pdf")]))
        self.assertEqual(self.connector.response(body, content_type).get("ReturnCode"), "0",
                         self.connector.log_tail())
        self.wait_until(lambda: [row["REMOTEURL"] for row in self.content_rows(queue_entry_id)]
                        == [server.url("v2/artwork-v2.pdf")], 20, "only the new ticket's file")
        self.assertFalse(os.path.exists(first_file))

        response = self.command(peers.queue_entry_command("ResumeQueueEntry", queue_entry_id))
        self.assertEqual(response.get("ReturnCode"), "0")
        self.assertEqual(self.imported_files("CQ-RESUBMIT", 1), [pdf("version 2")])
        self.ticket_reaches(queue_entry_id, STATE=RUNNING)
        self.assertEqual(len(self.imports_of("CQ-RESUBMIT")), 1)

    def test_runs_partitioned_below_one_file_fetch_and_print_it(self):
        server = self.content({"book.pdf": pdf("book")})
        job = harness.printable_job("CQ-PARTITIONED", ["unused.pdf"]).replace(
            b'<RunList Run="0"><LayoutElement><FileSpec URL="cid:unused.pdf"/></LayoutElement></RunList>',
            ('<LayoutElement><FileSpec URL="%s"/></LayoutElement>'
             '<RunList Run="0" Pages="0~1"/><RunList Run="1" Pages="2~3"/>' % server.url("book.pdf")).encode())
        queue_entry_id = harness.queue_entry_id(self.submit(job))
        self.assertEqual(self.imported_files("CQ-PARTITIONED", 2), [pdf("book"), pdf("book")])
        self.assertEqual(server.fetched("book.pdf"), 1)
        self.assertEqual(len(self.content_rows(queue_entry_id)), 2)


class HeldQueue(ContentTestCase):
    def test_a_held_queue_holds_what_is_submitted_until_resume_queue(self):
        device = "/" + self.database.rows("SELECT DEVICEID FROM DEVICE")[0]["DEVICEID"]
        response = self.command(peers.queue_command("HoldQueue"), device)
        self.assertEqual(response.find(jdf("Queue")).get("Status"), "Held")

        server = self.content({"page.pdf": pdf("page")})
        response = self.submit(job_of_urls("CQ-HELD-QUEUE", [server.url("page.pdf")]), path=device)
        self.assertEqual(response.find(jdf("QueueEntry")).get("Status"), "Held")
        queue_entry_id = harness.queue_entry_id(response)
        status = self.command(peers.queue_status_query(), device)
        self.assertEqual(status.find(jdf("Queue")).get("Status"), "Held")
        self.assertEqual(peers.queue_entries(status)[queue_entry_id], "Held")
        self.wait_until(lambda: "queue entry %s is held, its submission waits for a resume" % queue_entry_id
                        in self.connector.log_text(), 20, "the held entry's processing")
        self.assertIsNone(self.double.import_of(harness.job_name("CQ-HELD-QUEUE")))

        response = self.command(peers.queue_command("ResumeQueue"), device)
        self.assertEqual(peers.queue_entries(response)[queue_entry_id], "Waiting")
        self.imported("CQ-HELD-QUEUE")
        self.ticket_reaches(queue_entry_id, STATE=RUNNING)
        status = self.command(peers.queue_status_query(), device)
        self.assertEqual(status.find(jdf("Queue")).get("Status"), "Running")


if __name__ == "__main__":
    sys.exit(harness.run_tests())
