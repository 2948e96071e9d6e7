"""End-to-end resubmissions through jmftesthost: ResubmitQueueEntry naming
a new JDF by URL (served by a loopback HTTP server) or carrying it in a MIME
package, for entries in every state, checked in the answers, the private
MariaDB and the ticket controller's calls.

Usage: resubmit_e2e.py HOST_PROGRAM WORK_DIR"""
import email.encoders
import email.mime.application
import email.mime.multipart
import email.policy
import functools
import os
import sys
import threading
import unittest

import jmfserver_e2e as e2e
import submit_e2e as submit
from submit_e2e import attribute, job_text, unique_job

# Bytes a text body, and so a fetched JDF, may hold on the test host.
TEXT_BOUND = 65536


def resubmit_command(entry_id=None, url=None):
    params = ""
    if entry_id is not None:
        params += ' QueueEntryID="%s"' % entry_id
    if url is not None:
        params += ' URL="%s"' % url
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<JMF xmlns="%s" SenderID="E2E Client" TimeStamp="2026-12-14T09:15:00+01:00" Version="1.3">'
            '<Command ID="C_RE_1" Type="ResubmitQueueEntry"><ResubmissionParams%s/></Command></JMF>\n'
            % (submit.JDF_NAMESPACE, params)).encode()


def package(jmf, jdf, contents):
    """A multipart/related body of a JMF, a JDF and one part per content body."""
    message = email.mime.multipart.MIMEMultipart("related", type=e2e.JMF_TYPE)
    for text, subtype, content_id in ((jmf, "vnd.cip4-jmf+xml", "message.jmf"),
                                      (jdf.encode(), "vnd.cip4-jdf+xml", "job.jdf")):
        part = email.mime.application.MIMEApplication(text, subtype, email.encoders.encode_7or8bit)
        part.add_header("Content-ID", "<%s>" % content_id)
        message.attach(part)
    for number, content in enumerate(contents):
        part = email.mime.application.MIMEApplication(content, "pdf", email.encoders.encode_base64)
        part.add_header("Content-ID", "<content%d.pdf>" % number)
        message.attach(part)
    return message["Content-Type"], message.as_bytes(policy=email.policy.HTTP).partition(b"\r\n\r\n")[2]


def submission_package(job_id, contents):
    jmf = ('<?xml version="1.0" encoding="UTF-8"?>\n<JMF xmlns="%s" SenderID="E2E Client" Version="1.3">'
           '<Command ID="C_MIME_1" Type="SubmitQueueEntry"><QueueSubmissionParams URL="cid:job.jdf"/>'
           '</Command></JMF>\n' % submit.JDF_NAMESPACE).encode()
    return package(jmf, job_text(job_id), contents)


class ResubmissionEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        e2e.database_sql("DELETE FROM DEVICE WHERE DEVICEID='%s'; INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX) "
                         "VALUES ('%s', 1, 0);" % (e2e.DEVICE, e2e.DEVICE))
        cls.served = os.path.join(e2e.WORK_DIR, "resubmit-served")
        os.makedirs(cls.served, exist_ok=True)
        cls.http = submit.QuietFileServer(
            ("127.0.0.1", 0), functools.partial(submit.QuietFileHandler, directory=cls.served))
        threading.Thread(target=cls.http.serve_forever, daemon=True).start()
        cls.base = "http://127.0.0.1:%d" % cls.http.server_address[1]
        cls.host = e2e.Host("resubmit-host", extra_settings={"Http": [("MaxTextBodySize", "int", str(TEXT_BOUND))]})
        cls.jdf_folder = os.path.join(cls.host.folder, "download", "JDF")
        if not cls.host.listening():
            raise RuntimeError("host did not start: %r\n%s" % (cls.host.first_line, cls.host.log_text()))

    @classmethod
    def tearDownClass(cls):
        code = cls.host.stop()
        cls.http.shutdown()
        cls.http.server_close()
        assert code == 0, "host ended with %d" % code

    post = submit.SubmissionEndToEnd.submit

    def serve(self, name, text):
        os.makedirs(os.path.dirname(os.path.join(self.served, name)), exist_ok=True)
        with open(os.path.join(self.served, name), "w") as f:
            f.write(text)
        return "%s/%s" % (self.base, name)

    def handed_on(self, entry_id):
        return self.host.lines.count("SubmitTicket " + entry_id)

    def wait_handed_on(self, entry_id, times):
        self.host.wait_for_line("SubmitTicket " + entry_id)
        for _ in range(100):
            if self.handed_on(entry_id) >= times:
                break
            threading.Event().wait(0.05)
        self.assertEqual(self.handed_on(entry_id), times)

    def row(self, entry_id):
        return e2e.database_rows("SELECT JOBID, JOBPARTID, JDF FROM JDFTICKET WHERE QENTRYID='%s'" % entry_id)[0]

    def new_entry(self, name):
        job_id = unique_job(name)
        answer = self.post(submit.submit_command(self.serve(job_id + ".jdf", job_text(job_id))))
        entry_id = attribute(answer, "QueueEntryID")
        self.assertTrue(entry_id, answer)
        self.wait_handed_on(entry_id, 1)
        return entry_id, job_id

    def set_state(self, entry_id, state):
        e2e.database_sql("UPDATE JDFTICKET SET STATE=%d WHERE QENTRYID='%s'" % (state, entry_id))

    def test_entries_that_have_not_started_get_the_new_jdf_and_are_handed_on_again(self):
        for state in (0, 2, 3, 4, 6):
            with self.subTest(state=state):
                entry_id, _ = self.new_entry("state%d" % state)
                self.set_state(entry_id, state)
                new_job = unique_job("new%d" % state)
                answer = self.post(resubmit_command(entry_id, self.serve(new_job + ".jdf", job_text(new_job))))
                self.assertEqual(attribute(answer, "ReturnCode"), "0", answer)
                self.assertEqual(attribute(answer, "QueueEntryID"), entry_id)
                self.assertEqual(attribute(answer, "DeviceID"), e2e.DEVICE)
                self.assertEqual(attribute(answer, "JobID"), new_job)
                job_id, part_id, jdf = self.row(entry_id)
                self.assertEqual((job_id, part_id), (new_job, "1"))
                self.assertIn('JobID="%s"' % new_job, jdf)
                self.assertEqual(e2e.database_rows("SELECT STATE, JDFSENDSTATUS FROM JDFTICKET WHERE QENTRYID='%s'"
                                                   % entry_id), [[str(state), "3"]], "to be processed again")
                self.wait_handed_on(entry_id, 2)

    def test_an_entry_whose_submission_took_its_ticket_refuses_it_as_a_running_one(self):
        entry_id, job_id = self.new_entry("to-printer")
        e2e.database_sql("UPDATE JDFTICKET SET STATE=2, JDFSENDSTATUS=4 WHERE QENTRYID='%s'" % entry_id)
        before = self.row(entry_id)
        new_job = unique_job("too-late")
        answer = self.post(resubmit_command(entry_id, self.serve(new_job + ".jdf", job_text(new_job))))
        self.assertEqual(attribute(answer, "ReturnCode"), "107", answer)
        self.assertIn("IDS_UNABLE_CHANGE_STATE_RESUBMIT_REJ_RESUBMIT_QUERY", answer)
        self.assertEqual(self.row(entry_id), before)
        self.assertEqual(self.handed_on(entry_id), 1)

    def test_refusals_answer_their_code_and_change_nothing(self):
        entry_id, job_id = self.new_entry("refused")
        good_url = self.serve("good-%s.jdf" % job_id, job_text(unique_job("never")))
        unreadable = self.serve("unreadable-%s.jdf" % job_id, "<JDF this is not XML")
        not_jdf = self.serve("notjdf-%s.jdf" % job_id, "<Other/>")
        too_large = self.serve("large-%s.jdf" % job_id, job_text(unique_job("large")).replace(
            "<ResourcePool>", "<ResourcePool>" + " " * TEXT_BOUND))
        # The served folder is no local source folder of the host.
        outside = "file://" + os.path.join(self.served, "good-%s.jdf" % job_id)
        missing = "http://user:secret@127.0.0.1:%d/missing.jdf" % self.http.server_address[1]
        cases = [
            ("no URL", None, resubmit_command(entry_id, None), "7", "IDS_NO_QUEUEID_DEFINED_REJ_RESUBMITQUERY"),
            ("no entry", None, resubmit_command(None, good_url), "7", "IDS_NO_QUEUEID_DEFINED_REJ_RESUBMITQUERY"),
            ("unknown entry", None, resubmit_command("NO-SUCH-ENTRY", good_url), "105",
             "IDS_FAIL_FIND_QUEUEIDNO-SUCH-ENTRYIDS_IN_DB_REJ_RESUBMIT_QUERY"),
            ("running", 1, resubmit_command(entry_id, good_url), "107",
             "IDS_UNABLE_CHANGE_STATE_RESUBMIT_REJ_RESUBMIT_QUERY"),
            ("suspended", 5, resubmit_command(entry_id, good_url), "107",
             "IDS_UNABLE_CHANGE_STATE_RESUBMIT_REJ_RESUBMIT_QUERY"),
            ("completed", 7, resubmit_command(entry_id, good_url), "114", "IDS_JOB_CLOSED_REJ_RESUBMIT_QUERY"),
            ("aborted", 8, resubmit_command(entry_id, good_url), "114", "IDS_JOB_CLOSED_REJ_RESUBMIT_QUERY"),
            ("download fails", 2, resubmit_command(entry_id, missing), "6",
             "IDS_FAIL_DNLOD_JDF_FILE_FRM http://127.0.0.1:%d/missing.jdf" % self.http.server_address[1]),
            ("plain path outside the local source folders", 2,
             resubmit_command(entry_id, os.path.join(self.served, "x.jdf")), "6", "IDS_FAIL_DNLOD_JDF_FILE_FRM"),
            ("unparsable", 2, resubmit_command(entry_id, unreadable), "6", "IDS_FAIL_DNLOD_JDF_FILE_FRM"),
            ("not a JDF", 2, resubmit_command(entry_id, not_jdf), "6", "IDS_FAIL_DNLOD_JDF_FILE_FRM"),
            ("larger than a text body", 2, resubmit_command(entry_id, too_large), "6",
             "IDS_FAIL_DNLOD_JDF_FILE_FRM"),
            ("local file outside the local source folders", 2, resubmit_command(entry_id, outside), "6",
             "IDS_FAIL_DNLOD_JDF_FILE_FRM"),
        ]
        before = self.row(entry_id)
        kept = sorted(os.listdir(self.jdf_folder))
        for name, state, command, code, comment in cases:
            with self.subTest(name):
                if state is not None:
                    self.set_state(entry_id, state)
                answer = self.post(command)
                self.assertEqual(attribute(answer, "ReturnCode"), code, answer)
                self.assertIn('Class="Error"', answer)
                self.assertIn('ErrorID="%s"' % code, answer)
                self.assertIn(comment, answer)
                self.assertNotIn("<QueueEntry ", answer)
                self.assertNotIn("secret", answer)
                self.assertEqual(self.row(entry_id), before)
                self.assertEqual(self.handed_on(entry_id), 1)
                self.assertEqual(sorted(os.listdir(self.jdf_folder)), kept, "a refused resubmission left a file")
        self.assertNotIn("secret", self.host.log_text())
        self.assertIn("not a file below the local source folders", self.host.log_text())

    def test_a_kept_resubmitted_jdf_replaces_no_other_entrys_file(self):
        name = "shared-%d.jdf" % os.getpid()
        first_job = unique_job("first")
        answer = self.post(submit.submit_command(self.serve("first/" + name, job_text(first_job))))
        self.assertTrue(attribute(answer, "QueueEntryID"), answer)
        entry_id, _ = self.new_entry("second")
        new_job = unique_job("second-new")
        answer = self.post(resubmit_command(entry_id, self.serve("second/" + name, job_text(new_job))))
        self.assertEqual(attribute(answer, "ReturnCode"), "0", answer)
        stem, extension = os.path.splitext(name)
        jobs_in_files = {}
        for file_name in (name, stem + "_1" + extension):
            with open(os.path.join(self.jdf_folder, file_name)) as f:
                jobs_in_files[file_name] = attribute(f.read(), "JobID")
        self.assertEqual(jobs_in_files, {name: first_job, stem + "_1" + extension: new_job})
        self.assertFalse(os.stat(os.path.join(self.jdf_folder, name)).st_mode & 0o004, "readable by all")
        self.wait_handed_on(entry_id, 2)

    def test_a_package_replaces_the_jdf_and_the_parts_of_the_same_reference(self):
        job_id = unique_job("mime")
        content_type, body = submission_package(job_id, [b"%PDF-1.4 old"])
        answer = self.post(body, content_type=content_type)
        entry_id = attribute(answer, "QueueEntryID")
        self.assertTrue(entry_id, answer)
        self.wait_handed_on(entry_id, 1)

        new_job = unique_job("mime-new")
        content_type, body = package(resubmit_command(entry_id, "cid:job.jdf"), job_text(new_job),
                                     [b"%PDF-1.4 new", b"%PDF-1.4 added"])
        answer = self.post(body, content_type=content_type)
        self.assertEqual(attribute(answer, "ReturnCode"), "0", answer)
        self.assertEqual(attribute(answer, "JobID"), new_job)
        self.assertEqual(self.row(entry_id)[0], new_job)
        contents = e2e.database_rows("SELECT REMOTEURL, CACFILEPATH FROM CONTENT WHERE QENTRYID='%s' "
                                     "ORDER BY CONTENTID" % entry_id)
        self.assertEqual([c[0] for c in contents], ["cid:content0.pdf", "cid:content1.pdf"])
        for (_, path), expected in zip(contents, [b"%PDF-1.4 new", b"%PDF-1.4 added"]):
            with open(path, "rb") as f:
                self.assertEqual(f.read(), expected)
        self.wait_handed_on(entry_id, 2)

    def test_a_package_drops_the_earlier_parts_its_jdf_no_longer_names(self):
        job_id = unique_job("mime-drop")
        content_type, body = submission_package(job_id, [b"%PDF-1.4 a", b"%PDF-1.4 b", b"%PDF-1.4 c"])
        entry_id = attribute(self.post(body, content_type=content_type), "QueueEntryID")
        self.assertTrue(entry_id)
        self.wait_handed_on(entry_id, 1)

        # The new JDF names part 0 (replaced by the new package) and part 1
        # (kept from the first package); part 2 would be printed with it.
        files = "".join('<LayoutElement><FileSpec URL="cid:content%d.pdf"/></LayoutElement>' % n for n in (0, 1))
        jdf = job_text(unique_job("mime-drop-new")).replace(
            "<ResourcePool>", '<ResourcePool><RunList ID="r1" Class="Parameter" Status="Available">%s</RunList>'
            % files)
        content_type, body = package(resubmit_command(entry_id, "cid:job.jdf"), jdf, [b"%PDF-1.4 new"])
        answer = self.post(body, content_type=content_type)
        self.assertEqual(attribute(answer, "ReturnCode"), "0", answer)
        contents = e2e.database_rows("SELECT REMOTEURL, CACFILEPATH FROM CONTENT WHERE QENTRYID='%s' "
                                     "ORDER BY REMOTEURL" % entry_id)
        self.assertEqual([c[0] for c in contents], ["cid:content0.pdf", "cid:content1.pdf"])
        for (_, path), expected in zip(contents, [b"%PDF-1.4 new", b"%PDF-1.4 b"]):
            with open(path, "rb") as f:
                self.assertEqual(f.read(), expected)
        self.wait_handed_on(entry_id, 2)


if __name__ == "__main__":
    e2e.HOST_PROGRAM, e2e.WORK_DIR = sys.argv[1], sys.argv[2]
    os.makedirs(e2e.WORK_DIR, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
