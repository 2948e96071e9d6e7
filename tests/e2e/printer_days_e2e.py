"""The printer's bad days, as the job-server double plays them: a failed
import, a print error, a canceled job, a paused and resumed one, a job
deleted on the printer, an entry of three files finishing out of order or
with its second file refused, events racing the import, a restart while a
job prints, a crash of the connector or of the job server while a job of two
files is imported and commands the printer cannot carry out. Each entry ends in
the state, the signals and the return the printer's events say, once. One
jdfsvc and one simulated printer serve every case.

Usage: printer_days_e2e.py BUILD_BIN WORK_BASE"""
import os
import sys
import time

import harness
import peers
from harness import jdf

# A call the double holds is answered long after the connector is killed
# in it.
GROUP = harness.Group("printerdays", auto_print=True, settings={"Corba/CallTimeoutMs": 60000})
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n% the printer's bad days\n%%EOF\n"
RUNNING, WAITING, COMPLETED, ABORTED = 1, 2, 7, 8
POINTS_PER_INCH = 72.0
# What the simulated printer prints per file: one copy of 20 inches.
FILE_MEDIA_LENGTH = 20.0


class PrinterDaysTestCase(harness.ConnectorTestCase):
    group = GROUP

    @classmethod
    def setUpClass(cls):
        cls.returns = GROUP.recorder()
        cls.subscriber = GROUP.recorder()

    def play(self, job_id, *scenario):
        """How the simulated printer plays job_id's imports."""
        self.double.control("scenario", "match", harness.job_name(job_id), *scenario)

    def wait_for_log(self, text):
        self.wait_until(lambda: text in self.connector.log_text(), 20, "the log line %r" % text)

    def command(self, text):
        return self.connector.response(harness.jmf_document(text))

    def submit_watched(self, job_id, files=("page.pdf",), jdf_bytes=None):
        """Submits printable_job(job_id) held, subscribes to its job signals
        and resumes it, so that every signal of its printing is seen; the
        queue entry id."""
        jdf_bytes = jdf_bytes or harness.printable_job(job_id, list(files))
        contents = [(name, PDF) for name in files if ("cid:" + name).encode() in jdf_bytes]
        response = self.connector.submit(jdf_bytes, contents, hold=True, return_jmf=self.returns.url("/return"))
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        queue_entry_id = harness.queue_entry_id(response)
        self.wait_for_log("queue entry %s is held, its submission waits for a resume" % queue_entry_id)
        answer = self.command(harness.status_subscription("Q-" + job_id, self.subscriber.url("/" + job_id),
                                                          'JobID="%s"' % job_id))
        self.assertEqual(answer.get("ReturnCode"), "0")
        answer = self.command(peers.queue_entry_command("ResumeQueueEntry", queue_entry_id))
        self.assertEqual(answer.get("ReturnCode"), "0")
        return queue_entry_id

    def phases(self, job_id):
        """The Status of the JobPhase of each job signal, in arrival order."""
        statuses = []
        for request in self.subscriber.received("/" + job_id):
            phase = harness.parse_xml(request.body).find(".//" + jdf("JobPhase"))
            statuses.append(phase.get("Status"))
        return statuses

    def returns_of(self, job_id):
        """(ReturnQueueEntryParams, JDF root) of each return package of job_id."""
        found = []
        for request in self.returns.received("/return"):
            jmf_part, jdf_part = harness.parse_mime(request.body, request.headers["content-type"])
            document = harness.parse_xml(jdf_part.get_payload(decode=True))
            if document.get("JobID") == job_id:
                params = harness.parse_xml(jmf_part.get_payload(decode=True)).find(".//" + jdf("ReturnQueueEntryParams"))
                found.append((params, document))
        return found

    def assert_ends(self, job_id, queue_entry_id, state, status, status_message=None):
        """The entry ends in state with the printer's status, its last
        signal and its one return say so; the returned JDF root."""
        row = self.ticket_reaches(queue_entry_id, timeout=30, STATE=state, STATUS=status)
        if status_message is not None:
            self.assertEqual(row["STATUSMSG"], status_message)
        self.ticket_reaches(queue_entry_id, timeout=30, JDFSENDSTATUS=0)
        return self.assert_told_once(job_id, queue_entry_id, state)

    def assert_told_once(self, job_id, queue_entry_id, state):
        """The entry's last signal and its one return say it ended in state;
        the returned JDF root."""
        final = "Completed" if state == COMPLETED else "Aborted"
        phases = self.wait_until(lambda: self.phases(job_id) if final in self.phases(job_id) else None, 20,
                                 "the %s signal of %s" % (final, job_id))
        self.assertEqual(phases.count(final), 1, phases)
        self.assertEqual(phases[-1], final, phases)
        self.assertNotIn("Unknown", phases)
        returned = self.returns_of(job_id)
        self.assertEqual(len(returned), 1, "returned once")
        params, document = returned[0]
        self.assertEqual(params.get("QueueEntryID"), queue_entry_id)
        node = document.get("ID")
        self.assertEqual((params.get("Completed"), params.get("Aborted")),
                         (node, "") if state == COMPLETED else ("", node))
        self.assertEqual(document.get("Status"), final)
        return document

    def media_amount(self, document, condition, attribute):
        """An amount (ZQL:Area, ZQL:Length) of the media ResourceAudit's
        part of the condition; None when there is none."""
        for link in document.iter(jdf("MediaLink")):
            for amount in link.iter(jdf("PartAmount")):
                if amount.find(jdf("Part")).get("Condition") == condition:
                    value = amount.get(harness.zql(attribute))
                    return None if value is None else float(value)
        return None

    def printed_length(self, document):
        """The Good length of the media ResourceAudit, in inches."""
        return self.media_amount(document, "Good", "Length") / POINTS_PER_INCH


class PrinterOutcomes(PrinterDaysTestCase):
    def test_failed_import_is_returned_aborted(self):
        self.play("DAYS-IMPORT-FAILED", "import-failed")
        entry = self.submit_watched("DAYS-IMPORT-FAILED")
        self.assert_ends("DAYS-IMPORT-FAILED", entry, ABORTED, 4, "Error")

    def test_print_error_is_returned_aborted(self):
        self.play("DAYS-PRINT-ERROR", "print-error")
        entry = self.submit_watched("DAYS-PRINT-ERROR")
        self.assert_ends("DAYS-PRINT-ERROR", entry, ABORTED, 4, "Print Error")

    def test_canceled_job_is_returned_aborted_with_its_waste(self):
        self.play("DAYS-CANCELED", "canceled", "media=Sheet")
        entry = self.submit_watched("DAYS-CANCELED")
        document = self.assert_ends("DAYS-CANCELED", entry, ABORTED, 9, "Canceled")
        self.assertGreater(self.media_amount(document, "Waste", "Area"), 0, "the canceled image is waste")
        runs = document.find(jdf("AuditPool")).findall(jdf("ProcessRun"))
        self.assertEqual([run.get("EndStatus") for run in runs], ["Aborted"], "the printer canceled the run")

    def test_paused_and_resumed_job_is_completed(self):
        self.play("DAYS-PAUSED", "paused", "media=Web")
        entry = self.submit_watched("DAYS-PAUSED")
        document = self.assert_ends("DAYS-PAUSED", entry, COMPLETED, 11, "Printed")
        self.assertAlmostEqual(self.printed_length(document), FILE_MEDIA_LENGTH)

    def test_job_deleted_on_the_printer_is_returned_aborted_and_then_removed(self):
        self.play("DAYS-DELETED", "deleted")
        # The row stays while its return waits for an answer.
        self.returns.hold_answers()
        try:
            entry = self.submit_watched("DAYS-DELETED")
            row = self.ticket_reaches(entry, timeout=30, STATE=ABORTED, STATUS=12)
            self.assertEqual(row["STATUSMSG"], "Deleted")
            cached = [r["CACFILEPATH"] for r in self.database.rows(
                "SELECT CACFILEPATH FROM CONTENT WHERE QENTRYID='%s'" % entry)]
            self.assertEqual(len(cached), 1)
            self.assertEqual(len(self.database.rows("SELECT ID FROM STATSSUBS WHERE QENTRYID='%s'" % entry)), 1)
            self.wait_until(lambda: self.returns_of("DAYS-DELETED"), 30, "the return package")
        finally:
            self.returns.release_answers()
        self.assert_told_once("DAYS-DELETED", entry, ABORTED)
        # The printer holds no job of it any more: once returned, it goes.
        self.wait_until(lambda: self.database.ticket(entry) is None, 20, "the entry's row to go")
        for table in ("CONTENT", "STATSSUBS"):
            self.assertEqual(self.database.rows("SELECT QENTRYID FROM %s WHERE QENTRYID='%s'" % (table, entry)), [])
        self.wait_until(lambda: not os.path.exists(cached[0]), 10, "the cached file to go")
        self.assertNotIn(entry, peers.queue_entries(self.command(peers.queue_status_query())))


class SeveralFiles(PrinterDaysTestCase):
    def test_three_files_finishing_out_of_order_complete_the_entry_once(self):
        self.play("DAYS-THREE", "printed", "media=Roll", "files=3", "order=3,1,2")
        entry = self.submit_watched("DAYS-THREE", files=("one.pdf", "two.pdf", "three.pdf"))
        document = self.assert_ends("DAYS-THREE", entry, COMPLETED, 11, "Printed")
        self.assertAlmostEqual(self.printed_length(document), 3 * FILE_MEDIA_LENGTH, msg="the three files summed")
        link = document.find(".//" + jdf("ComponentLink"))
        amounts = [a.get("ActualAmount") for a in link.iter(jdf("PartAmount"))
                   if a.find(jdf("Part")).get("Condition") == "Good"]
        self.assertEqual(amounts, ["3"])
        # Signals of events without a percentage (ticket active, images)
        # carry none worth reading.
        percentages = [int(p.get("PercentCompleted")) for p in self.phase_elements("DAYS-THREE")
                       if int(p.get("PercentCompleted", "0")) > 0]
        self.assertEqual(percentages, sorted(percentages), "progress covers every file and never goes back")
        self.assertLess(percentages[0], 50, "the first file's progress is a part of the entry's")
        # Later close checks leave it alone.
        time.sleep(2.5 * self.connector.settings["Controller/CloseCheckSeconds"])
        self.assertEqual(len(self.returns_of("DAYS-THREE")), 1)

    def test_a_refused_second_file_takes_the_first_back_off_the_printer(self):
        self.play("DAYS-REFUSED", "printed", "files=3", "refuse=2")
        entry = self.submit_watched("DAYS-REFUSED", files=("one.pdf", "two.pdf", "three.pdf"))
        # A refused import ends the entry Aborted, never printed, and its
        # subscribers are told so.
        self.ticket_reaches(entry, timeout=30, STATE=ABORTED)
        self.wait_until(lambda: self.phases("DAYS-REFUSED")[-1:] == ["Aborted"], 20,
                        "the Aborted signal of DAYS-REFUSED")
        name = harness.job_name("DAYS-REFUSED")
        imports = [r for r in self.double.imports() if ("JobName", name) in r.properties]
        self.assertEqual([r.id for r in imports][1:], [0], "nothing imported after the refused file")
        first = imports[0].id
        self.wait_until(lambda: ("UpdatePercentageRTLDownloaded", "%d|-1|false" % first) in self.double.calls(),
                        10, "the first file's printer job withdrawn")
        time.sleep(1)
        self.assertNotIn("Completed", self.phases("DAYS-REFUSED"))
        self.assertEqual(self.database.ticket(entry)["STATE"], str(ABORTED))

    def phase_elements(self, job_id):
        return [harness.parse_xml(r.body).find(".//" + jdf("JobPhase")) for r in self.subscriber.received("/" + job_id)]


class RacesAndRestarts(PrinterDaysTestCase):
    def test_events_racing_the_import_reach_their_entry(self):
        content = peers.GatedContent({"one.pdf": PDF, "two.pdf": PDF})
        self.addCleanup(content.stop)
        content.release_all()
        jdf_bytes = harness.printable_job("DAYS-EARLY", ["one.pdf", "two.pdf"])
        for name in ("one.pdf", "two.pdf"):
            jdf_bytes = jdf_bytes.replace(("cid:" + name).encode(), content.url(name).encode())
        self.play("DAYS-EARLY", "printed", "early", "files=2")
        entry = self.submit_watched("DAYS-EARLY", files=(), jdf_bytes=jdf_bytes)
        # The double refuses a file it cannot read: its folder stays until
        # the last import completed.
        self.assert_ends("DAYS-EARLY", entry, COMPLETED, 11, "Printed")
        self.assertFalse(any(r.id == 0 for r in self.double.imports()
                             if ("JobName", harness.job_name("DAYS-EARLY")) in r.properties))

    def test_a_job_printing_across_a_restart_completes_once_with_all_its_images(self):
        entry, printer_job, name = self.print_by_hand("DAYS-RESTART")
        self.emit_image(printer_job, name, 1)
        self.ticket_reaches(entry, STATUS=6)
        logins = self.logins()
        self.assertEqual(self.connector.stop(), 0)
        self.connector.start()
        self.wait_until(lambda: self.logins() > logins, 30, "the connector's login to the printer")
        self.emit_image(printer_job, name, 2)
        self.double.emit("TicketStateChanged", status=0, ticketId=printer_job, jobId=printer_job)
        document = self.assert_ends("DAYS-RESTART", entry, COMPLETED, 11, "Printed")
        self.assertAlmostEqual(self.printed_length(document), 2 * harness.JobServerDouble.IMAGE_MEDIA_LENGTH)

    def test_a_job_that_finishes_while_the_printer_is_away_completes_once_it_is_back(self):
        entry, printer_job, name = self.print_by_hand("DAYS-AWAY")
        self.ticket_reaches(entry, STATUS=6)
        # The job's last events come while the connector has given the
        # printer up and waits to log in again.
        peers.lose_connection(self)
        logins = self.logins()
        self.emit_image(printer_job, name, 1)
        self.emit_image(printer_job, name, 2)
        self.double.emit("TicketStateChanged", status=0, ticketId=printer_job, jobId=printer_job)
        self.double.control("connected", "on")
        self.wait_until(lambda: self.logins() > logins, 30, "the connector's login to the printer")
        document = self.assert_ends("DAYS-AWAY", entry, COMPLETED, 11, "Printed")
        self.assertAlmostEqual(self.printed_length(document), 2 * harness.JobServerDouble.IMAGE_MEDIA_LENGTH)

    def test_a_load_a_crash_cut_short_is_imported_whole_once_after_the_restart(self):
        self.play("DAYS-CUT", "printed", "files=2")
        entry, first = self.crash_between_the_files("DAYS-CUT")
        document = self.assert_ends("DAYS-CUT", entry, COMPLETED, 11, "Printed")
        self.assertAlmostEqual(self.printed_length(document), 2 * FILE_MEDIA_LENGTH, msg="both files printed once")
        self.assertIn(("UpdatePercentageRTLDownloaded", "%d|-1|false" % first), self.double.calls(),
                      "the printer job of the cut load withdrawn")
        self.assertEqual(len(self.imports_named("DAYS-CUT")), 3, "both files imported again after the first one")

    def test_a_load_cut_short_after_the_printer_reported_it_ends_aborted_not_completed(self):
        # The first file's import events reach the entry before the crash:
        # the next start leaves it to the printer, which has only that file.
        self.play("DAYS-CUT-EARLY", "printed", "early", "files=2")
        entry, first = self.crash_between_the_files("DAYS-CUT-EARLY", printer_status=3)
        name = harness.job_name("DAYS-CUT-EARLY")
        self.double.emit("TicketStateChanged", status=3, ticketId=first, jobId=first)
        self.emit_image(first, name, 1)
        self.double.emit("TicketStateChanged", status=0, ticketId=first, jobId=first)
        self.assert_ends("DAYS-CUT-EARLY", entry, ABORTED, 4,
                         "Not every file was imported, the connector stopped while importing them")
        self.assertEqual(len(self.imports_named("DAYS-CUT-EARLY")), 1, "not imported again")

    def test_a_job_server_that_crashes_while_it_stages_a_file_gets_the_whole_job_once_it_is_back(self):
        self.play("DAYS-SERVER-GONE", "printed", "files=2")
        entry, _ = self.held_at_the_second_file("DAYS-SERVER-GONE")
        self.addCleanup(self.running_on_with_new_job_ids, max(record.id for record in self.double.imports()))
        self.double.kill()
        # Nothing was refused: the entry waits for the printer.
        self.ticket_reaches(entry, STATE=6, STATUSMSG="Tolsa QZ server is offline or connectivity Broken")
        # The job server that comes back knows no scenario: each file prints
        # as a job of its own.
        self.double.start()
        document = self.assert_ends("DAYS-SERVER-GONE", entry, COMPLETED, 11, "Printed")
        self.assertAlmostEqual(self.printed_length(document), 2 * FILE_MEDIA_LENGTH, msg="both files printed once")

    def crash_between_the_files(self, job_id, printer_status=None):
        """Kills jdfsvc while the job server stages the second file of job_id
        and starts it again once the row holds printer_status; (queue entry
        id, the first file's printer job id)."""
        entry, first = self.held_at_the_second_file(job_id)
        if printer_status is not None:
            self.ticket_reaches(entry, STATUS=printer_status)
        logins = self.logins()
        self.connector.kill()
        self.double.control("release")
        self.connector.start()
        self.wait_until(lambda: self.logins() > logins, 30, "the connector's login to the printer")
        return entry, first

    def held_at_the_second_file(self, job_id):
        """Submits job_id of two files and waits until the job server holds
        the staging of its second file; (queue entry id, the first file's
        printer job id)."""
        # The first file's staging goes through, the second's waits.
        self.double.control("hold", "StagingBegun", 1)
        self.addCleanup(self.release_held_call)
        name = harness.job_name(job_id)
        entry = self.submit_watched(job_id, files=("one.pdf", "two.pdf"))
        self.wait_until(lambda: len([c for c in self.double.calls()
                                     if c[0] == "StagingBegun" and c[1].startswith(name + "|")]) == 2,
                        20, "the second file's staging")
        return entry, self.imports_named(job_id)[0].id

    def running_on_with_new_job_ids(self, last_id):
        """The double, started again if it is not running, counts its job
        ids on from last_id: the later cases get ids the earlier ones never
        had, rather than 1, 2, ... again."""
        if self.double.process is None:
            self.double.start()
        self.double.control("import-ids", last_id + 1)

    def release_held_call(self):
        if self.double.process is not None:
            self.double.control("release")

    def imports_named(self, job_id):
        name = harness.job_name(job_id)
        return [r for r in self.double.imports() if ("JobName", name) in r.properties]

    def print_by_hand(self, job_id):
        """Submits job_id watched, with the simulated printer off until the
        case ends, and starts printing its one printer job; (queue entry id,
        printer job id, job name)."""
        self.double.set_auto_print(False)
        self.addCleanup(self.double.set_auto_print, True)
        entry = self.submit_watched(job_id)
        printer_job = self.imported(job_id).id
        self.double.emit("TicketStateChanged", status=3, ticketId=printer_job, jobId=printer_job)
        return entry, printer_job, harness.job_name(job_id)

    def emit_image(self, printer_job, name, copy):
        double = harness.JobServerDouble
        self.double.emit("PrintingImageComplete", jobId=printer_job, jobName=name, printFunction=1,
                         copiesPrinted=copy, totalCopies=2, completed="true", canceled="false",
                         timeStarted="2026-12-14 10:00:%02d" % copy, timeDuration=double.IMAGE_SECONDS,
                         timeUnits="seconds", imageWidth=50, imageLength=double.IMAGE_MEDIA_LENGTH,
                         mediaLength=double.IMAGE_MEDIA_LENGTH, printsPerJob=1, mediaName="Vinyl",
                         mediaIntegrationId="Vinyl-54", mediaType="Web", mediaWidth=54,
                         mediaPrinted=double.IMAGE_MEDIA_PRINTED, mediaUnits="inches",
                         ink=["%s:%s:ml" % ink for ink in double.IMAGE_INKS])

    def logins(self):
        """How often the connector logged in to the printer (and so
        subscribed to its events)."""
        return self.connector.log_text().count("Login to sever successful")


class CommandsOnThePrinter(PrinterDaysTestCase):
    def test_commands_the_printer_cannot_carry_out_are_refused_and_change_nothing(self):
        self.double.set_auto_print(False)
        self.addCleanup(self.double.set_auto_print, True)
        entry = self.submit_watched("DAYS-COMMANDS")
        printer_job = self.imported("DAYS-COMMANDS").id
        self.ticket_reaches(entry, STATE=RUNNING)
        self.assert_refused(entry, RUNNING)

        # Imported: Waiting on the printer.
        self.double.emit("ImportStateChanged", stage=12, status=1, transactionId=printer_job, jobId=printer_job)
        self.ticket_reaches(entry, STATE=WAITING, STATUS=3)
        self.assert_refused(entry, WAITING)

        self.double.print_job(printer_job, harness.job_name("DAYS-COMMANDS"), copies=1)
        self.assert_ends("DAYS-COMMANDS", entry, COMPLETED, 11, "Printed")

    def assert_refused(self, queue_entry_id, state):
        for kind, code in (("HoldQueueEntry", "107"), ("SuspendQueueEntry", "107"), ("AbortQueueEntry", "107"),
                           ("RemoveQueueEntry", "106")):
            with self.subTest(kind, state=state):
                response = self.command(peers.queue_entry_command(kind, queue_entry_id))
                self.assertEqual(response.get("ReturnCode"), code)
                comment = response.find(jdf("Notification")).find(jdf("Comment"))
                self.assertEqual(comment.text, "The job is on the printer: stop it at the printer")
                row = self.database.ticket(queue_entry_id)
                self.assertEqual(row["STATE"], str(state))


if __name__ == "__main__":
    sys.exit(harness.run_tests())
