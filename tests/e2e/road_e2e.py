"""A job's road through the whole connector, as its users see it: the
submission up to the printer's import, the printer's events with the
audits and signals they bring, and the return of the finished ticket. One
jdfsvc and one job-server double serve every case.

Usage: road_e2e.py BUILD_BIN WORK_BASE"""
import os
import sys
import time

import harness
from harness import jdf, zql

GROUP = harness.Group("road")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

# A PDF part whose bytes a text or line-end conversion would change.
PDF = b"%PDF-1.4\r\n" + bytes(range(256)) + b"\n%%EOF\n"
POINTS_PER_INCH = 72.0
SQUARE_POINTS_PER_SQUARE_FOOT = 144.0 * 72 * 72
LITRES_PER_ML = 0.001


class RoadTestCase(harness.ConnectorTestCase):
    group = GROUP

    @classmethod
    def setUpClass(cls):
        # The front end's JMF return URL (not a registered recipient).
        cls.returns = GROUP.recorder()

    def submit(self, job_id, files=("page.pdf",), contents=None, **command):
        """Submits printable_job(job_id) with its files; the queue entry id."""
        contents = contents or [(name, PDF) for name in files]
        response = self.connector.submit(harness.printable_job(job_id, list(files)), contents, **command)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)

    def imported(self, job_id):
        """The double's Import of job_id, once it arrived."""
        return self.wait_until(lambda: self.double.import_of(harness.job_name(job_id)), 20,
                               "the import of %s" % job_id)

    def ticket_reaches(self, queue_entry_id, **columns):
        """The JDFTICKET row once its columns hold the values given."""
        wanted = {name: str(value) for name, value in columns.items()}

        def matches():
            row = self.database.ticket(queue_entry_id)
            return row if row and all(row[name] == value for name, value in wanted.items()) else None

        return self.wait_until(matches, 20, "entry %s with %s" % (queue_entry_id, wanted))

    def stored_jdf(self, queue_entry_id):
        return harness.parse_xml(self.database.ticket(queue_entry_id, "JDF")["JDF"])


class SubmissionToImport(RoadTestCase):
    def test_package_is_answered_waiting_and_imported_with_its_options_and_file(self):
        response = self.connector.submit(harness.printable_job("ROAD-SUBMIT", ["page.pdf"], amount=2),
                                         [("page.pdf", PDF)], return_jmf=self.returns.url("/return"))
        self.assertEqual(response.get("ReturnCode"), "0")
        entry = response.find(jdf("QueueEntry"))
        self.assertEqual((entry.get("Status"), entry.get("JobID"), entry.get("JobPartID")),
                         ("Waiting", "ROAD-SUBMIT", "P1"))
        queue_entry_id = entry.get("QueueEntryID")

        row = self.ticket_reaches(queue_entry_id, STATE=1)
        self.assertEqual(row["PREVSTATE"], "2", "the entry was Waiting before it went to the printer")
        self.assertEqual(row["JMFRETURL"], self.returns.url("/return"))
        record = self.imported("ROAD-SUBMIT")
        properties = dict(record.properties)
        self.assertEqual(properties["Copies"], "2")
        # The printer's values of harness.MARLO_OPTIONS.
        self.assertEqual({name: properties.get(name) for name in (
            "FullBleed", "Mirror", "Center", "Unidirectional", "InterlaceMode", "SmoothLevel", "ShutterMode",
            "GlossMode", "CarriageSpeed", "CuringLevel", "AddHeader", "AddFooter", "WorkspaceName")},
            {"FullBleed": "1", "Mirror": "0", "Center": "1", "Unidirectional": "true", "InterlaceMode": "3",
             "SmoothLevel": "2", "ShutterMode": "2", "GlossMode": "1", "CarriageSpeed": "8", "CuringLevel": "3",
             "AddHeader": "0", "AddFooter": "1", "WorkspaceName": "Production"})
        staged = [arguments.split("|") for operation, arguments in self.double.calls()
                  if operation == "StagingBegun" and arguments.startswith(harness.job_name("ROAD-SUBMIT") + "|")]
        self.assertEqual([(fields[0], fields[2]) for fields in staged],
                         [(harness.job_name("ROAD-SUBMIT"), "Production")])

        # The file the printer is given is the part's bytes, in the
        # connector's cache, as the entry's CONTENT row says.
        path = properties["PathToRTL"]
        self.assertEqual(os.path.dirname(path), os.path.join(self.connector.folder, "cache"))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), PDF)
        content = self.database.rows("SELECT REMOTEURL, CACFILEPATH FROM CONTENT WHERE QENTRYID='%s'"
                                     % queue_entry_id)
        self.assertEqual(content, [{"REMOTEURL": "cid:page.pdf", "CACFILEPATH": path}])

        # "Log/JMF" keeps the received JMF and the answer as files.
        received = logged_jmf(self.connector, "JMFReceived", "SubmitQE_")
        answers = logged_jmf(self.connector, "JMFResponse", "ResSQE_")
        self.assertIn("SubmitQueueEntry", [c.get("Type") for root in received for c in root.findall(jdf("Command"))])
        self.assertIn(queue_entry_id, [e.get("QueueEntryID") for root in answers
                                       for e in root.iter(jdf("QueueEntry"))])

    def test_each_content_file_is_imported_on_its_own(self):
        first, second = b"%PDF-1.4 first\n" + PDF, b"%PDF-1.4 second\n" + PDF
        queue_entry_id = self.submit("ROAD-TWO", ["one.pdf", "two.pdf"],
                                     [("one.pdf", first), ("two.pdf", second)])
        name = harness.job_name("ROAD-TWO")

        def both_imports():
            found = [r for r in self.double.imports() if ("JobName", name) in r.properties]
            return found if len(found) == 2 else None

        records = self.wait_until(both_imports, 20, "two imports of ROAD-TWO")
        self.assertNotEqual(records[0].id, records[1].id)
        files = []
        for record in records:
            paths = [value for key, value in record.properties if key == "PathToRTL"]
            self.assertEqual(len(paths), 1, "each import names its own file only")
            with open(paths[0], "rb") as f:
                files.append(f.read())
        self.assertEqual(sorted(files), sorted([first, second]))
        self.ticket_reaches(queue_entry_id, STATE=1)

    def test_a_process_group_is_imported_with_the_name_and_copies_of_its_job(self):
        # The DigitalPrinting process group below the named product: the
        # node the connector makes of it inherits the product's name.
        ticket = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                  '<JDF xmlns="{jdf}" ID="n1" Type="Product" JobID="ROAD-GROUP" JobPartID="P1" Status="Waiting"'
                  ' Activation="Active" Version="1.3" DescriptiveName="{name}">'
                  '<JDF ID="n2" Type="ProcessGroup" Types="Interpreting Rendering DigitalPrinting"'
                  ' JobPartID="P1.1" Status="Waiting"><ResourcePool>'
                  '<RunList ID="r1" Class="Parameter" Status="Available"><LayoutElement>'
                  '<FileSpec URL="cid:page.pdf"/></LayoutElement></RunList>'
                  '<Component ID="c1" Class="Quantity" Status="Unavailable" ComponentType="FinalProduct"/>'
                  '</ResourcePool><ResourceLinkPool><RunListLink rRef="r1" Usage="Input"/>'
                  '<ComponentLink rRef="c1" Usage="Output" Amount="4"/></ResourceLinkPool></JDF>'
                  '</JDF>\n').format(jdf=harness.JDF_NS, name=harness.job_name("ROAD-GROUP"))
        response = self.connector.submit(ticket.encode(), [("page.pdf", PDF)])
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        properties = dict(self.imported("ROAD-GROUP").properties)
        self.assertEqual(properties["Copies"], "4")
        with open(properties["PathToRTL"], "rb") as f:
            self.assertEqual(f.read(), PDF)


class EventsAuditsAndSignals(RoadTestCase):
    def test_printed_job_signals_its_subscribers_and_is_audited(self):
        subscriber = self.group.recorder()
        self.connector.register_recipient(subscriber.url("/job"), "Q-EVENTS-JOB")
        self.connector.register_recipient(subscriber.url("/device"), "Q-EVENTS-DEVICE")
        queue_entry_id = self.submit("ROAD-EVENTS")
        printer_job = self.imported("ROAD-EVENTS").id

        job_answer = self.connector.response(harness.jmf_document(harness.status_subscription(
            "Q-EVENTS-JOB", subscriber.url("/job"), 'JobID="ROAD-EVENTS" JobDetails="Full"')))
        device_answer = self.connector.response(harness.jmf_document(harness.status_subscription(
            "Q-EVENTS-DEVICE", subscriber.url("/device"), 'DeviceDetails="Brief"')))
        for answer in (job_answer, device_answer):
            self.assertEqual((answer.get("ReturnCode"), answer.get("Subscribed")), ("0", "true"))
        rows = {row["REFID"]: row for row in self.database.rows(
            "SELECT REFID, URL, DEVICEID, QENTRYID, JOBID FROM STATSSUBS WHERE REFID LIKE 'Q-EVENTS-%'")}
        self.assertEqual((rows["Q-EVENTS-JOB"]["QENTRYID"], rows["Q-EVENTS-JOB"]["JOBID"]),
                         (queue_entry_id, "ROAD-EVENTS"))
        self.assertEqual((rows["Q-EVENTS-DEVICE"]["DEVICEID"], rows["Q-EVENTS-DEVICE"]["QENTRYID"]),
                         (harness.CONNECTOR_DEVICE, "-1"))

        self.double.print_job(printer_job, harness.job_name("ROAD-EVENTS"), copies=2)
        self.double.emit("PrinterStateChanged", state=3, detail="Printing")

        row = self.ticket_reaches(queue_entry_id, STATE=7)
        self.assertEqual((row["STATUS"], row["STATUSMSG"]), ("11", "Printed"))
        signals = self.wait_until(lambda: self.job_signals_until_completed(subscriber), 20,
                                  "the Completed job signal")
        # One signal per event: ticket active, two images, ticket finished.
        self.assertEqual([phase.get("Status") for phase in signals],
                         ["InProgress", "InProgress", "InProgress", "Completed"])
        for phase in signals:
            self.assertEqual((phase.get("JobID"), phase.get("QueueEntryID")), ("ROAD-EVENTS", queue_entry_id))
        self.assertEqual((signals[-1].get("PercentCompleted"), signals[-1].get("TotalAmount")), ("100", "2"))
        # A registered recipient asking for full job details gets the ticket.
        self.assertEqual(signals[-1].find(jdf("JDF")).get("JobID"), "ROAD-EVENTS")

        device_signals = self.wait_until(lambda: [s for s in self.signals(subscriber, "/device")
                                                  if s.get(zql("ExtraDeviceStatus")) == "Printing"],
                                         20, "the device signal of the printing printer")
        self.assertEqual(device_signals[0].get("DeviceStatus"), "Running")
        self.assertEqual({s.get("refID") for s in self.signal_elements(subscriber, "/device")}, {"Q-EVENTS-DEVICE"})
        self.wait_until(lambda: all(r["LASTSIGSENDSTATUS"] == "1" for r in self.database.rows(
            "SELECT LASTSIGSENDSTATUS FROM STATSSUBS WHERE REFID LIKE 'Q-EVENTS-%'")), 10,
            "both subscriptions marked as delivered")

        assert_printing_audits(self, self.stored_jdf(queue_entry_id), copies=2)

    def test_a_subscriber_refusing_its_signals_holds_nothing_back(self):
        refusing = self.group.recorder(status=500)
        queue_entry_id = self.submit("ROAD-REFUSING-SUBSCRIBER")
        printer_job = self.imported("ROAD-REFUSING-SUBSCRIBER").id
        answer = self.connector.response(harness.jmf_document(harness.status_subscription(
            "Q-REFUSING", refusing.url("/refusing"), 'JobID="ROAD-REFUSING-SUBSCRIBER"')))
        self.assertEqual(answer.get("ReturnCode"), "0")

        self.double.print_job(printer_job, harness.job_name("ROAD-REFUSING-SUBSCRIBER"), copies=1)
        self.ticket_reaches(queue_entry_id, STATE=7, STATUS=11)
        self.ticket_reaches(queue_entry_id, JDFSENDSTATUS=0)
        # Ticket active, one image, ticket finished: each signal tried once.
        refusing.wait_for(3, 10, "/refusing", self.connector)
        self.wait_until(lambda: self.database.rows(
            "SELECT LASTSIGSENDSTATUS FROM STATSSUBS WHERE REFID='Q-REFUSING'") == [{"LASTSIGSENDSTATUS": "0"}],
            10, "the refused subscription marked as not delivered")
        self.assertEqual(len(refusing.received("/refusing")), 3)

    def signal_elements(self, subscriber, path):
        """The Status Signal of each request at path, in arrival order."""
        signals = []
        for request in subscriber.received(path):
            self.assertEqual(request.headers["content-type"], harness.JMF_TYPE)
            signal = harness.parse_xml(request.body).find(jdf("Signal"))
            self.assertEqual(signal.get("Type"), "Status")
            signals.append(signal)
        return signals

    def signals(self, subscriber, path):
        """The DeviceInfo of each Status signal at path, in arrival order."""
        return [signal.find(jdf("DeviceInfo")) for signal in self.signal_elements(subscriber, path)]

    def job_signals_until_completed(self, subscriber):
        phases = [info.find(jdf("JobPhase")) for info in self.signals(subscriber, "/job")]
        return phases if phases and phases[-1].get("Status") == "Completed" else None


def logged_jmf(connector, kind, prefix):
    """The JMF documents of the connector's log files of a kind whose
    names begin with prefix."""
    folder = os.path.join(connector.folder, "log", kind)
    documents = []
    for name in sorted(os.listdir(folder)):
        if name.startswith(prefix):
            with open(os.path.join(folder, name), "rb") as f:
                documents.append(harness.parse_xml(f.read()))
    return documents


def assert_printing_audits(test, document, copies):
    """The audits print_job's events leave in the DigitalPrinting node:
    Print PhaseTimes with copy counts, the media and ink ResourceAudits with
    their good and waste amounts, and the ProcessRun."""
    pool = document.find(jdf("AuditPool"))
    test.assertIsNotNone(pool, "no AuditPool")
    phases = [p for p in pool.findall(jdf("PhaseTime")) if p.get(zql("TransType")) == "Print"]
    test.assertEqual([p.get(zql("CopyCount")) for p in phases if p.get(zql("CopyCount"))],
                     [str(n) for n in range(1, copies + 1)])

    audits = pool.findall(jdf("ResourceAudit"))
    media = [a.find(jdf("MediaLink")) for a in audits if a.find(jdf("MediaLink")) is not None]
    inks = [a.find(jdf("InkLink")) for a in audits if a.find(jdf("InkLink")) is not None]
    test.assertEqual((len(media), len(inks)), (1, 1), "one media and one ink ResourceAudit")
    test.assertEqual(media[0].get("rRef"), "m1", "the linked Media carries the printer's product id")
    amounts = part_amounts(media[0])
    double = harness.JobServerDouble
    test.assertAlmostEqual(float(amounts[("Good", None)].get(zql("Area"))),
                           copies * double.IMAGE_MEDIA_PRINTED * SQUARE_POINTS_PER_SQUARE_FOOT)
    test.assertAlmostEqual(float(amounts[("Good", None)].get(zql("Length"))),
                           copies * double.IMAGE_MEDIA_LENGTH * POINTS_PER_INCH)
    test.assertEqual(float(amounts[("Waste", None)].get(zql("Area"))), 0)

    test.assertEqual(inks[0].get("rRef"), "i1")
    amounts = part_amounts(inks[0])
    for name, separation in zip((ink for ink, _ in double.IMAGE_INKS), ("Cyan", "Magenta", "Yellow", "Black")):
        consumed = dict(double.IMAGE_INKS)[name] * copies * LITRES_PER_ML
        test.assertAlmostEqual(float(amounts[("Good", separation)].get("ActualAmount")), consumed)
        test.assertEqual(float(amounts[("Waste", separation)].get("ActualAmount")), 0)

    runs = pool.findall(jdf("ProcessRun"))
    test.assertEqual(len(runs), 1)
    test.assertEqual(runs[0].get("EndStatus"), "Completed")
    test.assertTrue(runs[0].get("Start", "").startswith("2026-12-14T10:00:01"), runs[0].attrib)
    test.assertEqual(runs[0].get("Duration"), "PT%dM" % (copies * double.IMAGE_SECONDS // 60))


def part_amounts(link):
    """A link's PartAmounts by (Condition, Separation)."""
    found = {}
    for amount in link.iter(jdf("PartAmount")):
        part = amount.find(jdf("Part"))
        found[(part.get("Condition"), part.get("Separation"))] = amount
    return found


class Return(RoadTestCase):
    def print_submitted(self, job_id, **command):
        """Submits job_id, has the double print it and waits for STATE 7."""
        queue_entry_id = self.submit(job_id, **command)
        self.double.print_job(self.imported(job_id).id, harness.job_name(job_id), copies=2)
        self.ticket_reaches(queue_entry_id, STATE=7)
        return queue_entry_id

    def test_finished_job_returns_once_as_a_return_queue_entry_package(self):
        queue_entry_id = self.print_submitted("ROAD-RETURN", return_jmf=self.returns.url("/return"))
        packages = self.wait_until(lambda: self.returns_of("ROAD-RETURN"), 20, "the return package")
        self.ticket_reaches(queue_entry_id, JDFSENDSTATUS=0)
        request = packages[0][0]
        self.assertEqual(request.method, "POST")
        self.assertTrue(request.headers["content-type"].startswith("multipart/related"))
        jmf_part, jdf_part = harness.parse_mime(request.body, request.headers["content-type"])
        self.assertEqual(jmf_part.get_content_type(), harness.JMF_TYPE)
        self.assertEqual(jdf_part.get_content_type(), harness.JDF_TYPE)
        command = harness.parse_xml(jmf_part.get_payload(decode=True)).find(jdf("Command"))
        self.assertEqual(command.get("Type"), "ReturnQueueEntry")
        params = command.find(jdf("ReturnQueueEntryParams"))
        self.assertEqual((params.get("QueueEntryID"), params.get("Completed"), params.get("Aborted")),
                         (queue_entry_id, "n1", ""))
        self.assertEqual(params.get("URL"), "cid:" + jdf_part["Content-ID"].strip("<>"))

        document = packages[0][1]
        self.assertEqual(document.get("Status"), "Completed")
        assert_printing_audits(self, document, copies=2)
        link = document.find(".//" + jdf("ComponentLink"))
        self.assertEqual(part_amounts(link)[("Good", None)].get("ActualAmount"), "2")

        # Later close checks leave it alone.
        time.sleep(2.5 * self.connector.settings["Controller/CloseCheckSeconds"])
        self.assertEqual(len(self.returns_of("ROAD-RETURN")), 1)

    def test_a_job_deleted_on_the_printer_after_an_image_is_returned_with_what_it_printed(self):
        job_id = "ROAD-DELETED"
        queue_entry_id = self.submit(job_id, return_jmf=self.returns.url("/return"))
        printer_job = self.imported(job_id).id
        self.double.emit("TicketStateChanged", status=3, ticketId=printer_job, jobId=printer_job)
        self.double.print_image(printer_job, harness.job_name(job_id), 1, 2)
        # The entry goes once its return is answered.
        self.returns.hold_answers()
        try:
            self.double.emit("DataChanged", id=printer_job, category=0, changeType=2)
            self.ticket_reaches(queue_entry_id, STATE=8, STATUS=12)
            document = self.wait_until(lambda: self.returns_of(job_id), 20, "the return package")[0][1]
        finally:
            self.returns.release_answers()
        self.assertEqual(document.get("Status"), "Aborted")
        pool = document.find(jdf("AuditPool"))
        media = [a.find(jdf("MediaLink")) for a in pool.findall(jdf("ResourceAudit"))
                 if a.find(jdf("MediaLink")) is not None]
        self.assertEqual(len(media), 1, "the media the printed image used")
        self.assertAlmostEqual(float(part_amounts(media[0])[("Good", None)].get(zql("Area"))),
                               harness.JobServerDouble.IMAGE_MEDIA_PRINTED * SQUARE_POINTS_PER_SQUARE_FOOT)
        self.assertEqual([run.get("EndStatus") for run in pool.findall(jdf("ProcessRun"))], ["Aborted"])

    def test_upload_url_gets_the_jdf_instead_of_the_return_package(self):
        upload = self.group.recorder()
        queue_entry_id = self.print_submitted("ROAD-UPLOAD", return_url=upload.url("/upload"),
                                              return_jmf=self.returns.url("/return"))
        request = upload.wait_for(1, 20, "/upload", self.connector)[0]
        self.assertEqual(request.headers["content-type"], harness.JDF_TYPE)
        document = harness.parse_xml(request.body)
        self.assertEqual((document.tag, document.get("JobID")), (jdf("JDF"), "ROAD-UPLOAD"))
        assert_printing_audits(self, document, copies=2)
        row = self.ticket_reaches(queue_entry_id, JDFSENDSTATUS=0)
        self.assertEqual(row["UPLOADURL"], upload.url("/upload"))
        self.assertEqual(self.returns_of("ROAD-UPLOAD"), [], "an upload URL takes the place of the package")

    def test_return_answered_with_500_leaves_the_send_status_failed(self):
        refusing = self.group.recorder(status=500)
        # The double as a simulated printer prints the jobs on its own.
        self.double.set_auto_print(True)
        self.addCleanup(self.double.set_auto_print, False)
        cases = (("ROAD-REFUSED-UPLOAD", "/upload", {"return_url": refusing.url("/upload")}),
                 ("ROAD-REFUSED-PACKAGE", "/package", {"return_jmf": refusing.url("/package")}))
        entries = [self.submit(job_id, **command) for job_id, _, command in cases]
        for (job_id, path, _), queue_entry_id in zip(cases, entries):
            with self.subTest(job_id):
                self.ticket_reaches(queue_entry_id, STATE=7, STATUS=11)
                self.ticket_reaches(queue_entry_id, JDFSENDSTATUS=-2)
                self.assertEqual(len(refusing.received(path)), 1)
        upload = harness.parse_xml(refusing.received("/upload")[0].body)
        self.assertEqual(upload.get("JobID"), "ROAD-REFUSED-UPLOAD")

    def test_a_front_end_answering_without_a_length_has_its_return_and_signals_made(self):
        # An HTTP/1.0 server ends its answer's body by closing the connection.
        peer = self.group.recorder(without_length=True)
        job_id = "ROAD-NO-LENGTH"
        queue_entry_id = self.submit(job_id, return_jmf=peer.url("/package"))
        printer_job = self.imported(job_id).id
        answer = self.connector.response(harness.jmf_document(harness.status_subscription(
            "Q-NO-LENGTH", peer.url("/signals"), 'JobID="%s"' % job_id)))
        self.assertEqual(answer.get("ReturnCode"), "0")

        self.double.print_job(printer_job, harness.job_name(job_id), copies=1)
        self.ticket_reaches(queue_entry_id, STATE=7, STATUS=11)
        self.ticket_reaches(queue_entry_id, JDFSENDSTATUS=0)
        self.assertEqual(len(peer.received("/package")), 1)
        # Ticket active, one image, ticket finished: each signal made once.
        peer.wait_for(3, 10, "/signals", self.connector)
        self.wait_until(lambda: self.database.rows(
            "SELECT LASTSIGSENDSTATUS FROM STATSSUBS WHERE REFID='Q-NO-LENGTH'") == [{"LASTSIGSENDSTATUS": "1"}],
            10, "the subscription marked as delivered")
        self.assertEqual(len(peer.received("/signals")), 3)

    def returns_of(self, job_id):
        """The (request, JDF root) of each package at the return URL for job_id."""
        return harness.returned_tickets(self.returns, job_id)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
