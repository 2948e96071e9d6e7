"""Status subscriptions as a controller built on the CIP4 library opens
them: channels to the device path and to the connector, the same channel
asked for twice, and channels kept across a restart of jdfsvc. Every
signal names the query that opened its channel, tells what the rows and
QueueStatus tell, and each phase of a job comes in order with one final
phase. One jdfsvc and one job-server double serve every case.

Usage: subscriptions_e2e.py BUILD_BIN WORK_BASE"""
import sys

import harness
import peers
from harness import jdf

GROUP = harness.Group("subscriptions")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\r\n" + bytes(range(256)) + b"\n%%EOF\n"
# The JobPhase Status a QueueEntry Status stands for.
PHASE_OF_ENTRY = {"Running": "InProgress", "Completed": "Completed", "Aborted": "Aborted"}
PRINTING = {"state": 3, "detail": "Printing"}
READY = {"state": 1, "detail": "Ready"}


def signal_of(request):
    return harness.parse_xml(request.body).find(jdf("Signal"))


def device_details(request):
    """The StatusDetails of a request's device signal."""
    return signal_of(request).find(jdf("DeviceInfo")).get("StatusDetails")


def phases(requests):
    """(refID, JobID, QueueEntryID, Status) of each request's job signal."""
    found = []
    for request in requests:
        signal = signal_of(request)
        phase = signal.find(".//" + jdf("JobPhase"))
        found.append((signal.get("refID"), phase.get("JobID"), phase.get("QueueEntryID"), phase.get("Status")))
    return found


class Subscriptions(harness.ConnectorTestCase):
    group = GROUP

    def setUp(self):
        devices = self.database.rows("SELECT DEVICEID FROM DEVICE")
        self.assertEqual(len(devices), 1, devices)
        self.device = devices[0]["DEVICEID"]

    def subscribe(self, query, path="/", sender="E2E Front End"):
        return self.connector.response(harness.jmf_document(query, sender=sender), path=path)

    def submit(self, job_id):
        response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)])
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)

    def print_and_finish(self, job_id, entry, copies=1):
        self.double.print_job(self.imported(job_id).id, harness.job_name(job_id), copies=copies)
        self.ticket_reaches(entry, STATE=7)

    def listed(self, entry):
        answer = self.connector.response(harness.jmf_document(peers.queue_status_query()))
        return peers.queue_entries(answer).get(entry)

    def test_a_channel_asked_for_twice_signals_each_change_once_under_the_query_that_holds_it(self):
        entry = self.submit("SUB-TWICE")
        jobs = self.group.recorder()
        first = self.subscribe(harness.status_subscription("Q-SUB-TWICE-1", jobs.url("/job"), 'JobID="SUB-TWICE"'),
                               path="/" + self.device)
        self.assertEqual((first.get("ReturnCode"), first.get("Subscribed")), ("0", "true"))
        again = self.subscribe(harness.status_subscription("Q-SUB-TWICE-2", jobs.url("/job"), 'JobID="SUB-TWICE"'),
                               path="/" + self.device)
        self.assertEqual(again.get("ReturnCode"), "0")
        self.assertNotEqual(again.get("Subscribed"), "false")
        self.assertEqual(self.database.rows("SELECT REFID FROM STATSSUBS WHERE JOBID='SUB-TWICE'"),
                         [{"REFID": "Q-SUB-TWICE-1"}])

        # A device-wide channel asked for again, to another URL, is moved there.
        devices = self.group.recorder()
        for query_id, path in (("Q-SUB-DEV-1", "/old"), ("Q-SUB-DEV-2", "/new")):
            answer = self.subscribe(harness.status_subscription(query_id, devices.url(path), 'DeviceDetails="Brief"'))
            self.assertEqual((answer.get("ReturnCode"), answer.get("Subscribed")), ("0", "true"))
        self.assertEqual(self.database.rows("SELECT REFID, URL FROM STATSSUBS WHERE JOBID='-1' AND SENDERID="
                                            "'E2E Front End'"),
                         [{"REFID": "Q-SUB-DEV-2", "URL": devices.url("/new")}])
        # A device event the channel saw before it moved may still reach the
        # old URL; what the device says from now on goes to the new one.
        self.double.emit("PrinterStateChanged", **PRINTING)
        self.wait_until(lambda: any(device_details(r) == "|Printing" for r in devices.received("/new")), 20,
                        "the device signal of Printing")
        before = len(devices.received("/new"))

        self.print_and_finish("SUB-TWICE", entry, copies=2)
        self.wait_until(lambda: [p[3] for p in phases(jobs.received())][-1:] == ["Completed"], 20,
                        "the Completed signal")
        self.double.emit("PrinterStateChanged", **READY)
        self.wait_until(lambda: any(device_details(r) == "|Ready" for r in devices.received("/new")[before:]), 20,
                        "the device signal of Ready")
        signalled = phases(jobs.received())
        self.assertEqual({p[:3] for p in signalled}, {("Q-SUB-TWICE-1", "SUB-TWICE", entry)}, signalled)
        statuses = [p[3] for p in signalled]
        self.assertEqual(statuses.count("Completed"), 1, statuses)
        self.assertEqual(statuses[-1], "Completed", statuses)
        self.assertEqual(self.listed(entry), "Completed")
        self.assertEqual({signal_of(r).get("refID") for r in devices.received("/new")}, {"Q-SUB-DEV-2"})
        self.assertEqual([(signal_of(r).get("refID"), device_details(r)) for r in devices.received("/old")
                          if signal_of(r).get("refID") != "Q-SUB-DEV-1" or device_details(r) != "|Ready"], [],
                         "nothing but what the first channel saw before the move reaches the old URL")

    def test_each_signal_tells_what_queue_status_tells_as_it_comes(self):
        # The printer's events of each ending, one by one.
        endings = {
            "SUB-PRINTED": lambda job, name: [
                lambda: self.double.emit("TicketStateChanged", status=3, ticketId=job, jobId=job),
                lambda: self.double.print_image(job, name, 1, 2),
                lambda: self.double.print_image(job, name, 2, 2),
                lambda: self.double.emit("TicketStateChanged", status=0, ticketId=job, jobId=job)],
            "SUB-FAILED": lambda job, name: [
                lambda: self.double.emit("TicketStateChanged", status=3, ticketId=job, jobId=job),
                lambda: self.double.emit("PrintingJobPercentageChanged", jobId=job, jobName=name, percentComplete=50,
                                         totalPercentComplete=50, copyCurrent=1, copyTarget=1),
                lambda: self.double.emit("TicketStateChanged", status=6, ticketId=job, jobId=job)],
            "SUB-DELETED": lambda job, name: [
                lambda: self.double.emit("TicketStateChanged", status=3, ticketId=job, jobId=job),
                lambda: self.double.emit("DataChanged", id=job, category=0, changeType=2)],
        }
        for job_id, steps_of in endings.items():
            with self.subTest(job_id):
                entry = self.submit(job_id)
                subscriber = self.group.recorder()
                answer = self.subscribe(harness.status_subscription("Q-" + job_id, subscriber.url("/steps"),
                                                                    'JobID="%s"' % job_id))
                self.assertEqual(answer.get("Subscribed"), "true")
                steps = steps_of(self.imported(job_id).id, harness.job_name(job_id))
                # QueueStatus asked as each signal comes.
                seen = []
                for number, step in enumerate(steps, 1):
                    step()
                    subscriber.wait_for(number, 20, "/steps", self.connector)
                    seen.append((self.listed(entry), phases(subscriber.received("/steps"))[number - 1]))
                for listed, (channel, job, queue_entry, phase) in seen:
                    self.assertEqual((channel, job, queue_entry), ("Q-" + job_id, job_id, entry))
                    self.assertEqual(PHASE_OF_ENTRY.get(listed), phase, seen)
                self.ticket_reaches(entry, STATE=8 if job_id != "SUB-PRINTED" else 7)
                self.assertEqual(len(subscriber.received("/steps")), len(steps), seen)

    def test_an_entry_aborted_before_the_printer_is_signalled_aborted_once_and_removed_silently(self):
        response = self.connector.submit(harness.printable_job("SUB-ABORT", ["page.pdf"]), [("page.pdf", PDF)],
                                         hold=True)
        entry = harness.queue_entry_id(response)
        self.wait_until(lambda: "queue entry %s is held" % entry in self.connector.log_text(), 20, "the held entry")
        subscriber = self.group.recorder()
        query = ('<Query ID="Q-SUB-ABORT" Type="Status" xsi:type="QueryStatus">'
                 '<Subscription URL="%s" RepeatTime="1" ChannelMode="FireAndForget"/>'
                 '<StatusQuParams QueueEntryID="%s" JobDetails="Brief"/></Query>' % (subscriber.url("/abort"), entry))
        self.assertEqual(self.subscribe(query, path="/" + self.device).get("Subscribed"), "true")
        answer = self.connector.response(harness.jmf_document(peers.queue_entry_command("AbortQueueEntry", entry)))
        self.assertEqual(answer.get("ReturnCode"), "0", self.connector.log_tail())
        self.ticket_reaches(entry, STATE=8)
        self.wait_until(lambda: [p[3] for p in phases(subscriber.received())][-1:] == ["Aborted"], 20,
                        "the Aborted signal")
        self.assertEqual(self.listed(entry), "Aborted")
        answer = self.connector.response(harness.jmf_document(peers.queue_entry_command("RemoveQueueEntry", entry)))
        self.assertEqual(answer.get("ReturnCode"), "0")
        self.wait_until(lambda: self.listed(entry) is None, 20, "the removed entry gone from QueueStatus")
        self.assertEqual(self.database.rows("SELECT ID FROM STATSSUBS WHERE REFID='Q-SUB-ABORT'"), [])
        signalled = phases(subscriber.received())
        self.assertEqual({p[:3] for p in signalled}, {("Q-SUB-ABORT", "SUB-ABORT", entry)}, signalled)
        self.assertEqual([p[3] for p in signalled].count("Aborted"), 1, signalled)
        self.assertEqual(self.double.import_of(harness.job_name("SUB-ABORT")), None)

    def test_channels_opened_before_a_restart_deliver_after_it(self):
        entry = self.submit("SUB-RESTART")
        subscriber = self.group.recorder()
        for query, path in (
                (harness.status_subscription("Q-SUB-RS-JOB", subscriber.url("/job"), 'JobID="SUB-RESTART"'),
                 "/" + self.device),
                (harness.status_subscription("Q-SUB-RS-DEV", subscriber.url("/device"), 'DeviceDetails="Brief"'),
                 "/")):
            answer = self.subscribe(query, path=path, sender="Restart Front End" if "DEV" in query else "E2E Front End")
            self.assertEqual(answer.get("Subscribed"), "true")
        self.imported("SUB-RESTART")
        self.assertEqual(self.connector.stop(), 0)
        self.connector.start()
        before = len(subscriber.received("/device"))
        self.double.emit("PrinterStateChanged", **PRINTING)
        subscriber.wait_for(before + 1, 20, "/device", self.connector)
        self.print_and_finish("SUB-RESTART", entry)
        self.wait_until(lambda: ("Q-SUB-RS-JOB", "SUB-RESTART", entry, "Completed") in phases(subscriber.received("/job")),
                        20, "the Completed signal after the restart")
        self.assertEqual({signal_of(r).get("refID") for r in subscriber.received("/device")}, {"Q-SUB-RS-DEV"})
        self.double.emit("PrinterStateChanged", **READY)

    def test_a_channel_to_one_part_of_a_job_hears_of_that_part_only(self):
        entries = {}
        for part in ("P1", "P2"):
            response = self.connector.submit(harness.printable_job("SUB-PARTS", ["page.pdf"], job_part_id=part),
                                             [("page.pdf", PDF)])
            entries[part] = harness.queue_entry_id(response)
        subscriber = self.group.recorder()
        answer = self.subscribe(harness.status_subscription("Q-SUB-PART-2", subscriber.url("/part"),
                                                            'JobID="SUB-PARTS" JobPartID="P2"'))
        self.assertEqual((answer.get("ReturnCode"), answer.get("Subscribed")), ("0", "true"))
        def imported():
            return [i for i in self.double.imports() if ("JobName", harness.job_name("SUB-PARTS")) in i.properties]
        self.wait_until(lambda: len(imported()) == 2, 20, "both parts' imports")
        for job in imported():
            self.double.print_job(job.id, harness.job_name("SUB-PARTS"), copies=1)
        for entry in entries.values():
            self.ticket_reaches(entry, STATE=7)
        # Both parts' signals are made; the channel gets those of its part.
        self.wait_until(lambda: [p[3] for p in phases(subscriber.received("/part"))].count("Completed") >= 1, 20,
                        "the part's Completed signal")
        self.assertEqual(self.database.rows("SELECT QENTRYID FROM STATSSUBS WHERE REFID='Q-SUB-PART-2'"),
                         [{"QENTRYID": entries["P2"]}])
        self.assertEqual({p[:3] for p in phases(subscriber.received("/part"))},
                         {("Q-SUB-PART-2", "SUB-PARTS", entries["P2"])})


    def test_an_entry_submitted_without_a_job_id_is_subscribed_by_its_queue_entry_id(self):
        jdf_bytes = harness.printable_job("SUB-NO-JOB-ID", ["page.pdf"]).replace(b' JobID="SUB-NO-JOB-ID"', b"")
        response = self.connector.submit(jdf_bytes, [("page.pdf", PDF)])
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        entry = harness.queue_entry_id(response)
        subscriber = self.group.recorder()
        query = ('<Query ID="%s" Type="Status" xsi:type="QueryStatus"><Subscription URL="%s"/>'
                 '<StatusQuParams QueueEntryID="%s"/></Query>')
        answer = self.subscribe(query % ("Q-SUB-NO-JOB-ID", subscriber.url("/entry"), entry), path="/" + self.device)
        self.assertEqual((answer.get("ReturnCode"), answer.get("Subscribed")), ("0", "true"))
        again = self.subscribe(query % ("Q-SUB-NO-JOB-ID-AGAIN", subscriber.url("/entry"), entry))
        self.assertEqual(again.get("ReturnCode"), "0")
        self.assertEqual(self.database.rows("SELECT REFID FROM STATSSUBS WHERE QENTRYID='%s'" % entry),
                         [{"REFID": "Q-SUB-NO-JOB-ID"}])
        self.print_and_finish("SUB-NO-JOB-ID", entry)
        self.wait_until(lambda: [p[3] for p in phases(subscriber.received("/entry"))][-1:] == ["Completed"], 20,
                        "the Completed signal")
        signalled = phases(subscriber.received("/entry"))
        self.assertEqual({p[:3] for p in signalled}, {("Q-SUB-NO-JOB-ID", None, entry)}, signalled)
        self.assertEqual([p[3] for p in signalled].count("Completed"), 1, signalled)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
