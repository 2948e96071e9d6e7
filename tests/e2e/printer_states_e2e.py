"""The printer's own state while jobs wait and print, as the job-server
double reports it: errors with their details, an open door, a pause, sleep,
shutdown and a state a newer printer may send, each followed by Status,
KnownDevices and the device signals and cleared when the printer is ready
again; a job sent while the printer is down and printed once it is back,
unmoved by the printer's states meanwhile; a print error resumed on the
printer, and odd reports (percentages out of range, amounts that are no
numbers, images and ends after the entry ended, jobs nobody imported),
each entry ending once with sane amounts. One jdfsvc, the double played by
hand.

Usage: printer_states_e2e.py BUILD_BIN WORK_BASE"""
import math
import sys

import harness
import peers
from harness import jdf, zql

GROUP = harness.Group("printerstates")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n% the printer's states\n%%EOF\n"
RUNNING, COMPLETED, ABORTED = 1, 7, 8
# DEVICE.STATUS of a ready printer: Idle.
IDLE = 1


def status_query(query_id):
    return ('<Query ID="%s" Type="Status" xsi:type="QueryStatus"><StatusQuParams DeviceDetails="Brief"/></Query>'
            % query_id)


class PrinterStatesTestCase(harness.ConnectorTestCase):
    group = GROUP

    @classmethod
    def setUpClass(cls):
        # The JMF return URL and the subscriber of job and device signals.
        cls.returns, cls.subscriber = GROUP.recorder(), GROUP.recorder()

    def setUp(self):
        # Logged in: the printer's state at login is stored.
        self.wait_until(lambda: [r for r in self.database.rows("SELECT STATUS FROM DEVICE")
                                 if r["STATUS"] == str(IDLE)], 20, "the ready printer's row")
        self.addCleanup(self.printer_state, 1)

    def printer_state(self, state, *details):
        self.double.emit("PrinterStateChanged", state=state, detail=list(details))

    def device_signals(self, path):
        return [harness.parse_xml(r.body).find(".//" + jdf("DeviceInfo")) for r in self.subscriber.received(path)]

    def submit_watched(self, job_id):
        """Submits printable_job(job_id) held, subscribes to its job signals
        and resumes it; (queue entry id, printer job id) once imported."""
        response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                                         hold=True, return_jmf=self.returns.url("/return"))
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        entry = harness.queue_entry_id(response)
        self.wait_until(lambda: "queue entry %s is held" % entry in self.connector.log_text(), 20, "the held entry")
        answer = self.connector.response(harness.jmf_document(harness.status_subscription(
            "Q-" + job_id, self.subscriber.url("/" + job_id), 'JobID="%s"' % job_id)))
        self.assertEqual(answer.get("ReturnCode"), "0")
        answer = self.connector.response(harness.jmf_document(peers.queue_entry_command("ResumeQueueEntry", entry)))
        self.assertEqual(answer.get("ReturnCode"), "0")
        return entry, self.imported(job_id).id

    def phases(self, job_id):
        return [harness.parse_xml(r.body).find(".//" + jdf("JobPhase")) for r in self.subscriber.received("/" + job_id)]

    def ends_once(self, job_id, entry, state, status):
        """The entry ends in state with the printer's status, signalled and
        returned once; the returned JDF root."""
        self.ticket_reaches(entry, timeout=30, STATE=state, STATUS=status, JDFSENDSTATUS=0)
        final = "Completed" if state == COMPLETED else "Aborted"
        self.wait_until(lambda: final in [p.get("Status") for p in self.phases(job_id)], 20,
                        "the %s signal of %s" % (final, job_id))
        returned = self.wait_until(lambda: peers.returns_of(self.returns, job_id), 20, "the return of " + job_id)
        return returned[0][1]

    def assert_still_ended_once(self, job_id, entry, state, status):
        """After later events: the entry as it ended, one final signal, one
        return."""
        row = self.database.ticket(entry)
        self.assertEqual((row["STATE"], row["STATUS"]), (str(state), str(status)))
        statuses = [p.get("Status") for p in self.phases(job_id)]
        self.assertEqual(statuses.count("Completed") + statuses.count("Aborted"), 1, statuses)
        self.assertEqual(len(peers.returns_of(self.returns, job_id)), 1)

    def settle(self, job_id):
        """Waits until the connector handled every event sent so far: the
        job events of one printer are handled in order, so those of a job
        printed after them."""
        after = job_id + "-AFTER"
        entry, job = self.submit_watched(after)
        self.double.emit("ImportStateChanged", stage=12, status=1, transactionId=job, jobId=job)
        self.double.print_job(job, harness.job_name(after), copies=1)
        self.ends_once(after, entry, COMPLETED, 11)


class DeviceFollowsThePrinter(PrinterStatesTestCase):
    @staticmethod
    def state_of(info):
        return tuple(info.get(name) for name in ("DeviceStatus", "DeviceCondition", "DeviceOperationMode",
                                                 "StatusDetails"))

    def test_status_known_devices_and_signals_follow_each_state_and_clear_its_details(self):
        answer = self.connector.response(harness.jmf_document(harness.status_subscription(
            "Q-DEVICE", self.subscriber.url("/device"), 'DeviceDetails="Brief"')))
        self.assertEqual((answer.get("ReturnCode"), answer.get("Subscribed")), ("0", "true"))
        # A registered query's KnownDevices carries the stored capabilities.
        self.connector.register_recipient(self.subscriber.url("/known"), "Q-KNOWN-REGISTERED")
        # (state, its details, DeviceStatus, DeviceCondition, ExtraDeviceStatus)
        walk = [(6, ["Head 2 fault", "Call service"], "Down", "Failure", "Error"),
                (10, [], "Down", "Failure", "Door Open"),
                (12, ["Paused by operator"], "Stopped", "NeedsAttention", "Paused"),
                (5, [], "Stopped", "NeedsAttention", "Sleeping"),
                (14, ["Load media"], "Setup", "OffLine", "Waiting for User Input"),
                (9, [], "Down", "Failure", "Shutdown"),
                (1, [], "Idle", "OK", "Ready")]
        for state, details, device_status, condition, extra in walk:
            with self.subTest(state=state):
                before = len(self.subscriber.received("/device"))
                self.printer_state(state, *details)
                self.subscriber.wait_for(before + 1, 20, "/device")
                signal = self.device_signals("/device")[before]
                expected = (device_status, condition, "NonProductive", "".join("|" + d for d in details))
                self.assertEqual(self.state_of(signal), expected)
                self.assertEqual(signal.get(zql("ExtraDeviceStatus")), extra)
                status = self.connector.response(harness.jmf_document(status_query("Q-STATUS")))
                self.assertEqual(self.state_of(status.find(jdf("DeviceInfo"))), expected)
                for query_id in ("Q-KNOWN", "Q-KNOWN-REGISTERED"):
                    known = self.connector.response(harness.jmf_document(peers.known_devices_query(query_id)))
                    self.assertEqual(self.state_of(known.find(".//" + jdf("DeviceInfo"))), expected, query_id)

        # A state a newer printer may send is not one the connector knows:
        # it changes nothing and is signalled to no one.
        before = len(self.subscriber.received("/device"))
        self.printer_state(17, "Reserved")
        self.printer_state(12, "Paused by operator")
        self.subscriber.wait_for(before + 1, 20, "/device")
        self.assertEqual([s.get(zql("ExtraDeviceStatus")) for s in self.device_signals("/device")[before:]],
                         ["Paused"])
        self.printer_state(1)
        self.subscriber.wait_for(before + 2, 20, "/device")


    def test_a_state_with_more_texts_than_the_device_row_holds_is_stored_with_the_first_ones(self):
        # 400 texts of 200 bytes: more than the 64 KiB the row holds.
        details = ["Nozzle check %03d " % number + "x" * 183 for number in range(400)]
        self.printer_state(6, *details)
        down = self.wait_until(lambda: [info for info in [self.status_info()] if info.get("DeviceStatus") == "Down"],
                               20, "Status telling the device down")[0]
        stored = down.get("StatusDetails")
        self.assertTrue(stored.startswith("|" + details[0] + "|" + details[1]), stored[:500])
        self.assertEqual(stored, "".join("|" + detail for detail in details[:len(stored.split("|")) - 1]))
        self.assertLessEqual(len(stored.encode("utf-8")), 65535)

    def status_info(self):
        return self.connector.response(harness.jmf_document(status_query("Q-STATUS"))).find(jdf("DeviceInfo"))


class JobsWhileThePrinterIsDown(PrinterStatesTestCase):
    def test_a_job_sent_to_a_printer_in_error_prints_once_it_is_ready_unmoved_by_its_states(self):
        self.printer_state(6, "Head 2 fault")
        entry, job = self.submit_watched("STATES-DOWN")
        self.ticket_reaches(entry, STATE=RUNNING)
        self.double.emit("ImportStateChanged", stage=12, status=1, transactionId=job, jobId=job)
        self.printer_state(1)
        self.double.emit("TicketStateChanged", status=3, ticketId=job, jobId=job)
        # The printer pauses, sleeps and errs while the job prints.
        for state in (12, 5, 6, 10, 3):
            self.printer_state(state)
        # The entry is the printer's job: an abort is refused meanwhile.
        answer = self.connector.response(harness.jmf_document(
            peers.queue_entry_command("AbortQueueEntry", entry)))
        self.assertNotEqual(answer.get("ReturnCode"), "0")
        self.assertEqual(self.database.ticket(entry)["STATE"], str(RUNNING))
        self.double.print_job(job, harness.job_name("STATES-DOWN"), copies=1)
        self.ends_once("STATES-DOWN", entry, COMPLETED, 11)
        self.settle("STATES-DOWN")
        self.assert_still_ended_once("STATES-DOWN", entry, COMPLETED, 11)


class OddReports(PrinterStatesTestCase):
    percentage = staticmethod(peers.percentage_event)
    image = staticmethod(peers.image_event)
    ticket = staticmethod(peers.ticket_event)

    def test_odd_percentages_and_amounts_leave_sane_signals_and_audits(self):
        entry, job = self.submit_watched("STATES-ODD")
        self.double.emit_all([("ImportStateChanged", dict(stage=12, status=1, transactionId=job, jobId=job)),
                              self.ticket(job, 3), self.percentage(job, "STATES-ODD", 40),
                              self.percentage(job, "STATES-ODD", -20), self.percentage(job, "STATES-ODD", 250),
                              self.percentage(job, "STATES-ODD", -32768),
                              self.image(job, "STATES-ODD", ["C:nan:ml", "M:inf:ml", "K:1:ml"], media_printed="nan"),
                              self.ticket(job, 0)])
        document = self.ends_once("STATES-ODD", entry, COMPLETED, 11)
        percentages = [int(p.get("PercentCompleted", "0")) for p in self.phases("STATES-ODD")]
        self.assertEqual(percentages, sorted(percentages), "progress never goes back")
        self.assertEqual(max(percentages), 100)
        details = [p.get("StatusDetails") for p in self.phases("STATES-ODD")]
        self.assertFalse([d for d in details if d and d.startswith("-")], details)
        amounts = [a.get("ActualAmount") for tag in ("InkLink", "MediaLink") for link in document.iter(jdf(tag))
                   for a in link.iter(jdf("PartAmount")) if a.get("ActualAmount") is not None]
        self.assertTrue(amounts)
        for amount in amounts:
            self.assertTrue(math.isfinite(float(amount)), amounts)

    def test_events_after_the_end_and_for_unknown_jobs_change_nothing(self):
        entry, job = self.submit_watched("STATES-LATE")
        self.double.emit("ImportStateChanged", stage=12, status=1, transactionId=job, jobId=job)
        self.double.print_job(job, harness.job_name("STATES-LATE"), copies=1)
        self.ends_once("STATES-LATE", entry, COMPLETED, 11)
        stranger = job + 500
        self.double.emit_all([self.image(job, "STATES-LATE", ["K:1:ml"]), self.ticket(job, 0), self.ticket(job, 4),
                              self.ticket(job, 6), self.percentage(job, "STATES-LATE", 10),
                              self.ticket(stranger, 3), self.percentage(stranger, "STATES-LATE", 50),
                              self.image(stranger, "STATES-LATE", ["K:1:ml"]), self.ticket(stranger, 0),
                              self.ticket(stranger, 6)])
        self.settle("STATES-LATE")
        self.assert_still_ended_once("STATES-LATE", entry, COMPLETED, 11)

    def test_a_print_error_ends_the_entry_once_and_a_resume_on_the_printer_leaves_it_ended(self):
        entry, job = self.submit_watched("STATES-RESUMED")
        self.double.emit_all([("ImportStateChanged", dict(stage=12, status=1, transactionId=job, jobId=job)),
                              self.ticket(job, 3), self.percentage(job, "STATES-RESUMED", 50), self.ticket(job, 6)])
        self.ends_once("STATES-RESUMED", entry, ABORTED, 4)
        self.double.emit_all([self.ticket(job, 6), self.ticket(job, 3), self.percentage(job, "STATES-RESUMED", 100),
                              self.image(job, "STATES-RESUMED", ["K:1:ml"]), self.ticket(job, 0)])
        self.settle("STATES-RESUMED")
        self.assert_still_ended_once("STATES-RESUMED", entry, ABORTED, 4)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
