"""End-to-end job submissions through jmftesthost: SubmitQueueEntry naming
its JDF by URL (served by loopback HTTP and FTP servers, the SOAP client's
HTTP path, a file URL and a plain path) and as MIME packages, checked in the
answers, the private MariaDB and the host's folders.

Usage: submit_e2e.py HOST_PROGRAM FTP_SERVER_SCRIPT WORK_DIR"""
import concurrent.futures
import email.policy
import functools
import http.client
import http.server
import os
import re
import subprocess
import sys
import threading
import time
import unittest

import jmfserver_e2e as e2e

FTP_SERVER_SCRIPT = None
JDF_NAMESPACE = "http://www.CIP4.org/JDFSchema_1_1"


def job_text(job_id, device=None):
    """A DigitalPrinting JDF; with device, a DeviceLink to that device."""
    resources = ""
    links = ""
    if device:
        resources = ('<Device ID="dev" Class="Implementation" Status="Available" DeviceID="%s"/>' % device)
        links = '<ResourceLinkPool><DeviceLink rRef="dev" Usage="Input"/></ResourceLinkPool>'
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<JDF xmlns="%s" ID="n0001" JobID="%s" JobPartID="1" Status="Waiting" Type="DigitalPrinting" '
            'Version="1.3"><ResourcePool>%s</ResourcePool>%s</JDF>\n' % (JDF_NAMESPACE, job_id, resources, links))


def submit_command(url, hold=None, return_jmf=None, max_entries=None):
    params = 'URL="%s"' % url
    if hold is not None:
        params += ' Hold="%s"' % ("true" if hold else "false")
    if return_jmf:
        params += ' ReturnJMF="%s"' % return_jmf
    queue_filter = '<QueueFilter MaxEntries="%d"/>' % max_entries if max_entries is not None else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<JMF xmlns="%s" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" SenderID="E2E Client" '
            'TimeStamp="2026-12-14T09:15:00+01:00" Version="1.3" xsi:type="JMFRootMessage">'
            '<Command ID="C_URL_1" Type="SubmitQueueEntry" xsi:type="CommandSubmitQueueEntry">'
            '<QueueSubmissionParams %s/>%s</Command></JMF>\n' % (JDF_NAMESPACE, params, queue_filter)).encode()


def attribute(text, name):
    found = re.search(r'\b%s="([^"]*)"' % name, text)
    return found.group(1) if found else None


def unique_job(name):
    return "E2E-%s-%d-%d" % (name, os.getpid(), time.time_ns())


class QuietFileHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class QuietFileServer(http.server.ThreadingHTTPServer):
    """Serves a folder; a client closing early (after a failed download) is not an error here."""

    def handle_error(self, request, client_address):
        pass


class SubmissionEndToEnd(unittest.TestCase):
    host = None
    served = None

    @classmethod
    def setUpClass(cls):
        e2e.database_sql("DELETE FROM DEVICE WHERE DEVICEID IN ('%s', 'TicketPrinter'); "
                         "INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX) VALUES ('%s', 1, 0);"
                         % (e2e.DEVICE, e2e.DEVICE))
        cls.served = os.path.join(e2e.WORK_DIR, "served")
        os.makedirs(os.path.join(cls.served, "jobs"), exist_ok=True)
        cls.http = QuietFileServer(
            ("127.0.0.1", 0), functools.partial(QuietFileHandler, directory=cls.served))
        threading.Thread(target=cls.http.serve_forever, daemon=True).start()
        cls.ftp = subprocess.Popen(["/usr/bin/python3", FTP_SERVER_SCRIPT, cls.served], stdout=subprocess.PIPE,
                                   text=True)
        cls.ftp_port = int(cls.ftp.stdout.readline())
        # Local sources are read from the served folder only.
        cls.host = e2e.Host("submit-host",
                            extra_settings={"Content": [("LocalSourceRoots", "string", cls.served)]})
        if not cls.host.listening():
            raise RuntimeError("host did not start: %r\n%s" % (cls.host.first_line, cls.host.log_text()))
        cls.jdf_folder = os.path.join(cls.host.folder, "download", "JDF")

    @classmethod
    def tearDownClass(cls):
        code = cls.host.stop()
        cls.http.shutdown()
        cls.http.server_close()
        cls.ftp.kill()
        cls.ftp.wait()
        cls.ftp.stdout.close()
        assert code == 0, "host ended with %d" % code

    def serve(self, name, text, folder="jobs"):
        """Puts a file where both loopback servers serve it; returns its URL path."""
        with open(os.path.join(self.served, folder, name), "w") as f:
            f.write(text)
        return "/%s/%s" % (folder, name) if folder else "/" + name

    def submit(self, body, device=e2e.DEVICE, content_type=e2e.JMF_TYPE):
        connection = http.client.HTTPConnection("127.0.0.1", self.host.port, timeout=60)
        connection.request("POST", "/jc/" + device, body=body, headers={"Content-Type": content_type})
        response = connection.getresponse()
        answer = response.read().decode("utf-8")
        connection.close()
        self.assertEqual(response.status, 200, answer)
        return answer

    def tickets(self, job_id):
        return e2e.database_rows("SELECT QENTRYID, HOLDDEVID, STATE, STATUS, STATUSMSG, JMFRETURL, SENDERID, "
                                 "SUBTIME > NOW() - INTERVAL 1 HOUR FROM JDFTICKET WHERE JOBID='%s'" % job_id)

    def assert_no_request_folder_left(self):
        self.assertEqual([name for name in os.listdir(self.jdf_folder) if name.startswith(".request-")], [])

    def assert_handed_to_controller(self, entry_id):
        expected = "SubmitTicket " + entry_id
        self.host.wait_for_line(expected)
        self.assertIn(expected, self.host.lines)

    def assert_accepted(self, answer, job_id, device=e2e.DEVICE, status="Waiting"):
        """Checks the answer, the stored row and the controller call; returns the row."""
        self.assertEqual(attribute(answer, "ReturnCode"), "0", answer)
        self.assertEqual(attribute(answer, "SenderID"), "DOR Urezizezo")
        entry_id = attribute(answer, "QueueEntryID")
        self.assertTrue(entry_id, answer)
        self.assertEqual(attribute(answer, "JobID"), job_id)
        self.assertEqual(attribute(answer, "Status"), status)
        self.assertTrue(attribute(answer, "SubmissionTime"), answer)
        rows = self.tickets(job_id)
        self.assertEqual(len(rows), 1, rows)
        self.assertEqual(rows[0][0], entry_id)
        self.assertEqual(rows[0][1], device)
        self.assertEqual(rows[0][6], "E2E Client")
        self.assertEqual(rows[0][7], "1", "SUBTIME is not the real submission time")
        self.assert_handed_to_controller(entry_id)
        return rows[0]

    def test_jdf_by_url_of_every_scheme_is_downloaded_stored_and_handed_on(self):
        http_base = "http://127.0.0.1:%d" % self.http.server_address[1]
        ftp_base = "ftp://127.0.0.1:%d" % self.ftp_port
        cases = [
            ("http", lambda path: http_base + path),
            ("ftp-anonymous", lambda path: ftp_base + path),
            ("ftp-account", lambda path: "ftp://alice:secret@127.0.0.1:%d%s" % (self.ftp_port, path)),
            ("ftp-default-password", lambda path: "ftp://bob@127.0.0.1:%d%s" % (self.ftp_port, path)),
            ("soap", lambda path: "soap://127.0.0.1:%d%s" % (self.http.server_address[1], path)),
            ("file-url", lambda path: "file://" + self.served + path),
            ("file-url-one-slash", lambda path: "file:" + self.served + path),
            ("file-url-localhost", lambda path: "file://localhost" + self.served + path),
            ("plain-path", lambda path: self.served + path),
        ]
        for name, url_of in cases:
            with self.subTest(name):
                job_id = unique_job(name)
                file_name = "%s.jdf" % job_id
                url = url_of(self.serve(file_name, job_text(job_id)))
                answer = self.submit(submit_command(url))
                self.assert_accepted(answer, job_id)
                with open(os.path.join(self.jdf_folder, file_name)) as f:
                    self.assertIn('JobID="%s"' % job_id, f.read())
        log = self.host.log_text()
        for secret in ("secret", "tolvexirb"):
            self.assertNotIn(secret, log)

    def test_hold_queue_filter_and_device_from_the_ticket(self):
        base = "http://127.0.0.1:%d" % self.http.server_address[1]
        held_job = unique_job("held")
        answer = self.submit(submit_command(base + self.serve(held_job + ".jdf", job_text(held_job)), hold=True,
                                            return_jmf="http://user:pw@127.0.0.1:9/return"))
        row = self.assert_accepted(answer, held_job, status="Held")
        self.assertEqual(row[2:5], ["3", "10", "Held"])
        self.assertEqual(row[5], "http://127.0.0.1:9/return")
        self.assertNotIn("<Queue ", answer)

        waiting_job = unique_job("listed")
        answer = self.submit(submit_command(base + self.serve(waiting_job + ".jdf", job_text(waiting_job)),
                                            hold=False, max_entries=2))
        row = self.assert_accepted(answer, waiting_job)
        self.assertEqual(row[2:5], ["2", "1", "Waiting"])
        queue = answer.split("<Queue ", 1)[1]
        self.assertEqual(attribute(queue, "DeviceID"), e2e.DEVICE)
        self.assertLessEqual(queue.count("<QueueEntry "), 2)
        self.assertGreaterEqual(queue.count("<QueueEntry "), 1)

        ticket_job = unique_job("device")
        url = base + self.serve(ticket_job + ".jdf", job_text(ticket_job, device="TicketPrinter"))
        answer = self.submit(submit_command(url), device="")
        self.assert_accepted(answer, ticket_job, device="TicketPrinter")

    def test_duplicate_submission_is_answered_with_the_stored_entry_and_stored_once(self):
        job_id = unique_job("twice")
        url = "http://127.0.0.1:%d%s" % (self.http.server_address[1], self.serve(job_id + ".jdf", job_text(job_id)))
        first = self.submit(submit_command(url))
        self.assert_accepted(first, job_id)
        again = self.submit(submit_command(url))
        self.assertEqual(attribute(again, "ReturnCode"), "0", again)
        self.assertEqual(attribute(again, "QueueEntryID"), attribute(first, "QueueEntryID"), again)
        self.assertEqual(attribute(again, "Status"), "Waiting", again)
        self.assertEqual(len(self.tickets(job_id)), 1)

    def test_simultaneous_submissions_of_one_job_store_it_once(self):
        job_id = unique_job("race")
        url = "http://127.0.0.1:%d%s" % (self.http.server_address[1], self.serve(job_id + ".jdf", job_text(job_id)))
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            answers = list(pool.map(lambda _: self.submit(submit_command(url)), range(8)))
        self.assertEqual([attribute(answer, "ReturnCode") for answer in answers], ["0"] * 8)
        rows = self.tickets(job_id)
        self.assertEqual(len(rows), 1)
        # Each is answered with the one stored entry.
        self.assertEqual({attribute(answer, "QueueEntryID") for answer in answers}, {rows[0][0]}, answers)

    def test_simultaneous_jobs_downloaded_under_one_name_keep_their_own_jdf(self):
        jobs = [unique_job("same-name-%d" % number) for number in range(12)]
        urls = []
        for number, job_id in enumerate(jobs):
            folder = os.path.join(self.served, "jobs", "front%d" % number)
            os.makedirs(folder, exist_ok=True)
            urls.append("http://127.0.0.1:%d%s" % (self.http.server_address[1],
                                                   self.serve("ticket.jdf", job_text(job_id), "jobs/front%d" % number)))
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(urls)) as pool:
            answers = list(pool.map(lambda url: self.submit(submit_command(url)), urls))
        for job_id, answer in zip(jobs, answers):
            self.assertEqual(attribute(answer, "JobID"), job_id, answer)
            stored = e2e.database_rows("SELECT JOBID, JDF LIKE '%%JobID=\"%s\"%%' FROM JDFTICKET "
                                       "WHERE QENTRYID='%s'" % (job_id, attribute(answer, "QueueEntryID")))
            self.assertEqual(stored, [[job_id, "1"]])
        self.assert_no_request_folder_left()

    def test_refusals_answer_their_code_and_key_and_store_nothing(self):
        http_base = "http://127.0.0.1:%d" % self.http.server_address[1]
        unreadable = self.serve("unreadable.jdf", "<JDF this is not XML")
        cases = [
            ("https is not read as a local path", "https://127.0.0.1:1/jobs/x.jdf", True),
            ("unknown scheme", "gopher://127.0.0.1/jobs/x.jdf", False),
            ("missing over http", http_base + "/jobs/missing.jdf", True),
            ("missing over ftp with an account", "ftp://alice:secret@127.0.0.1:%d/jobs/missing.jdf" % self.ftp_port,
             True),
            ("missing local file", os.path.join(self.served, "jobs", "missing.jdf"), True),
            ("unparsable JDF", http_base + unreadable, True),
        ]
        for name, url, names_download in cases:
            with self.subTest(name):
                before = e2e.database_rows("SELECT COUNT(*) FROM JDFTICKET")
                calls = sum(1 for line in self.host.lines if line.startswith("SubmitTicket"))
                answer = self.submit(submit_command(url))
                self.assertEqual(attribute(answer, "ReturnCode"), "6", answer)
                self.assertIn('Class="Error"', answer)
                self.assertIn("IDS_REJ_SUBMIT_QUERY_CMD", answer)
                if names_download:
                    self.assertIn("IDS_FAIL_DNLOD_JDF_FILE_FRM", answer)
                self.assertNotIn("QueueEntryID", answer)
                self.assertNotIn("secret", answer)
                self.assertEqual(e2e.database_rows("SELECT COUNT(*) FROM JDFTICKET"), before)
                self.assertEqual(sum(1 for line in self.host.lines if line.startswith("SubmitTicket")), calls)
        self.assert_no_request_folder_left()

    def test_hostile_names_stay_inside_the_download_folder(self):
        job_id = unique_job("hostile")
        self.serve("escape.jdf", job_text(job_id), folder="")
        # The server resolves the ".." segments; the downloader's name has them decoded.
        url = "http://127.0.0.1:%d/jobs/..%%2F..%%2F..%%2Fescape.jdf" % self.http.server_address[1]
        self.assert_accepted(self.submit(submit_command(url)), job_id)
        self.assertTrue(os.path.isfile(os.path.join(self.jdf_folder, "escape.jdf")))
        for outside in (self.host.folder, os.path.join(self.host.folder, "download"), e2e.WORK_DIR):
            self.assertFalse(os.path.exists(os.path.join(outside, "escape.jdf")), outside)

    def test_mime_package_stores_its_content_rows_and_files(self):
        job_id = unique_job("mime")
        package = e2e.mime_package(job_id, [b"%PDF-1.4 first", b"%PDF-1.4 second"])
        body = package.as_bytes(policy=email.policy.HTTP).partition(b"\r\n\r\n")[2]
        row = self.assert_accepted(self.submit(body, content_type=package["Content-Type"]), job_id)
        contents = e2e.database_rows("SELECT REMOTEURL, CACFILEPATH, CACHESTAT FROM CONTENT WHERE QENTRYID='%s' "
                                     "ORDER BY CONTENTID" % row[0])
        self.assertEqual([c[0] for c in contents], ["cid:content0.pdf", "cid:content1.pdf"])
        for (_, path, state), body in zip(contents, [b"%PDF-1.4 first", b"%PDF-1.4 second"]):
            self.assertEqual(state, "1")
            with open(path, "rb") as f:
                self.assertEqual(f.read(), body)


if __name__ == "__main__":
    e2e.HOST_PROGRAM, FTP_SERVER_SCRIPT, e2e.WORK_DIR = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(e2e.WORK_DIR, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
