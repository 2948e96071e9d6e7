"""Queue commands, Resource commands and bad input through the whole
connector, as a front end sees them: HTTP answers, the JDFTICKET and
CONTENT rows, the double's imports and media, the return packages and the
files in the connector's folders. One jdfsvc and one job-server double
serve every case.

Usage: commands_e2e.py BUILD_BIN WORK_BASE"""
import email
import email.encoders
import email.mime.application
import email.mime.multipart
import email.policy
import os
import sys
import time

import harness
import peers
from harness import jdf

GROUP = harness.Group("commands")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\r\n" + bytes(range(256)) + b"\n%%EOF\n"
# Queue entry STATE values.
RUNNING, WAITING, HELD, PENDING_RETURN, COMPLETED, ABORTED = 1, 2, 3, 6, 7, 8


class CommandsTestCase(harness.ConnectorTestCase):
    group = GROUP

    @classmethod
    def setUpClass(cls):
        cls.returns = GROUP.recorder()
        GROUP.connector.register_recipient(cls.returns.url("/return"), "Q-COMMANDS-RETURN")

    def device_id(self):
        """The DEVICE row's id of this host: the device whose queue the
        queue commands hold and resume."""
        rows = self.database.rows("SELECT DEVICEID FROM DEVICE")
        self.assertEqual(len(rows), 1, rows)
        return rows[0]["DEVICEID"]

    def submit(self, jdf_bytes, contents=(), path="/", **command):
        """Submits a package (to path) and returns its queue entry id."""
        command.setdefault("return_jmf", self.returns.url("/return"))
        body, content_type = harness.mime_package(
            harness.jmf_document(harness.submit_queue_entry(**command)), jdf_bytes, contents)
        response = self.connector.response(body, content_type, path)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)

    def submit_printable(self, job_id, **command):
        return self.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)], **command)

    def command(self, text, path="/"):
        """The Response to one JMF message (posted to path)."""
        return self.connector.response(harness.jmf_document(text), path=path)

    def assert_never_imported(self, job_id):
        name = harness.job_name(job_id)
        self.assertIsNone(self.double.import_of(name), "%s reached the printer" % job_id)
        self.assertEqual([c for c in self.double.calls() if c[1].startswith(name + "|")], [])

    def wait_for_log(self, text):
        """Waits for a line of the connector's log holding text."""
        self.wait_until(lambda: text in self.connector.log_text(), 20, "the log line %r" % text)

    def gated(self, names):
        """A GatedContent peer serving PDF under each name, stopped with the case."""
        content = peers.GatedContent({name: PDF for name in names})
        self.addCleanup(content.stop)
        return content

    def submit_gated(self, content, name, job_id, path="/"):
        """Submits job_id fetching content's name and waits until the
        connector asks for it: the entry is Waiting in its processing."""
        queue_entry_id = self.submit(peers.job_fetching(job_id, content.url(name)), path=path)
        self.wait_until(lambda: content.fetched(name), 20, "the fetch of %s" % name)
        self.assertEqual(self.database.ticket(queue_entry_id)["STATE"], str(WAITING))
        return queue_entry_id

    def returns_of(self, job_id):
        """(JMF Command, JDF root) of each package at the return URL for job_id."""
        return peers.returns_of(self.returns, job_id)


class QueueCommands(CommandsTestCase):
    def test_job_submitted_held_is_processed_but_imported_only_once_resumed(self):
        queue_entry_id = self.submit_printable("CMD-HELD", hold=True)
        self.ticket_reaches(queue_entry_id, STATE=HELD)
        self.wait_for_log("queue entry %s is held, its submission waits for a resume" % queue_entry_id)
        self.assert_never_imported("CMD-HELD")

        response = self.command(peers.queue_entry_command("ResumeQueueEntry", queue_entry_id))
        self.assertEqual(response.get("ReturnCode"), "0")
        self.assertEqual(peers.queue_entries(response), {queue_entry_id: "Waiting"})
        self.imported("CMD-HELD")
        row = self.ticket_reaches(queue_entry_id, STATE=RUNNING)
        self.assertEqual(row["PREVSTATE"], str(WAITING))

    def test_resubmitted_held_job_is_imported_with_its_new_ticket_and_files_only(self):
        queue_entry_id = self.submit_printable("CMD-RESUBMIT", hold=True)
        self.wait_for_log("queue entry %s is held, its submission waits for a resume" % queue_entry_id)
        [first_file] = [row["CACFILEPATH"] for row in self.database.rows(
            "SELECT CACFILEPATH FROM CONTENT WHERE QENTRYID='%s'" % queue_entry_id)]
        self.assertTrue(os.path.exists(first_file))
        replacement = b"%PDF-1.4 replacement\n" + PDF
        body, content_type = harness.mime_package(
            harness.jmf_document(peers.resubmission_command(queue_entry_id)), harness.printable_job("CMD-RESUBMIT", ["new.pdf"], amount=3),
            [("new.pdf", replacement)])
        response = self.connector.response(body, content_type)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        self.ticket_reaches(queue_entry_id, STATE=HELD)
        # The replaced part's row and its cache file go.
        self.wait_until(lambda: first_file not in [row["CACFILEPATH"] for row in self.database.rows(
            "SELECT CACFILEPATH FROM CONTENT WHERE QENTRYID='%s'" % queue_entry_id)] and not os.path.exists(first_file),
                        20, "the replaced part's row and cache file gone")

        response = self.command(peers.queue_entry_command("ResumeQueueEntry", queue_entry_id))
        self.assertEqual(response.get("ReturnCode"), "0")
        record = self.imported("CMD-RESUBMIT")
        properties = dict(record.properties)
        self.assertEqual(properties["Copies"], "3")
        with open(properties["PathToRTL"], "rb") as f:
            self.assertEqual(f.read(), replacement)
        self.ticket_reaches(queue_entry_id, STATE=RUNNING)
        time.sleep(0.5)
        self.assertEqual(len([r for r in self.double.imports()
                              if ("JobName", harness.job_name("CMD-RESUBMIT")) in r.properties]), 1,
                         "only the new ticket's file is imported")

    def test_resubmitted_ticket_naming_the_earlier_part_by_an_escaped_cid_url_keeps_it(self):
        # A controller's "cid:" URL escapes the blank of the part's Content-ID.
        job_id = "CMD-RESUBMIT-ESCAPED"
        ticket = lambda amount: harness.printable_job(job_id, ["page one.pdf"], amount=amount).replace(
            b"cid:page one.pdf", b"cid:page%20one.pdf")
        queue_entry_id = self.submit(ticket(2), [("page one.pdf", PDF)], hold=True)
        self.wait_for_log("queue entry %s is held, its submission waits for a resume" % queue_entry_id)
        [part_file] = [row["CACFILEPATH"] for row in self.database.rows(
            "SELECT CACFILEPATH FROM CONTENT WHERE QENTRYID='%s'" % queue_entry_id)]
        # The new ticket alone: its file is the part sent with the submission.
        body, content_type = harness.mime_package(
            harness.jmf_document(peers.resubmission_command(queue_entry_id)), ticket(3))
        response = self.connector.response(body, content_type)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        self.assertTrue(os.path.exists(part_file), "the part the new ticket names was removed")

        response = self.command(peers.queue_entry_command("ResumeQueueEntry", queue_entry_id))
        self.assertEqual(response.get("ReturnCode"), "0")
        properties = dict(self.imported(job_id).properties)
        self.assertEqual(properties["Copies"], "3")
        with open(properties["PathToRTL"], "rb") as f:
            self.assertEqual(f.read(), PDF)

    def test_aborted_waiting_job_is_never_imported_and_returns_aborted(self):
        content = self.gated(["abort.pdf"])
        queue_entry_id = self.submit_gated(content, "abort.pdf", "CMD-ABORT")

        response = self.command(peers.queue_entry_command("AbortQueueEntry", queue_entry_id))
        self.assertEqual(response.get("ReturnCode"), "0")
        self.assertEqual(peers.queue_entries(response), {queue_entry_id: "Aborted"})
        self.ticket_reaches(queue_entry_id, STATE=ABORTED)
        content.release("abort.pdf")

        returned = self.wait_until(lambda: self.returns_of("CMD-ABORT"), 20, "the return of the aborted job")
        command, document = returned[0]
        self.assertEqual(command.get("Type"), "ReturnQueueEntry")
        params = command.find(jdf("ReturnQueueEntryParams"))
        self.assertEqual((params.get("Aborted"), params.get("Completed", "")), ("n1", ""))
        self.assertEqual(params.get("QueueEntryID"), queue_entry_id)
        self.assertEqual(document.get("Status"), "Aborted")
        self.ticket_reaches(queue_entry_id, JDFSENDSTATUS=0)
        self.assert_never_imported("CMD-ABORT")
        time.sleep(2.5 * self.connector.settings["Controller/CloseCheckSeconds"])
        self.assertEqual(len(self.returns_of("CMD-ABORT")), 1, "returned once")
        self.assert_never_imported("CMD-ABORT")

    def test_removed_finished_job_leaves_no_rows_files_or_queue_entry(self):
        queue_entry_id = self.submit_printable("CMD-REMOVE")
        self.double.print_job(self.imported("CMD-REMOVE").id, harness.job_name("CMD-REMOVE"), copies=1)
        self.ticket_reaches(queue_entry_id, STATE=COMPLETED, JDFSENDSTATUS=0)
        self.assertIn(queue_entry_id, self.queue_status())
        cached = self.database.rows("SELECT CACFILEPATH FROM CONTENT WHERE QENTRYID='%s'" % queue_entry_id)
        self.assertEqual(len(cached), 1)
        self.assertTrue(os.path.exists(cached[0]["CACFILEPATH"]))

        response = self.command(peers.queue_entry_command("RemoveQueueEntry", queue_entry_id))
        self.assertEqual(response.get("ReturnCode"), "0")
        self.assertEqual(peers.queue_entries(response), {queue_entry_id: "Removed"})
        self.wait_until(lambda: self.database.ticket(queue_entry_id) is None, 20, "the entry's row to go")
        self.assertEqual(self.database.rows("SELECT QENTRYID FROM CONTENT WHERE QENTRYID='%s'" % queue_entry_id), [])
        self.wait_until(lambda: not os.path.exists(cached[0]["CACFILEPATH"]), 10, "the cached file to go")
        self.assertFalse(os.path.exists(os.path.join(self.connector.settings["DownloadPath/Path"], queue_entry_id)))
        self.assertNotIn(queue_entry_id, self.queue_status())

        # A second removal finds nothing.
        response = self.command(peers.queue_entry_command("RemoveQueueEntry", queue_entry_id))
        self.assertEqual(response.get("ReturnCode"), "105")

    def test_removed_waiting_job_leaves_nothing_once_its_processing_ends(self):
        content = self.gated(["removed.pdf"])
        queue_entry_id = self.submit_gated(content, "removed.pdf", "CMD-REMOVE-WAITING")
        response = self.command(peers.queue_entry_command("RemoveQueueEntry", queue_entry_id))
        self.assertEqual(peers.queue_entries(response), {queue_entry_id: "Removed"})
        content.release("removed.pdf")
        self.wait_until(lambda: self.database.ticket(queue_entry_id) is None, 20, "the entry's row to go")
        self.wait_for_log("queue entry %s forgotten" % queue_entry_id)
        self.assertEqual(self.database.rows("SELECT QENTRYID FROM CONTENT WHERE QENTRYID='%s'" % queue_entry_id), [])
        self.assertFalse(os.path.exists(os.path.join(self.connector.settings["DownloadPath/Path"], queue_entry_id)))
        self.assert_never_imported("CMD-REMOVE-WAITING")

    def test_hold_queue_and_resume_queue_act_on_every_waiting_entry(self):
        device = "/" + self.device_id()
        running = self.submit(harness.printable_job("CMD-QUEUE-RUNNING", ["page.pdf"]), [("page.pdf", PDF)],
                              path=device)
        self.imported("CMD-QUEUE-RUNNING")
        self.ticket_reaches(running, STATE=RUNNING)
        content = self.gated(["one.pdf", "two.pdf"])
        waiting = [self.submit_gated(content, name, job_id, device)
                   for name, job_id in (("one.pdf", "CMD-QUEUE-ONE"), ("two.pdf", "CMD-QUEUE-TWO"))]

        response = self.command(peers.queue_command("HoldQueue"), device)
        self.assertEqual(response.get("ReturnCode"), "0")
        self.assertEqual(response.find(jdf("Queue")).get("Status"), "Held")
        self.assertEqual(peers.queue_entries(response),
                         {running: "Running", waiting[0]: "Held", waiting[1]: "Held"})
        for queue_entry_id in waiting:
            self.assertEqual(self.database.ticket(queue_entry_id)["STATE"], str(HELD))
        content.release_all()
        for queue_entry_id in waiting:
            self.wait_for_log("queue entry %s is held, its submission waits for a resume" % queue_entry_id)
        self.assert_never_imported("CMD-QUEUE-ONE")
        self.assert_never_imported("CMD-QUEUE-TWO")

        response = self.command(peers.queue_command("ResumeQueue"), device)
        self.assertEqual(response.get("ReturnCode"), "0")
        self.assertNotEqual(response.find(jdf("Queue")).get("Status"), "Held")
        self.assertEqual(peers.queue_entries(response),
                         {running: "Running", waiting[0]: "Waiting", waiting[1]: "Waiting"})
        for job_id, queue_entry_id in zip(("CMD-QUEUE-ONE", "CMD-QUEUE-TWO"), waiting):
            self.imported(job_id)
            self.ticket_reaches(queue_entry_id, STATE=RUNNING)

    def test_entries_sent_to_the_connector_itself_follow_the_device_queue(self):
        device = "/" + self.device_id()
        self.addCleanup(self.command, peers.queue_command("ResumeQueue"), device)
        content = self.gated(["before.pdf"])
        before = self.submit_gated(content, "before.pdf", "CMD-CONNECTOR-BEFORE")
        response = self.command(peers.queue_command("HoldQueue"), device)
        self.assertEqual(peers.queue_entries(response).get(before), "Held")
        self.assertEqual(self.database.ticket(before)["STATE"], str(HELD))

        body, content_type = harness.mime_package(
            harness.jmf_document(harness.submit_queue_entry(return_jmf=self.returns.url("/return"))),
            harness.printable_job("CMD-CONNECTOR-HELD", ["page.pdf"]), [("page.pdf", PDF)])
        response = self.connector.response(body, content_type)
        self.assertEqual(response.find(jdf("QueueEntry")).get("Status"), "Held")
        held = harness.queue_entry_id(response)
        status = self.command(peers.queue_status_query())
        self.assertEqual(status.find(jdf("Queue")).get("Status"), "Held")
        self.assertEqual((peers.queue_entries(status)[before], peers.queue_entries(status)[held]), ("Held", "Held"))
        content.release_all()
        for queue_entry_id in (before, held):
            self.wait_for_log("queue entry %s is held, its submission waits for a resume" % queue_entry_id)
        self.assert_never_imported("CMD-CONNECTOR-BEFORE")
        self.assert_never_imported("CMD-CONNECTOR-HELD")

        response = self.command(peers.queue_command("ResumeQueue"), device)
        self.assertEqual((peers.queue_entries(response).get(before), peers.queue_entries(response).get(held)),
                         ("Waiting", "Waiting"))
        for job_id, queue_entry_id in (("CMD-CONNECTOR-BEFORE", before), ("CMD-CONNECTOR-HELD", held)):
            self.imported(job_id)
            self.ticket_reaches(queue_entry_id, STATE=RUNNING)
        self.assertEqual(self.command(peers.queue_status_query()).find(jdf("Queue")).get("Status"), "Running")

    def test_queue_commands_for_no_queue_are_refused_and_an_open_queue_resumed_again_changes_nothing(self):
        device = "/" + self.device_id()
        content = self.gated(["refused.pdf"])
        waiting = self.submit_gated(content, "refused.pdf", "CMD-QUEUE-REFUSED", device)
        # (what, path, JMF DeviceID)
        for what, path, device_id in (("the connector itself", "/", None), ("a device without a row", "/", "NO-ROW")):
            for kind in ("HoldQueue", "ResumeQueue"):
                with self.subTest(what=what, kind=kind):
                    response = self.connector.response(harness.jmf_document(peers.queue_command(kind),
                                                                            device=device_id), path=path)
                    self.assertEqual(response.get("ReturnCode"), "6")
                    self.assertIsNone(response.find(jdf("Queue")))
                    self.assertEqual(self.database.ticket(waiting)["STATE"], str(WAITING))

        for _ in range(2):
            response = self.command(peers.queue_command("ResumeQueue"), device)
            self.assertEqual(response.get("ReturnCode"), "0")
            self.assertEqual(response.find(jdf("Queue")).get("Status"), "Running")
            self.assertEqual(peers.queue_entries(response)[waiting], "Waiting")
        content.release_all()
        self.imported("CMD-QUEUE-REFUSED")
        self.ticket_reaches(waiting, STATE=RUNNING)

    def queue_status(self):
        """{QueueEntryID: Status} the connector's QueueStatus lists."""
        response = self.command(peers.queue_status_query())
        self.assertEqual(response.get("ReturnCode"), "0")
        return peers.queue_entries(response)



MEDIA = (("E2E-Vinyl", "E2E Vinyl 54", "Roll", "3888 0"), ("E2E-Paper", "E2E Paper A1", "Sheet", "1684 2384"))


def resource_command(method, command_id, media=MEDIA, params=""):
    """A Resource command with media (MEDIA by default); params are further
    ResourceCmdParams attributes."""
    resources = "".join('<Media ID="rm%d" Class="Consumable" Status="Available" ProductID="%s" DescriptiveName="%s"'
                        ' MediaUnit="%s" Dimension="%s" Thickness="200"/>' % ((number,) + medium)
                        for number, medium in enumerate(media))
    return ('<Command ID="%s" Type="Resource" xsi:type="CommandResource">'
            '<ResourceCmdParams ResourceName="Media" UpdateMethod="%s" %s>%s</ResourceCmdParams></Command>'
            % (command_id, method, params, resources))


class Resources(CommandsTestCase):
    def media(self):
        """{integration id: name} of the double's media."""
        found = {}
        for line in self.double.control("media").splitlines():
            fields = dict(field.split("=", 1) for field in line.split("\t"))
            found[fields["integrationId"]] = fields["name"]
        return found

    def test_complete_adds_both_media_and_remove_deletes_them(self):
        before = self.media()
        response = self.command(resource_command("Complete", "C_RESOURCE_ADD"))
        self.assertEqual(response.get("ReturnCode"), "0")
        added = self.wait_until(lambda: {k: v for k, v in self.media().items() if k not in before}
                                if len(self.media()) == len(before) + 2 else None, 20, "both media on the printer")
        self.assertEqual(added, {product: name for product, name, _, _ in MEDIA})

        response = self.command(resource_command("Remove", "C_RESOURCE_REMOVE"))
        self.assertEqual(response.get("ReturnCode"), "0")
        self.wait_until(lambda: self.media() == before, 20, "both media deleted from the printer")

    def test_incremental_updates_complete_replaces_and_a_job_command_changes_nothing(self):
        before = self.media()
        vinyl, paper = MEDIA
        self.assertEqual(self.command(resource_command("Complete", "C_RES_1")).get("ReturnCode"), "0")
        self.wait_until(lambda: len(self.media()) == len(before) + 2, 20, "both media on the printer")

        renamed = (vinyl[0], "E2E Vinyl 54 matte") + vinyl[2:]
        self.assertEqual(self.command(resource_command("Incremental", "C_RES_2", [renamed])).get("ReturnCode"), "0")
        self.wait_until(lambda: self.media().get(vinyl[0]) == renamed[1], 20, "the medium updated in place")
        self.assertEqual(len(self.media()), len(before) + 2)

        # Complete: the connector's media are those of the command alone.
        self.assertEqual(self.command(resource_command("Complete", "C_RES_3", [paper])).get("ReturnCode"), "0")
        self.wait_until(lambda: vinyl[0] not in self.media(), 20, "the medium left out deleted")
        self.assertEqual({k: v for k, v in self.media().items() if k not in before}, {paper[0]: paper[1]})

        # A command for one job is not the device's: nothing changes.
        response = self.command(resource_command("Complete", "C_RES_4", [vinyl], 'JobID="CMD-SOME-JOB"'))
        self.assertEqual(response.get("ReturnCode"), "5")
        self.assertEqual(self.command(resource_command("Remove", "C_RES_5", [paper])).get("ReturnCode"), "0")
        self.wait_until(lambda: self.media() == before, 20, "the printer's media as they were")


    def test_commands_the_printer_cannot_carry_out_are_refused_and_leave_its_media(self):
        before = self.media()
        self.assertEqual(self.command(resource_command("Complete", "C_RES_KEPT")).get("ReturnCode"), "0")
        kept = self.wait_until(lambda: self.media() if len(self.media()) == len(before) + 2 else None, 20,
                               "both media on the printer")
        ink = ('<Command ID="%s" Type="Resource" xsi:type="CommandResource"><ResourceCmdParams %s'
               ' UpdateMethod="Complete"><Ink ID="ri" Class="Consumable" Status="Available"/></ResourceCmdParams>'
               '</Command>')
        # (what, command, ReturnCode)
        cases = (("Ink named", ink % ("C_RES_INK", 'ResourceName="Ink"'), "5"),
                 ("Ink unnamed", ink % ("C_RES_INK_UNNAMED", ""), "5"),
                 ("an update method of no kind", resource_command("Replace", "C_RES_REPLACE", MEDIA[1:]), "6"))
        for what, text, code in cases:
            with self.subTest(what):
                response = self.command(text)
                self.assertEqual(response.get("ReturnCode"), code)
                self.assertEqual(response.find(jdf("Notification")).get("Class"), "Error")
        # A command accepted after them is carried out after them: none of
        # them changed the media meanwhile.
        renamed = (MEDIA[1][0], "E2E Paper A1 renamed") + MEDIA[1][2:]
        self.assertEqual(self.command(resource_command("Incremental", "C_RES_AFTER", [renamed])).get("ReturnCode"),
                         "0")
        self.wait_until(lambda: self.media().get(renamed[0]) == renamed[1], 20, "the medium renamed")
        self.assertEqual(self.media(), dict(kept, **{renamed[0]: renamed[1]}))
        self.assertEqual(self.command(resource_command("Remove", "C_RES_KEPT_GONE")).get("ReturnCode"), "0")
        self.wait_until(lambda: self.media() == before, 20, "the printer's media as they were")

    def test_a_command_without_update_method_or_with_the_jdf_prefix_replaces_the_media(self):
        before = self.media()
        vinyl, paper = MEDIA
        self.assertEqual(self.command(resource_command("Complete", "C_RES_OLD", [vinyl])).get("ReturnCode"), "0")
        self.wait_until(lambda: vinyl[0] in self.media(), 20, "the first medium on the printer")
        # Without UpdateMethod a command is Complete: only its own media stay.
        unnamed = resource_command("Complete", "C_RES_DEFAULT", [paper]).replace(' UpdateMethod="Complete"', "")
        self.assertEqual(self.command(unnamed).get("ReturnCode"), "0")
        self.wait_until(lambda: vinyl[0] not in self.media() and paper[0] in self.media(), 20,
                        "the medium left out replaced by the command's")
        prefixed = peers.with_jdf_prefix(harness.jmf_document(resource_command("Complete", "C_RES_PREFIX", [vinyl])))
        self.assertEqual(self.connector.response(prefixed).get("ReturnCode"), "0")
        self.wait_until(lambda: vinyl[0] in self.media() and paper[0] not in self.media(), 20,
                        "the prefixed command's medium in place of the other")
        self.assertEqual(self.command(resource_command("Remove", "C_RES_CLEAN", [vinyl])).get("ReturnCode"), "0")
        self.wait_until(lambda: self.media() == before, 20, "the printer's media as they were")

    def test_media_the_printer_fails_to_add_or_delete_are_neither_lost_nor_doubled(self):
        before = self.media()
        vinyl, paper = MEDIA
        # A failed add records nothing: the next command adds the medium.
        self.double.control("fail", "AddNewMedia")
        self.assertEqual(self.command(resource_command("Incremental", "C_RES_ADD_FAILS", [vinyl])).get("ReturnCode"),
                         "0")
        self.wait_for_log("CQvAdapterManager::addMedia : Caught ServiceException.")
        self.assertNotIn(vinyl[0], self.media())
        self.assertEqual(self.command(resource_command("Incremental", "C_RES_ADD_AGAIN", [vinyl])).get("ReturnCode"),
                         "0")
        self.wait_until(lambda: vinyl[0] in self.media(), 20, "the medium added by the second command")

        # A failed delete leaves the medium on the printer and known: not
        # added a second time, deleted by the next command.
        self.double.control("fail", "DeleteMedia")
        self.assertEqual(self.command(resource_command("Remove", "C_RES_DELETE_FAILS", [vinyl])).get("ReturnCode"),
                         "0")
        self.wait_for_log("CQvAdapterManager::deleteMedia : Caught ServiceException.")
        self.assertEqual(self.command(resource_command("Incremental", "C_RES_BOTH", [vinyl, paper])).get("ReturnCode"),
                         "0")
        self.wait_until(lambda: paper[0] in self.media(), 20, "the second medium added")
        listed = self.double.control("media")
        self.assertEqual(len(listed.splitlines()), len(before) + 2, listed)
        self.assertEqual(self.command(resource_command("Remove", "C_RES_BOTH_GONE")).get("ReturnCode"), "0")
        self.wait_until(lambda: self.media() == before, 20, "the printer's media as they were")


class BadInput(CommandsTestCase):
    """Input a front end should never send: each gets a clear answer, nothing
    lands outside the connector's folders and the connector serves on."""

    def tearDown(self):
        # Still serving: a plain query is answered.
        response = self.command('<Query ID="Q_KNOWN" Type="KnownMessages" xsi:type="QueryKnownMessages"/>')
        self.assertEqual(response.get("ReturnCode"), "0")

    def test_odd_amounts_reach_the_printer_as_a_count_of_at_least_one_copy(self):
        cases = [("-5", "1"), ("-9223372036854775809", "1"), ("0", "1"), ("many", "1"), ("2.9", "2"),
                 ("4294967297", "4294967297")]
        for number, (amount, copies) in enumerate(cases):
            with self.subTest(amount=amount):
                job_id = "CMD-AMOUNT-%d" % number
                self.submit(harness.printable_job(job_id, ["page.pdf"], amount=amount), [("page.pdf", PDF)])
                self.assertEqual(dict(self.imported(job_id).properties)["Copies"], copies)

    def test_unparsable_jmf_is_refused_and_stores_nothing(self):
        submission = harness.jmf_document(harness.submit_queue_entry())
        package, package_type = harness.mime_package(submission[:-30], harness.printable_job("BAD-JMF", ["p.pdf"]),
                                                     [("p.pdf", PDF)])
        whole, whole_type = harness.mime_package(submission, harness.printable_job("BAD-JDF", ["p.pdf"]),
                                                 [("p.pdf", PDF)])
        boundary = whole_type.split('boundary="')[1].split('"')[0].encode()
        cases = [
            ("truncated JMF", b"<JMF xmlns='%s'><Query ID='Q1'" % harness.JDF_NS.encode(), harness.JMF_TYPE),
            ("binary", b"\x00\xff garbage", harness.JMF_TYPE),
            ("unclosed Query", harness.jmf_document('<Query ID="Q1" Type="KnownMessages">')[:-20], harness.JMF_TYPE),
            ("package with a truncated JMF", package, package_type),
            ("package cut before its last part", whole[:whole.rindex(b"--" + boundary)][:-200], whole_type),
            ("package without its boundary", whole.replace(b"--" + boundary, b"--other"), whole_type),
        ]
        rows_before = self.database.rows("SELECT QENTRYID FROM JDFTICKET")
        for what, body, content_type in cases:
            with self.subTest(what):
                status, headers, answer = self.connector.post(body, content_type)
                self.assert_refusal(status, headers, answer)
        self.assertEqual(self.database.rows("SELECT QENTRYID FROM JDFTICKET"), rows_before)

    def assert_refusal(self, status, headers, answer):
        """A refusal: an HTTP error, or a JMF whose Response says what failed."""
        if status != 200:
            self.assertGreaterEqual(status, 400)
            return
        self.assertTrue(headers.get("content-type", "").startswith(harness.JMF_TYPE), headers)
        document = harness.parse_xml(answer)
        responses = document.findall(jdf("Response"))
        self.assertTrue(responses, answer)
        self.assertNotEqual(responses[0].get("ReturnCode"), "0", answer)
        self.assertIsNotNone(responses[0].find(jdf("Notification")), answer)

    def test_hostile_part_names_stay_inside_the_cache(self):
        token = "e2e-hostile-%d" % os.getpid()
        names = ["../../../../../../../../tmp/%s-a.pdf" % token, "/tmp/%s-b.pdf" % token,
                 "..\\..\\%s-c.pdf" % token]
        package = email.mime.multipart.MIMEMultipart("related", type=harness.JMF_TYPE)
        parts = [(harness.jmf_document(harness.submit_queue_entry()), "vnd.cip4-jmf+xml", "message.jmf", None),
                 (harness.printable_job("BAD-NAMES", ["hostile-0"]), "vnd.cip4-jdf+xml", "job.jdf", None)]
        parts += [(PDF, "pdf", "hostile-%d" % number, name) for number, name in enumerate(names)]
        parts.append((PDF, "pdf", "../../../../../../../../tmp/%s-id.pdf" % token, None))
        for body, subtype, content_id, file_name in parts:
            part = email.mime.application.MIMEApplication(body, subtype, email.encoders.encode_base64)
            part.add_header("Content-ID", "<%s>" % content_id)
            if file_name:
                part.add_header("Content-Disposition", "attachment", filename=file_name)
            package.attach(part)
        body = package.as_bytes(policy=email.policy.HTTP).partition(b"\r\n\r\n")[2]
        status, headers, answer = self.connector.post(body, package["Content-Type"])
        self.assertEqual(status, 200, answer[:2000])
        response = harness.parse_xml(answer).find(jdf("Response"))

        self.assert_nothing_outside_the_connector(token)
        if response.get("ReturnCode") != "0":
            self.assertIsNotNone(response.find(jdf("Notification")))
            return
        queue_entry_id = harness.queue_entry_id(response)
        cache = os.path.realpath(self.connector.settings["Listener/FileCacheFolder"])
        for row in self.database.rows("SELECT CACFILEPATH FROM CONTENT WHERE QENTRYID='%s'" % queue_entry_id):
            self.assertEqual(os.path.dirname(os.path.realpath(row["CACFILEPATH"])), cache, row)
            with open(row["CACFILEPATH"], "rb") as f:
                self.assertEqual(f.read(), PDF)

    def assert_nothing_outside_the_connector(self, token):
        """No file whose name holds token below the work folder or in /tmp
        but inside the connector's own folder."""
        stray = [os.path.join(folder, name) for folder, _, files in os.walk(harness.WORK_BASE)
                 for name in files if token in name]
        stray += [os.path.join("/tmp", name) for name in os.listdir("/tmp") if token in name]
        inside = [path for path in stray
                  if os.path.realpath(path).startswith(os.path.realpath(self.connector.folder) + os.sep)]
        self.assertEqual(sorted(set(stray) - set(inside)), [], "files outside the connector's folders")

    def test_hostile_ticket_file_names_stay_inside_the_job_folder(self):
        token = "e2e-hostile-user-%d" % os.getpid()
        content = self.gated(["fetched%2F..%2F..%2F" + token + "-url.pdf"])
        content.release_all()
        name = next(iter(content.files))
        jdf_bytes = peers.job_fetching("BAD-USER-NAME", content.url(name)).replace(
            b"<FileSpec URL=", b'<FileSpec UserFileName="../../../../../../../../tmp/%s-user.pdf" URL='
            % token.encode())
        queue_entry_id = self.submit(jdf_bytes)
        path = dict(self.imported("BAD-USER-NAME").properties)["PathToRTL"]
        job_folder = os.path.join(self.connector.settings["DownloadPath/Path"], queue_entry_id)
        self.assertEqual(os.path.dirname(os.path.realpath(path)), os.path.realpath(job_folder))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), PDF)
        self.assert_nothing_outside_the_connector(token)

    def test_content_url_outside_the_roots_fails_preflight_and_fetches_nothing(self):
        outside = os.path.join(os.path.dirname(self.connector.folder), "outside-the-roots.pdf")
        with open(outside, "wb") as f:
            f.write(PDF)
        for number, url in enumerate(("file://" + outside, outside, "file:///etc/passwd",
                                      "file://" + self.connector.folder + "/cache/../../outside-the-roots.pdf")):
            with self.subTest(url=url):
                job_id = "BAD-ROOT-%d" % number
                queue_entry_id = self.submit(peers.job_fetching(job_id, url))
                row = self.ticket_reaches(queue_entry_id, STATE=ABORTED)
                self.assertEqual(row["STATUSMSG"], "Preflighting Failed")
                self.assert_never_imported(job_id)
                folder = os.path.join(self.connector.settings["DownloadPath/Path"], queue_entry_id)
                copied = [name for _, _, files in os.walk(folder) for name in files]
                self.assertEqual(copied, [], "nothing fetched into the job folder")
                self.assertEqual(self.database.rows("SELECT REMOTEURL FROM CONTENT WHERE QENTRYID='%s'"
                                                    % queue_entry_id), [])

    def test_ticket_url_outside_the_roots_is_refused(self):
        outside = os.path.join(os.path.dirname(self.connector.folder), "outside-the-roots.jdf")
        with open(outside, "wb") as f:
            f.write(harness.printable_job("BAD-TICKET", ["page.pdf"]))
        rows_before = self.database.rows("SELECT QENTRYID FROM JDFTICKET")
        for url in ("file://" + outside, outside, "file:///etc/passwd"):
            with self.subTest(url=url):
                status, headers, answer = self.connector.post(
                    harness.jmf_document(harness.submit_queue_entry(jdf_url=url)))
                self.assert_refusal(status, headers, answer)
        self.assertEqual(self.database.rows("SELECT QENTRYID FROM JDFTICKET"), rows_before)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
