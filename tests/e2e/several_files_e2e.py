"""Entries of several files: files from MIME parts, HTTP, FTP, SOAP and local
URLs in one ticket, and one file among three failing on the printer while the
others print. Each entry ends once, in the state the printer's events say, with the
amounts of every file it printed. One jdfsvc and one job-server double in
scripted mode (each case plays the printer's events itself) serve every case.

Usage: several_files_e2e.py BUILD_BIN WORK_BASE"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

import harness
import peers
from harness import jdf

GROUP = harness.Group("severalfiles")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

COMPLETED, ABORTED = 7, 8
POINTS_PER_INCH = 72.0
# Long enough that a stop waiting for a stalled fetch shows on a loaded
# machine.
FETCH_TIMEOUT_SECONDS = 60


def pdf(text):
    return b"%PDF-1.4 " + text.encode() + b"\n%%EOF\n"


def soap_url(http_url):
    """The SOAP URL of the same server and path: the connector's SOAP client
    asks for the path by HTTP."""
    return "soap" + http_url[len("http"):]


def job_of_urls(job_id, urls, preview_url=None):
    """printable_job(job_id) whose run list names the URLs, one run each,
    and with a preview URL a Preview resource."""
    names = ["file%d.pdf" % number for number in range(len(urls))]
    job = harness.printable_job(job_id, names)
    for name, url in zip(names, urls):
        job = job.replace(("cid:" + name).encode(), url.encode())
    if preview_url:
        job = job.replace(b"<ResourcePool>", ('<ResourcePool><Preview ID="pv" Class="Parameter" Status="Available"'
                                              ' URL="%s"/>' % preview_url).encode())
    return job


class MisbehavingContent:
    """A loopback HTTP peer whose answers go wrong as its path says:
    /reset.pdf closes at once, /short.pdf announces 1000 bytes, sends a few
    and closes, /stalled.pdf announces 1000 bytes, sends a few and then
    nothing until it is stopped."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.connections = []
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.listener.getsockname()[1], name)

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            request = connection.recv(65536)
            self.connections.append(connection)
            if b"/reset.pdf" in request:
                connection.close()
                continue
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: 1000\r\n\r\n"
                               + pdf("part")[:12])
            if b"/short.pdf" in request:
                connection.close()

    def stop(self):
        self.listener.close()
        for connection in self.connections:
            connection.close()
        self.thread.join(timeout=5)


class MisbehavingFtp:
    """The tests' loopback FTP server (tests/support/ftp_server.py) serving
    one file from a folder of its own and misbehaving as fault says, e.g.
    "cut-file" (half the file, then 426) or "stalled-in-file" (half the
    file, then nothing)."""

    SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "ftp_server.py")

    def __init__(self, fault, name, content):
        self.folder = tempfile.mkdtemp(prefix="e2e-ftp-", dir=harness.WORK_BASE)
        with open(os.path.join(self.folder, name), "wb") as served:
            served.write(content)
        self.process = subprocess.Popen(["/usr/bin/python3", self.SCRIPT, self.folder, fault],
                                        stdout=subprocess.PIPE)
        self.port = int(self.process.stdout.readline())

    def url(self, name):
        return "ftp://alice:secret@127.0.0.1:%d/%s" % (self.port, name)

    def stalled(self):
        """Whether the server began to hang."""
        return os.path.exists(os.path.join(self.folder, ".stalled"))

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()
        harness.remove_own_folder(self.folder)


class SeveralFilesTestCase(harness.ConnectorTestCase):
    group = GROUP

    @classmethod
    def setUpClass(cls):
        cls.returns = GROUP.recorder()
        cls.subscriber = GROUP.recorder()

    def submit(self, job_id, urls, parts=(), preview_url=None):
        """Submits the job of the URLs (and preview) with the parts,
        subscribes to its signals; the queue entry id."""
        body, content_type = harness.mime_package(
            harness.jmf_document(harness.submit_queue_entry(return_jmf=self.returns.url("/return"))),
            job_of_urls(job_id, urls, preview_url), list(parts))
        response = self.connector.response(body, content_type)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        answer = self.connector.response(harness.jmf_document(harness.status_subscription(
            "Q-" + job_id, self.subscriber.url("/" + job_id), 'JobID="%s"' % job_id)))
        self.assertEqual(answer.get("ReturnCode"), "0")
        return harness.queue_entry_id(response)

    def imports_named(self, job_id):
        """The double's imports of job_id so far."""
        return [r for r in self.double.imports() if ("JobName", harness.job_name(job_id)) in r.properties]

    def imports_of(self, job_id, count):
        """The double's imports of job_id, once count arrived."""
        return self.wait_until(lambda: len(self.imports_named(job_id)) >= count and self.imports_named(job_id), 20,
                               "%d imports of %s" % (count, job_id))

    @staticmethod
    def imported_files(records):
        """The bytes of each imported file."""
        files = []
        for record in records:
            with open(dict(record.properties)["PathToRTL"], "rb") as f:
                files.append(f.read())
        return files

    def complete_imports(self, records):
        for record in records:
            self.double.emit("ImportStateChanged", stage=12, status=1, transactionId=record.id, jobId=record.id)

    def phase_elements(self, job_id):
        return [harness.parse_xml(r.body).find(".//" + jdf("JobPhase")) for r in self.subscriber.received("/" + job_id)]

    def phases(self, job_id):
        return [phase.get("Status") for phase in self.phase_elements(job_id)]

    def percentages(self, job_id):
        """The PercentCompleted of the job's signals that carry one."""
        return [int(phase.get("PercentCompleted")) for phase in self.phase_elements(job_id)
                if phase.get("PercentCompleted") is not None]

    def assert_ends_once(self, job_id, entry, state, status, status_message):
        """The entry's row, last signal and one return say it ended in state;
        the returned JDF root."""
        self.ticket_reaches(entry, timeout=30, STATE=state, STATUS=status, STATUSMSG=status_message,
                            JDFSENDSTATUS=0)
        final = "Completed" if state == COMPLETED else "Aborted"
        self.wait_until(lambda: self.phases(job_id)[-1:] == [final], 20, "the %s signal of %s" % (final, job_id))
        document = peers.assert_returned_once(self, self.returns, job_id, state == COMPLETED)
        phases = self.phases(job_id)
        self.assertEqual(phases.count(final), 1, phases)
        self.assertNotIn("Completed" if state == ABORTED else "Aborted", phases)
        return document

    def assert_printed(self, document, files):
        """The returned JDF's media, ink and component audits hold files
        printed files of one copy each."""
        lengths = [float(amount.get(harness.zql("Length")))
                   for link in document.iter(jdf("MediaLink")) for amount in link.iter(jdf("PartAmount"))
                   if amount.find(jdf("Part")).get("Condition") == "Good"]
        self.assertEqual(lengths, [files * harness.JobServerDouble.IMAGE_MEDIA_LENGTH * POINTS_PER_INCH])
        component = [amount.get("ActualAmount") for amount in document.find(".//" + jdf("ComponentLink")).iter(
            jdf("PartAmount")) if amount.find(jdf("Part")).get("Condition") == "Good"]
        self.assertEqual(component, [str(files)])
        self.assertTrue(any(True for link in document.iter(jdf("InkLink")) for _ in link.iter(jdf("PartAmount"))),
                        "an ink audit")


class MixedSources(SeveralFilesTestCase):
    def test_a_part_an_http_and_a_local_file_are_each_printed_and_the_fetched_ones_removed(self):
        content = peers.GatedContent({"two.pdf": pdf("two")})
        content.release_all()
        self.addCleanup(content.stop)
        # Below the download folder, one of the local source roots.
        source = os.path.join(self.connector.folder, "download", "sources")
        os.makedirs(source, exist_ok=True)
        with open(os.path.join(source, "three.pdf"), "wb") as f:
            f.write(pdf("three"))
        entry = self.submit("SF-MIXED", ["cid:one.pdf", content.url("two.pdf"), "file://%s/three.pdf" % source],
                            [("one.pdf", pdf("one"))])
        records = self.imports_of("SF-MIXED", 3)
        self.assertEqual(self.imported_files(records), [pdf("one"), pdf("two"), pdf("three")])
        self.complete_imports(records)
        for record in records:
            self.double.print_job(record.id, harness.job_name("SF-MIXED"), copies=1)
        document = self.assert_ends_once("SF-MIXED", entry, COMPLETED, 11, "Printed")
        self.assert_printed(document, 3)
        # The fetched files went with the last import; the part stays with its row.
        rows = self.database.rows("SELECT REMOTEURL, CACFILEPATH FROM CONTENT WHERE QENTRYID = '%s'" % entry)
        self.assertEqual([os.path.exists(row["CACFILEPATH"]) for row in rows], [True, False, False], rows)
        self.assertFalse(os.path.exists(os.path.join(self.connector.folder, "download", entry)))

    def test_a_file_named_by_two_runs_is_printed_twice_whatever_its_source(self):
        content = peers.GatedContent({"two.pdf": pdf("two")})
        content.release_all()
        self.addCleanup(content.stop)
        entry = self.submit("SF-TWICE", ["cid:one.pdf", content.url("two.pdf"), "cid:one.pdf", content.url("two.pdf")],
                            [("one.pdf", pdf("one"))])
        records = self.imports_of("SF-TWICE", 4)
        self.assertEqual(sorted(self.imported_files(records)), [pdf("one"), pdf("one"), pdf("two"), pdf("two")])
        self.assertEqual(content.fetched("two.pdf"), 1)
        self.complete_imports(records)
        for record in records:
            self.double.print_job(record.id, harness.job_name("SF-TWICE"), copies=1)
        self.assert_printed(self.assert_ends_once("SF-TWICE", entry, COMPLETED, 11, "Printed"), 4)

    def test_a_ticket_preview_never_stands_in_for_several_files(self):
        # The printer takes a preview as one job whose file arrives later:
        # with a second file it would lose one, or get a path to a file
        # never fetched.
        source = os.path.join(self.connector.folder, "download", "sources")
        os.makedirs(source, exist_ok=True)
        for name, body in (("two.pdf", pdf("two")), ("three.pdf", pdf("three")), ("preview.png", b"PNG")):
            with open(os.path.join(source, name), "wb") as f:
                f.write(body)
        for job_id, urls, parts, printed in (
                ("SF-PREVIEW-MIXED", ["cid:one.pdf", "file://%s/two.pdf" % source], [("one.pdf", pdf("one"))],
                 [pdf("one"), pdf("two")]),
                ("SF-PREVIEW-FETCHED", ["file://%s/two.pdf" % source, "file://%s/three.pdf" % source], [],
                 [pdf("two"), pdf("three")])):
            with self.subTest(job_id):
                entry = self.submit(job_id, urls, parts, "file://%s/preview.png" % source)
                records = self.imports_of(job_id, 2)
                self.assertEqual([dict(r.properties).get("EnableFastImport") for r in records], ["false", "false"])
                self.assertEqual(self.imported_files(records), printed)
                self.complete_imports(records)
                for record in records:
                    self.double.print_job(record.id, harness.job_name(job_id), copies=1)
                self.assert_printed(self.assert_ends_once(job_id, entry, COMPLETED, 11, "Printed"), 2)

    def test_files_go_to_the_printer_in_the_order_of_the_run_list(self):
        content = peers.GatedContent({"fetched.pdf": pdf("fetched")})
        content.release_all()
        self.addCleanup(content.stop)
        entry = self.submit("SF-ORDER", ["cid:c.pdf", content.url("fetched.pdf"), "cid:a.pdf", "cid:b.pdf"],
                            [("a.pdf", pdf("a")), ("b.pdf", pdf("b")), ("c.pdf", pdf("c"))])
        self.ticket_reaches(entry, timeout=30, STATE=1)
        self.assertEqual(self.imported_files(self.imports_named("SF-ORDER")),
                         [pdf("c"), pdf("fetched"), pdf("a"), pdf("b")])


class FetchFailing(SeveralFilesTestCase):
    def test_a_file_that_cannot_be_fetched_after_others_were_ends_the_entry_unprinted(self):
        content = peers.GatedContent({"gone.pdf": None})
        content.release_all()
        self.addCleanup(content.stop)
        bad = MisbehavingContent()
        self.addCleanup(bad.stop)
        cut_ftp = MisbehavingFtp("cut-file", "three.pdf", pdf("three"))
        self.addCleanup(cut_ftp.stop)
        stalled_ftp = MisbehavingFtp("stalled-in-file", "three.pdf", pdf("three"))
        self.addCleanup(stalled_ftp.stop)
        # A stalled body is given up after the socket's time-out; a file cut
        # short is never printed as a whole.
        for job_id, url in (("SF-404", content.url("gone.pdf")), ("SF-RESET", bad.url("reset.pdf")),
                            ("SF-SHORT", bad.url("short.pdf")), ("SF-STALLED", bad.url("stalled.pdf")),
                            ("SF-SOAP-404", soap_url(content.url("gone.pdf"))),
                            ("SF-SOAP-SHORT", soap_url(bad.url("short.pdf"))),
                            ("SF-FTP-CUT", cut_ftp.url("three.pdf")),
                            ("SF-FTP-STALLED", stalled_ftp.url("three.pdf"))):
            with self.subTest(job_id):
                # The entry's second file waits until the test subscribed to
                # its signals, so that the Aborted signal cannot go out first.
                gate = peers.GatedContent({"two.pdf": pdf("two")})
                self.addCleanup(gate.stop)
                entry = self.submit(job_id, ["cid:one.pdf", gate.url("two.pdf"), url], [("one.pdf", pdf("one"))])
                gate.release_all()
                self.ticket_reaches(entry, timeout=40, STATE=ABORTED, STATUSMSG="Preflighting Failed")
                self.wait_until(lambda: self.phases(job_id)[-1:] == ["Aborted"], 20, "the Aborted signal")
                peers.assert_returned_once(self, self.returns, job_id, False)
                self.assertEqual(self.imports_named(job_id), [])


class StopDuringFetch(harness.OwnGroupTestCase):
    """jdfsvc stopped while a file stalls in the middle of its FTP transfer,
    or while a SOAP server holds its answer: a group of its own, whose
    socket time-out the stop must not wait for."""
    group = harness.Group("severalfiles-fetch-stop", settings={"Socket/Timeout": FETCH_TIMEOUT_SECONDS})

    def stop_leaves_waiting(self, job_id, url, stalled, what):
        body, content_type = harness.mime_package(harness.jmf_document(harness.submit_queue_entry()),
                                                  peers.job_fetching(job_id, url))
        response = self.connector.response(body, content_type)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        entry = harness.queue_entry_id(response)
        self.wait_until(stalled, 20, what)

        # The next case finds the connector running.
        self.addCleanup(self.connector.start)
        stopping = time.monotonic()
        self.assertEqual(self.connector.stop(), 0)
        self.assertLess(time.monotonic() - stopping, FETCH_TIMEOUT_SECONDS / 2, "the stop waited for the fetch")
        row = self.database.ticket(entry)
        self.assertEqual((row["STATE"], row["STATUSMSG"]), ("2", "Waiting"))
        self.assertIsNone(self.double.import_of(harness.job_name(job_id)))

    def test_a_stop_ends_a_fetch_stalled_in_an_ftp_file_at_once_and_leaves_the_entry_waiting(self):
        ftp = MisbehavingFtp("stalled-in-file", "stalled.pdf", pdf("stalled"))
        self.addCleanup(ftp.stop)
        self.stop_leaves_waiting("SF-FTP-STOP", ftp.url("stalled.pdf"), ftp.stalled, "the FTP file to stall")

    def test_a_stop_ends_a_soap_fetch_waiting_for_its_answer_at_once_and_leaves_the_entry_waiting(self):
        content = peers.GatedContent({"held.pdf": pdf("held")})
        self.addCleanup(content.stop)
        self.stop_leaves_waiting("SF-SOAP-STOP", soap_url(content.url("held.pdf")),
                                 lambda: content.fetched("held.pdf"), "the SOAP request")


class OneFileFailing(SeveralFilesTestCase):
    def print_by_hand(self, printer_job, name):
        self.double.print_job(printer_job, name, copies=1)

    def fail_by_print_error(self, printer_job, name):
        self.double.emit("TicketStateChanged", status=3, ticketId=printer_job, jobId=printer_job)
        self.double.emit("TicketStateChanged", status=6, ticketId=printer_job, jobId=printer_job)

    def delete_on_the_printer(self, printer_job, name):
        self.double.emit("TicketStateChanged", status=3, ticketId=printer_job, jobId=printer_job)
        self.double.emit("DataChanged", id=printer_job, category=0, changeType=2)

    def test_the_entry_ends_aborted_once_with_what_the_other_files_printed(self):
        for job_id, fail, status, status_message in (("SF-PRINT-ERROR", self.fail_by_print_error, 4, "Print Error"),
                                                     ("SF-DELETED", self.delete_on_the_printer, 4, "Deleted")):
            with self.subTest(status_message):
                names = ("a.pdf", "b.pdf", "c.pdf")
                entry = self.submit(job_id, ["cid:" + name for name in names], [(name, pdf(name)) for name in names])
                records = self.imports_of(job_id, 3)
                self.complete_imports(records)
                first, second, third = [record.id for record in records]
                name = harness.job_name(job_id)
                self.print_by_hand(first, name)
                fail(second, name)
                self.print_by_hand(third, name)
                document = self.assert_ends_once(job_id, entry, ABORTED, status, status_message)
                self.assert_printed(document, 2)



class RestartBetweenFiles(SeveralFilesTestCase):
    def restart_job_server(self, printer_jobs):
        self.double.stop()
        self.double.start()
        # Later cases get ids the earlier ones never had.
        self.double.control("import-ids", max(printer_jobs) + 1)

    def restart_connector(self, printer_jobs):
        self.assertEqual(self.connector.stop(), 0)
        self.connector.start()

    def test_a_restart_between_files_leaves_the_progress_where_it_was(self):
        for job_id, restart in (("SF-SERVER-BACK", self.restart_job_server),
                                ("SF-CONNECTOR-BACK", self.restart_connector)):
            with self.subTest(job_id):
                names = ("a.pdf", "b.pdf", "c.pdf")
                entry = self.submit(job_id, ["cid:" + name for name in names], [(name, pdf(name)) for name in names])
                records = self.imports_of(job_id, 3)
                self.complete_imports(records)
                name = harness.job_name(job_id)
                self.double.print_job(records[0].id, name, copies=1)
                self.wait_until(lambda: 33 in self.percentages(job_id), 20, "the first file's end")

                logins = self.logins()
                restart([record.id for record in records])
                self.wait_until(lambda: self.logins() > logins, 30, "the connector's login to the printer")
                for record in records[1:]:
                    self.double.print_job(record.id, name, copies=1)
                self.assert_printed(self.assert_ends_once(job_id, entry, COMPLETED, 11, "Printed"), 3)
                percentages = self.percentages(job_id)
                self.assertEqual(percentages, sorted(percentages), "progress never goes back")

    def logins(self):
        return self.connector.log_text().count("Login to sever successful")

if __name__ == "__main__":
    sys.exit(harness.run_tests())
