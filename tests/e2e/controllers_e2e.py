"""The connector as a controller built on the CIP4 library drives it: the
device found from KnownDevices alone, what it takes asked of KnownMessages,
then every kind listed sent to the advertised JMF URL, in the JDF 1.3 forms
and in the forms the CIP4 library builds (the queue entry inside
<Type>Params/QueueFilter, AbortQueueEntry with its EndStatus). Every
answer, every signal and the returned JDF are checked against the JDF 1.3
schema (the copy in schema/) with xmllint, and every ResourceAudit of a
returned JDF must hold its ResourceLink. Tickets and their files named by
"file:/" URLs, as the library writes local files, are fetched from the
local source folders and refused from anywhere else. One jdfsvc and one
job-server double serve every case.

Usage: controllers_e2e.py BUILD_BIN WORK_BASE"""
import http.client
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse
from xml.etree import ElementTree

import harness
import peers
from harness import jdf

GROUP = harness.Group("controllers")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "schema", "JDF.xsd")
PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
QUEUE_ENTRY_COMMANDS = ("HoldQueueEntry", "ResumeQueueEntry", "SuspendQueueEntry", "AbortQueueEntry",
                        "RemoveQueueEntry")


def message(family, kind, body="", message_id=None):
    return '<%s ID="%s" Type="%s" xsi:type="%s%s">%s</%s>' % (
        family, message_id or "%s_%s" % (family[0], kind), kind, family, kind, body, family)


def library_queue_entry_command(kind, queue_entry_id):
    """A queue entry command as the CIP4 library builds it: the entry named
    in the QueueFilter of the command's parameters, AbortQueueEntry with the
    status the entry is to end in."""
    end_status = ' EndStatus="Aborted"' if kind == "AbortQueueEntry" else ""
    return message("Command", kind, '<%sParams%s><QueueFilter><QueueEntryDef QueueEntryID="%s"/></QueueFilter>'
                                    '</%sParams>' % (kind, end_status, queue_entry_id, kind))


def jdf13_queue_entry_command(kind, queue_entry_id):
    return peers.queue_entry_command(kind, queue_entry_id)


FORMS = (("CIP4 library", library_queue_entry_command), ("JDF 1.3", jdf13_queue_entry_command))


def proof_job(job_id):
    """printable_job(job_id) as the DigitalPrinting node of a Product whose
    Approval node comes first."""
    printing = harness.printable_job(job_id, ["page.pdf"]).decode().split("\n", 1)[1].strip()
    printing = re.sub(r'<JDF [^>]*? ID="n1"', '<JDF ID="n3"', printing, count=1)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<JDF xmlns="%s" xmlns:ZQL="%s" ID="n1" Type="Product" JobID="%s"'
            ' JobPartID="P1" Status="Waiting" Version="1.3" DescriptiveName="%s">'
            '<JDF ID="n2" Type="Approval" JobPartID="P1.1" Status="Waiting"/>%s</JDF>\n'
            % (harness.JDF_NS, harness.ZQL_NS, job_id, harness.job_name(job_id), printing)).encode()


def schema_problems(folder, documents):
    """Checks (name, bytes) documents against the JDF 1.3 schema in one
    xmllint run; the names of those that fail, with xmllint's lines."""
    paths = {}
    for number, (name, data) in enumerate(documents):
        path = os.path.join(folder, "%03d-%s.xml" % (number, re.sub("[^A-Za-z0-9]+", "-", name)))
        with open(path, "wb") as f:
            f.write(data)
        paths[path] = name
    run = subprocess.run(["xmllint", "--noout", "--schema", SCHEMA] + sorted(paths), stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, timeout=300)
    output = run.stdout.decode("utf-8", "replace")
    problems = []
    for path, name in sorted(paths.items()):
        if "%s validates" % path not in output:
            problems.append("%s (%s):\n  %s" % (name, path, "\n  ".join(
                line for line in output.splitlines() if line.startswith(path))))
    return problems


def audits_without_link(data):
    """The ResourceAudits of a JDF (bytes) that hold no ResourceLink, which
    the CIP4 library's validity check refuses."""
    return [ElementTree.tostring(audit, encoding="unicode")
            for audit in harness.parse_xml(data).iter(jdf("ResourceAudit"))
            if not any(child.tag.endswith("Link") for child in audit)]


def without_media(ticket):
    """A JDF (bytes) of printable_job without its Media and MediaLink."""
    return re.sub(rb'<Media ID="m1"[^>]*/>|<MediaLink rRef="m1"[^>]*/>', b"", ticket)


def post_message(documents, path, text=None, package=None, expected_code=None):
    """Posts one message (text, or a package of (body, content type)) to
    path and returns its Response; the answer joins documents as (what,
    bytes) for the schema."""
    body, content_type = package or (harness.jmf_document(text), harness.JMF_TYPE)
    status, headers, answer = GROUP.connector.post(body, content_type, path)
    if status != 200 or not headers.get("content-type", "").startswith(harness.JMF_TYPE):
        raise AssertionError("answer %d: %r\n%s" % (status, answer[:2000], GROUP.connector.log_tail()))
    responses = harness.parse_xml(answer).findall(jdf("Response"))
    if len(responses) != 1:
        raise AssertionError("%d Responses in %r" % (len(responses), answer))
    response = responses[0]
    what = "%s %s" % (response.get("Type"), path)
    documents.append((what, answer))
    if expected_code is not None and response.get("ReturnCode") != str(expected_code):
        raise AssertionError("%s answered %s, not %s: %r" % (what, response.get("ReturnCode"), expected_code,
                                                              answer))
    return response


class ControllerTestCase(harness.ConnectorTestCase):
    """Keeps every document the connector sends the controller in a case and
    checks them against the schema when the case ends."""
    group = GROUP

    @classmethod
    def setUpClass(cls):
        cls.returns = GROUP.recorder()
        # The controller knows the connector's address and nothing else.
        devices = post_message([], "/", message("Query", "KnownDevices"), expected_code=0)
        urls = [device.get("JMFURL") for device in devices.iter(jdf("Device"))]
        if len(urls) != 1:
            raise AssertionError("KnownDevices lists %r" % urls)
        cls.jmf_url = urls[0]
        cls.path = urllib.parse.urlsplit(cls.jmf_url).path
        cls.device_id = urllib.parse.unquote(cls.path[1:])
        known = post_message([], cls.path, message("Query", "KnownMessages"), expected_code=0)
        cls.listed = sorted((family, service.get("Type")) for service in known.findall(jdf("MessageService"))
                            for family in ("Command", "Query") if service.get(family) == "true")

    def setUp(self):
        self.documents = []

    def tearDown(self):
        folder = tempfile.mkdtemp(prefix="schema-", dir=GROUP.folder)
        problems = schema_problems(folder, self.documents)
        self.assertEqual(problems, [], "documents that fail the JDF 1.3 schema:\n" + "\n".join(problems))
        # The schema leaves a ResourceAudit's link optional; JDF and the CIP4
        # library's check do not.
        for what, data in self.documents:
            if what == "returned JDF":
                self.assertEqual(audits_without_link(data), [], "a ResourceAudit without its ResourceLink")

    def command(self, text, expected_code=0, path=None):
        """The Response to one message sent to the advertised URL."""
        return post_message(self.documents, path or self.path, text, expected_code=expected_code)

    def submit(self, jdf_bytes, contents=(), **command):
        """Submits a package to the advertised URL; its queue entry id."""
        command.setdefault("return_jmf", self.returns.url("/return"))
        package = harness.mime_package(harness.jmf_document(harness.submit_queue_entry(**command)), jdf_bytes,
                                       contents)
        return harness.queue_entry_id(post_message(self.documents, self.path, package=package, expected_code=0))

    def gated_entry(self, job_id):
        """An entry that stays Waiting: its file is fetched from a peer that
        answers only when the case ends."""
        content = peers.GatedContent({"held.pdf": PDF})
        self.addCleanup(content.stop)
        queue_entry_id = self.submit(peers.job_fetching(job_id, content.url("held.pdf")))
        self.wait_until(lambda: content.fetched("held.pdf"), 20, "the fetch of %s" % job_id)
        return queue_entry_id

    def keep(self, what, data):
        """A document the connector sent elsewhere (a signal, a return)."""
        self.documents.append((what, data))

    def returned_jdf(self, job_id):
        """The JDF (bytes) of job_id's return to /job_id; the package's JMF
        and JDF are kept for the checks."""
        package = self.wait_until(lambda: self.returns.received("/" + job_id), 20, "the return of " + job_id)[0]
        jmf_part, jdf_part = harness.parse_mime(package.body, package.headers["content-type"])
        self.keep("returned JMF", jmf_part.get_payload(decode=True))
        self.keep("returned JDF", jdf_part.get_payload(decode=True))
        return jdf_part.get_payload(decode=True)


class Discovery(ControllerTestCase):
    def test_known_devices_advertises_the_url_the_device_answers_at(self):
        self.assertEqual(self.jmf_url, self.connector.url(self.path))
        rows = self.database.rows("SELECT DEVICEID FROM DEVICE")
        self.assertEqual([row["DEVICEID"] for row in rows], [self.device_id])
        for path in ("/", self.path):
            devices = self.command(message("Query", "KnownDevices"), path=path)
            self.assertEqual([d.get("JMFURL") for d in devices.iter(jdf("Device"))], [self.jmf_url])
        # The connector's own version range only when it is set.
        self.assertNotIn("{%s}MinIntegrationVer" % harness.ZQL_NS, devices.attrib)
        queue = self.command(message("Query", "QueueStatus", "<QueueFilter/>")).find(jdf("Queue"))
        self.assertEqual([d.get("DeviceID") for d in queue.findall(jdf("Device"))], [self.device_id])
        # The device page lists the same URL.
        connection = http.client.HTTPConnection("127.0.0.1", self.connector.port, timeout=60)
        try:
            connection.request("GET", self.path)
            page = connection.getresponse()
            self.assertEqual(page.status, 200)
            self.assertIn(self.jmf_url.encode(), page.read())
        finally:
            connection.close()

    def test_known_messages_lists_every_kind_the_connector_handles(self):
        expected = [("Command", kind) for kind in QUEUE_ENTRY_COMMANDS + (
            "SubmitQueueEntry", "ResubmitQueueEntry", "HoldQueue", "ResumeQueue", "Resource",
            "StopPersistentChannel", "KnownMessages", "QueueStatus")]
        expected += [("Query", kind) for kind in ("KnownDevices", "KnownMessages", "QueueStatus", "Status",
                                                  "SubmissionMethods")]
        self.assertEqual(self.listed, sorted(expected))
        self.command(message("Query", "KnownMessages"))
        # What is not listed is not implemented, a Resource query among them.
        self.command(message("Query", "Resource", '<ResourceQuParams ResourceName="Media"/>'), expected_code=5)
        self.command(message("Command", "ReturnQueueEntry"), expected_code=5)
        self.command(message("Query", "Notification"), expected_code=5)

    def test_every_listed_kind_is_answered_in_each_form(self):
        held = self.submit(harness.printable_job("CONTROLLERS-EVERY", ["page.pdf"]), [("page.pdf", PDF)],
                           hold=True)
        unknown = "CONTROLLERS-NO-SUCH-ENTRY"
        resubmission = harness.mime_package(
            harness.jmf_document(message("Command", "ResubmitQueueEntry",
                                         '<ResubmissionParams QueueEntryID="%s" URL="cid:job.jdf"/>' % held)),
            harness.printable_job("CONTROLLERS-EVERY", ["page.pdf"]), [("page.pdf", PDF)])
        sent = {
            ("Command", "SubmitQueueEntry"): lambda: self.submit(
                harness.printable_job("CONTROLLERS-EVERY-2", ["page.pdf"]), [("page.pdf", PDF)], hold=True),
            ("Command", "ResubmitQueueEntry"): lambda: post_message(self.documents, self.path, package=resubmission,
                                                                    expected_code=0),
            ("Command", "HoldQueue"): lambda: self.command(message("Command", "HoldQueue", "<QueueFilter/>")),
            ("Command", "ResumeQueue"): lambda: self.command(message("Command", "ResumeQueue", "<QueueFilter/>")),
            ("Command", "Resource"): lambda: self.command(message(
                "Command", "Resource", '<ResourceCmdParams ResourceName="Media" UpdateMethod="Incremental">'
                '<Media ID="rm1" Class="Consumable" Status="Available" ProductID="CTRL-Vinyl" MediaUnit="Roll"'
                ' Dimension="3888 0"/></ResourceCmdParams>')),
            ("Command", "StopPersistentChannel"): lambda: self.command(message(
                "Command", "StopPersistentChannel", '<StopPersChParams URL="%s" MessageType="Status"/>'
                % self.returns.url("/nothing"))),
            ("Query", "KnownDevices"): lambda: self.command(message("Query", "KnownDevices")),
            ("Query", "Status"): lambda: self.command(message("Query", "Status", "<StatusQuParams/>")),
            ("Query", "SubmissionMethods"): lambda: self.command(message("Query", "SubmissionMethods")),
        }
        for family in ("Command", "Query"):
            sent[(family, "KnownMessages")] = lambda family=family: self.command(message(family, "KnownMessages"))
            sent[(family, "QueueStatus")] = lambda family=family: self.command(
                message(family, "QueueStatus", "<QueueFilter/>"))
        for kind in QUEUE_ENTRY_COMMANDS:
            # Both forms name the entry alike: an entry that does not exist.
            sent[("Command", kind)] = lambda kind=kind: [self.command(form(kind, unknown), expected_code=105)
                                                        for _, form in FORMS]
        for kind in self.listed:
            with self.subTest(kind):
                self.assertIn(kind, sent, "no message for a kind KnownMessages lists")
                sent[kind]()


class QueueEntryCommands(ControllerTestCase):
    def test_both_forms_hold_resume_suspend_abort_and_remove_alike(self):
        for name, form in FORMS:
            with self.subTest(name):
                queue_entry_id = self.gated_entry("CONTROLLERS-" + name.replace(" ", "-").replace(".", ""))

                def entry_status(response):
                    queue = response.find(jdf("Queue"))
                    self.assertEqual((queue.get("DeviceID"), queue.get("Status")), (self.device_id, "Running"))
                    return queue.find(jdf("QueueEntry")).get("Status")

                self.assertEqual(entry_status(self.command(form("HoldQueueEntry", queue_entry_id))), "Held")
                self.assertEqual(entry_status(self.command(form("ResumeQueueEntry", queue_entry_id))), "Waiting")
                # A waiting entry cannot be suspended: refused, and the answer says why.
                refused = self.command(form("SuspendQueueEntry", queue_entry_id), expected_code=115)
                self.assertEqual(entry_status(refused), "Waiting")
                self.assertEqual(entry_status(self.command(form("AbortQueueEntry", queue_entry_id))), "Aborted")
                self.assertEqual(self.database.ticket(queue_entry_id)["STATE"], "8")
                self.assertEqual(entry_status(self.command(form("RemoveQueueEntry", queue_entry_id))), "Removed")
                # Neither form names the entry: refused as before.
                self.command(form("HoldQueueEntry", "").replace(' QueueEntryID=""', ""), expected_code=7)

    def test_queue_commands_and_a_resubmission(self):
        held = self.command(message("Command", "HoldQueue", "<QueueFilter/>")).find(jdf("Queue"))
        self.assertEqual(held.get("Status"), "Held")
        resumed = self.command(message("Command", "ResumeQueue", "<QueueFilter/>")).find(jdf("Queue"))
        self.assertEqual(resumed.get("Status"), "Running")

        queue_entry_id = self.submit(harness.printable_job("CONTROLLERS-RESUBMIT", ["page.pdf"]),
                                     [("page.pdf", PDF)], hold=True)
        self.ticket_reaches(queue_entry_id, STATE=3)
        resubmission = message("Command", "ResubmitQueueEntry",
                               '<ResubmissionParams QueueEntryID="%s" URL="cid:job.jdf"/>' % queue_entry_id)
        package = harness.mime_package(harness.jmf_document(resubmission),
                                       harness.printable_job("CONTROLLERS-RESUBMIT", ["page.pdf"]), [("page.pdf", PDF)])
        response = post_message(self.documents, self.path, package=package, expected_code=0)
        entry = response.find(jdf("Queue")).find(jdf("QueueEntry"))
        self.assertEqual((entry.get("QueueEntryID"), entry.get("Status")), (queue_entry_id, "Held"))
        self.command(peers.queue_entry_command("AbortQueueEntry", queue_entry_id))
        self.command(message("Command", "Resource",
                             '<ResourceCmdParams ResourceName="Media" UpdateMethod="Incremental">'
                             '<Media ID="rm1" Class="Consumable" Status="Available" ProductID="CTRL-Vinyl"'
                             ' MediaUnit="Roll" Dimension="3888 0"/></ResourceCmdParams>'))


class StatusPolls(ControllerTestCase):
    def test_a_status_poll_answers_only_the_entries_its_parameters_name(self):
        queue_entry_id = self.gated_entry("CONTROLLERS-POLL")
        other_entry_id = self.gated_entry("CONTROLLERS-POLL-OTHER")
        # (StatusQuParams attributes, the entry answered; None: refused 105)
        for params, expected in (
                ('JobID="CONTROLLERS-POLL"', queue_entry_id),
                ('JobID="CONTROLLERS-POLL" JobPartID="P1"', queue_entry_id),
                ('QueueEntryID="%s" JobPartID="P1"' % queue_entry_id, queue_entry_id),
                ('JobID="CONTROLLERS-POLL" JobPartID="NO-SUCH-PART"', None),
                ('QueueEntryID="%s" JobPartID="NO-SUCH-PART"' % queue_entry_id, None),
                ('QueueEntryID="%s" JobID="CONTROLLERS-POLL"' % other_entry_id, None),
                ('QueueEntryID="NO-SUCH-ENTRY"', None)):
            polled = self.command(message("Query", "Status", "<StatusQuParams %s/>" % params),
                                  expected_code=0 if expected else 105)
            answered = [phase.get("QueueEntryID") for phase in polled.iter(jdf("JobPhase"))]
            self.assertEqual(answered, [expected] if expected else [], params)


class SignalsAndReturns(ControllerTestCase):
    def test_a_printed_job_signals_and_returns_what_a_strict_front_end_reads(self):
        subscriber = self.group.recorder()
        self.connector.register_recipient(subscriber.url("/job"), "Q-CONTROLLERS-JOB")
        # A controller subscribes where it found the device.
        device = self.command(message("Query", "Status", '<Subscription URL="%s"/><StatusQuParams '
                                      'DeviceDetails="Brief"/>' % subscriber.url("/device"), "Q-CONTROLLERS-DEVICE"))
        self.assertEqual(device.get("Subscribed"), "true")

        queue_entry_id = self.submit(harness.printable_job("CONTROLLERS-PRINT", ["page.pdf"]), [("page.pdf", PDF)])
        job = self.command(message("Query", "Status", '<Subscription URL="%s"/><StatusQuParams JobID="%s" '
                                   'JobDetails="Full"/>' % (subscriber.url("/job"), "CONTROLLERS-PRINT"),
                                   "Q-CONTROLLERS-JOB"))
        self.assertEqual(job.get("Subscribed"), "true")
        printer_job = self.imported("CONTROLLERS-PRINT").id
        # Asked once: the status itself, no subscription touched.
        polled = self.command(message("Query", "Status", '<StatusQuParams JobID="CONTROLLERS-PRINT"/>'))
        self.assertEqual(polled.find(jdf("DeviceInfo")).find(jdf("JobPhase")).get("QueueEntryID"), queue_entry_id)
        self.assertIsNotNone(self.command(message("Query", "Status", '<StatusQuParams DeviceDetails="Brief"/>'))
                             .find(jdf("DeviceInfo")).get("DeviceStatus"))

        self.double.print_job(printer_job, harness.job_name("CONTROLLERS-PRINT"), copies=2)
        self.double.emit("PrinterStateChanged", state=3, detail="Printing")
        self.ticket_reaches(queue_entry_id, STATE=7)
        package = self.wait_until(lambda: self.returns.received("/return"), 20, "the return package")[0]

        def completed():
            phases = [harness.parse_xml(r.body).find(".//" + jdf("JobPhase")) for r in subscriber.received("/job")]
            return phases if phases and phases[-1].get("Status") == "Completed" else None

        phases = self.wait_until(completed, 20, "the Completed job signal")
        percentages = [float(p.get("PercentCompleted")) for p in phases if p.get("PercentCompleted") is not None]
        self.assertEqual(percentages, sorted(percentages), "the percentage never goes back")
        self.assertTrue(all(0 <= p <= 100 for p in percentages), percentages)
        self.assertEqual(percentages[-1], 100)
        subscriber.wait_for(1, 20, "/device", self.connector)
        for request in subscriber.received():
            self.keep("signal to %s" % request.path, request.body)

        jmf_part, jdf_part = harness.parse_mime(package.body, package.headers["content-type"])
        self.keep("returned JMF", jmf_part.get_payload(decode=True))
        self.keep("returned JDF", jdf_part.get_payload(decode=True))
        # RFC 2392: the header in angle brackets, the URL without.
        for part in (jmf_part, jdf_part):
            self.assertRegex(part["Content-ID"], r"^<[^<>]+>$")
        params = harness.parse_xml(jmf_part.get_payload(decode=True)).find(".//" + jdf("ReturnQueueEntryParams"))
        self.assertEqual(params.get("URL"), "cid:" + jdf_part["Content-ID"][1:-1])
        self.assertEqual(jdf_part.get_filename(), harness.job_name("CONTROLLERS-PRINT") + ".jdf")
        returned = harness.parse_xml(jdf_part.get_payload(decode=True))
        phase_times = returned.findall(".//" + jdf("PhaseTime"))
        self.assertTrue(phase_times)
        self.assertEqual([p.attrib for p in phase_times if p.get("Status") == "InProgress" or not p.get("End")], [])

        stop = self.command(message("Command", "StopPersistentChannel", '<StopPersChParams ChannelID="%s" '
                                    'URL="%s" MessageType="Status"/>' % ("Q-CONTROLLERS-DEVICE",
                                                                          subscriber.url("/device"))))
        self.assertEqual(stop.get("ReturnCode"), "0")
        self.assertEqual(self.database.rows("SELECT ID FROM STATSSUBS WHERE REFID='Q-CONTROLLERS-DEVICE'"), [])



class TicketForms(ControllerTestCase):
    def test_tickets_as_controllers_write_them_are_printed_and_returned_whole(self):
        stylesheet = b'<?xml-stylesheet type="text/xsl" href="ticket.xsl"?>'
        # (what, job id, ticket's run list URL, Content-ID of the file's part, ticket form)
        forms = (
            ("JDF namespace with a prefix", "CONTROLLERS-PREFIX", "cid:page.pdf", "page.pdf", peers.with_jdf_prefix),
            ("cid: URL with escapes", "CONTROLLERS-ESCAPED", "cid:page%20one.pdf", "page one.pdf", lambda j: j),
            ("processing instructions", "CONTROLLERS-PI", "cid:page.pdf", "page.pdf",
             lambda j: j.replace(b"?>\n", b"?>\n" + stylesheet, 1).replace(b"<ResourcePool>", b"<?vendor x?><ResourcePool>")),
        )
        for what, job_id, url, content_id, form in forms:
            with self.subTest(what):
                ticket = form(harness.printable_job(job_id, ["x"]).replace(b"cid:x", url.encode()))
                self.submit(ticket, [(content_id, PDF)], return_jmf=self.returns.url("/" + job_id))
                printer_job = self.imported(job_id)
                self.assertEqual(dict(printer_job.properties)["Copies"], "2")
                self.double.print_job(printer_job.id, harness.job_name(job_id), copies=2)
                returned_jdf = self.returned_jdf(job_id)
                # What the ticket holds besides elements comes back with it.
                for kept in (stylesheet, b"<?vendor x?>"):
                    self.assertEqual(kept in returned_jdf, kept in ticket, kept)
                returned = harness.parse_xml(returned_jdf)
                self.assertEqual(returned.get("Status"), "Completed")
                # The printer's audits in the ticket's own pools, in the JDF namespace.
                self.assertEqual(len(returned.findall(jdf("ResourcePool"))), 1)
                self.assertEqual(len(returned.findall(jdf("AuditPool"))), 1)
                self.assertTrue(returned.findall(jdf("AuditPool") + "/" + jdf("PhaseTime")))
                media = returned.find(jdf("ResourcePool")).findall(jdf("Media"))
                self.assertEqual([m.get("ID") for m in media], ["m1"])

    def test_a_proof_job_is_returned_with_its_verification_audit_as_jdf_has_it(self):
        job_id = "CONTROLLERS-PROOF"
        self.submit(proof_job(job_id), [("page.pdf", PDF)], return_jmf=self.returns.url("/" + job_id))
        self.double.print_job(self.imported(job_id).id, harness.job_name(job_id), copies=1)
        returned = harness.parse_xml(self.returned_jdf(job_id))
        approval = [node for node in returned.iter(jdf("JDF")) if node.get("Type") == "Approval"]
        self.assertEqual(len(approval), 1)
        notification = approval[0].find(jdf("AuditPool")).find(jdf("Notification"))
        self.assertEqual(notification.get("Class"), "Information")
        # The verifier's result is the maker's extension, not JDF's.
        self.assertEqual([child.tag for child in notification], [harness.zql("Verifier_Status")])

    def test_messages_with_the_jdf_namespace_prefixed_are_read_alike(self):
        queue_entry_id = self.gated_entry("CONTROLLERS-PREFIXED-JMF")
        for kind, status in (("HoldQueueEntry", "Held"), ("ResumeQueueEntry", "Waiting")):
            text = peers.with_jdf_prefix(harness.jmf_document(library_queue_entry_command(kind, queue_entry_id)))
            response = post_message(self.documents, self.path, package=(text, harness.JMF_TYPE), expected_code=0)
            self.assertEqual(response.find(jdf("Queue")).find(jdf("QueueEntry")).get("Status"), status)


class FileUrls(ControllerTestCase):
    """A controller built on the CIP4 library names local files as its
    UrlUtil writes them: "file:/path", spaces escaped."""

    def sources(self, root):
        """A folder of the case's own below root holding a ticket without
        media, job id and file names from the folder's name, whose run list
        names the PDF beside it by a "file:/" URL, spaces escaped; (job id,
        ticket URL, folder)."""
        folder = tempfile.mkdtemp(prefix="file-urls-", dir=root)
        name = os.path.basename(folder)
        job_id = "CONTROLLERS-" + name.upper()
        page = os.path.join(folder, "page of %s.pdf" % name)
        ticket = os.path.join(folder, "job of %s.jdf" % name)
        with open(page, "wb") as f:
            f.write(PDF)
        with open(ticket, "wb") as f:
            f.write(without_media(peers.job_fetching(job_id, "file:" + urllib.parse.quote(page))))
        return job_id, "file:" + urllib.parse.quote(ticket), folder

    def test_a_ticket_and_its_file_named_by_file_urls_are_printed_and_returned_completed(self):
        # The download folder is one of the local source folders.
        job_id, url, _ = self.sources(self.connector.settings["DownloadPath/Path"])
        self.command(harness.submit_queue_entry(jdf_url=url, return_jmf=self.returns.url("/" + job_id)))
        printer_job = self.imported(job_id)
        with open(dict(printer_job.properties)["PathToRTL"], "rb") as f:
            self.assertEqual(f.read(), PDF)
        self.double.print_job(printer_job.id, harness.job_name(job_id), copies=2)
        returned = harness.parse_xml(self.returned_jdf(job_id))
        self.assertEqual(returned.get("Status"), "Completed")
        self.assertEqual(returned.find(jdf("ResourcePool")).findall(jdf("Media")), [])
        # The ink is audited with its link; there is no media to audit.
        audited = [[child.tag for child in audit] for audit in returned.iter(jdf("ResourceAudit"))]
        self.assertTrue(audited)
        self.assertEqual([links for links in audited if links != [jdf("InkLink")]], [])

    def test_file_urls_outside_the_local_source_folders_are_refused_and_leave_nothing(self):
        job_id, url, folder = self.sources(os.path.dirname(self.connector.folder))
        response = self.command(harness.submit_queue_entry(jdf_url=url, return_jmf=self.returns.url("/" + job_id)),
                                expected_code=6)
        notification = response.find(jdf("Notification"))
        self.assertEqual(notification.get("Class"), "Error")
        self.assertIn("IDS_FAIL_DNLOD_JDF_FILE_FRM " + url, notification.find(jdf("Comment")).text)
        self.assertIsNone(response.find(".//" + jdf("QueueEntry")))
        self.assertEqual(self.database.rows("SELECT QENTRYID FROM JDFTICKET WHERE JOBID='%s'" % job_id), [])
        self.assertEqual(self.database.rows("SELECT CONTENTID FROM CONTENT WHERE LOCATE('%s', REMOTEURL) > 0"
                                            % os.path.basename(folder)), [])
        copied = [name for _, _, names in os.walk(self.connector.folder) for name in names
                  if os.path.basename(folder) in name]
        self.assertEqual(copied, [], "nothing of the refused ticket is kept")
        self.assertIsNone(self.double.import_of(harness.job_name(job_id)))


if __name__ == "__main__":
    sys.exit(harness.run_tests())
