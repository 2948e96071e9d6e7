"""The printer's connection through the whole connector: a job server
that drops its connection and comes back, what the subscribers, the
queue entries and the log show meanwhile, and the device's capabilities
in KnownDevices. The connection comes and goes, so these cases have a
jdfsvc and a job-server double of their own.

Usage: connection_e2e.py BUILD_BIN WORK_BASE"""
import sys
import time

import harness
import peers
from harness import jdf

GROUP = harness.Group("connection")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
OFFLINE_TEXT = "Tolsa QZ server is offline or connectivity Broken"


class PrinterConnection(harness.ConnectorTestCase):
    group = GROUP

    def test_lost_connection_signals_the_device_and_parks_jobs_until_it_is_back(self):
        subscriber = self.group.recorder()
        self.connector.register_recipient(subscriber.url("/device"), "Q-CONNECTION-DEVICE")
        answer = self.connector.response(harness.jmf_document(harness.status_subscription(
            "Q-CONNECTION-DEVICE", subscriber.url("/device"), 'DeviceDetails="Brief"')))
        self.assertEqual((answer.get("ReturnCode"), answer.get("Subscribed")), ("0", "true"))
        signals_before = len(subscriber.received("/device"))

        self.lose_connection()
        # The lost connection is a device event: the subscriber hears of it
        # before the printer is back.
        subscriber.wait_for(signals_before + 1, 20, "/device", self.connector)
        body, content_type = harness.mime_package(harness.jmf_document(harness.submit_queue_entry()),
                                                  harness.printable_job("CONNECTION-PARKED", ["page.pdf"]),
                                                  [("page.pdf", PDF)])
        queue_entry_id = harness.queue_entry_id(self.connector.response(body, content_type))
        row = self.wait_until(lambda: self.parked(queue_entry_id), 20, "the entry parked in STATE 6")
        self.assertEqual(row["STATUSMSG"], OFFLINE_TEXT)
        self.assertIsNone(self.double.import_of(harness.job_name("CONNECTION-PARKED")))

        self.double.control("connected", "on")
        self.wait_until(lambda: self.double.import_of(harness.job_name("CONNECTION-PARKED")), 20,
                        "the parked job's import once the printer is back")
        self.wait_until(lambda: self.database.ticket(queue_entry_id)["STATE"] == "1", 20, "STATE 1 after the import")

        for request in subscriber.received("/device")[signals_before:]:
            self.assertEqual(request.headers["content-type"], harness.JMF_TYPE)
            signal = harness.parse_xml(request.body).find(jdf("Signal"))
            self.assertEqual((signal.get("Type"), signal.get("refID")), ("Status", "Q-CONNECTION-DEVICE"))
            self.assertIsNotNone(signal.find(jdf("DeviceInfo")))

    def test_job_held_while_parked_waits_for_its_resume_once_the_printer_is_back(self):
        self.lose_connection()
        body, content_type = harness.mime_package(harness.jmf_document(harness.submit_queue_entry()),
                                                  harness.printable_job("CONNECTION-HELD", ["page.pdf"]),
                                                  [("page.pdf", PDF)])
        queue_entry_id = harness.queue_entry_id(self.connector.response(body, content_type))
        self.wait_until(lambda: self.parked(queue_entry_id), 20, "the entry parked in STATE 6")
        response = self.connector.response(harness.jmf_document(
            peers.queue_entry_command("HoldQueueEntry", queue_entry_id)))
        self.assertEqual(response.get("ReturnCode"), "0")
        self.wait_until(lambda: "queue entry %s is held while it waits for a print server" % queue_entry_id
                        in self.connector.log_text(), 20, "the controller's hold")

        log_before = len(self.connector.log_text())
        self.double.control("connected", "on")
        self.wait_until(lambda: "Login to sever successful" in self.connector.log_text()[log_before:], 20,
                        "the login")
        time.sleep(1.0)
        self.assertIsNone(self.double.import_of(harness.job_name("CONNECTION-HELD")), "a held job reached the printer")

        response = self.connector.response(harness.jmf_document(
            peers.queue_entry_command("ResumeQueueEntry", queue_entry_id)))
        self.assertEqual(response.get("ReturnCode"), "0")
        self.imported("CONNECTION-HELD")
        self.ticket_reaches(queue_entry_id, STATE=1)

    def test_a_lost_connection_is_told_as_the_device_down_until_it_is_back(self):
        rows = self.wait_until(lambda: self.database.rows("SELECT DEVICEID FROM DEVICE"), 20, "the DEVICE row")
        device = rows[0]["DEVICEID"]
        subscriber = self.group.recorder()
        answer = self.connector.response(harness.jmf_document(harness.status_subscription(
            "Q-CONNECTION-DOWN", subscriber.url("/down"), 'DeviceDetails="Brief"')))
        self.assertEqual(answer.get("Subscribed"), "true")
        ready = ("Idle", "OK", "|Ready")
        self.wait_until(lambda: self.status(device) == ready, 20, "Status telling the device ready")
        before = len(subscriber.received("/down"))

        self.lose_connection()
        down = ("Down", "OffLine", "|" + OFFLINE_TEXT)
        self.wait_until(lambda: self.status(device) == down, 20, "Status telling the device down")
        known = self.known_devices("Q-CONNECTION-DOWN-KNOWN").find(".//" + jdf("DeviceInfo"))
        self.assertEqual(peers.state_of(known), down)
        self.wait_until(lambda: down in self.signalled(subscriber, before), 20, "a signal telling the device down")

        self.double.control("connected", "on")
        self.wait_until(lambda: self.status(device) == ready, 20, "Status telling the device ready again")
        self.wait_until(lambda: self.signalled(subscriber, before)[-1:] == [ready], 20,
                        "a signal telling the device ready again")

    def status(self, device):
        return peers.device_state(self.connector, device)

    @staticmethod
    def signalled(subscriber, before):
        return peers.signalled_states(subscriber, "/down", before)

    def lose_connection(self):
        peers.lose_connection(self)

    def parked(self, queue_entry_id):
        row = self.database.ticket(queue_entry_id)
        return row if row and row["STATE"] == "6" else None

    def test_known_devices_carries_the_capability_text_only_for_a_registered_query(self):
        # The login stores the printer's capability text in the DEVICE row.
        rows = self.wait_until(lambda: [r for r in self.database.rows("SELECT DEVICEID, DEVCAPS FROM DEVICE")
                                        if r["DEVCAPS"]], 20, "a DEVICE row with capabilities")
        stored = harness.parse_xml(rows[0]["DEVCAPS"])
        # Stored as a fragment without the JDF namespace.
        stored_caps = [cap.get("Types") for cap in stored.iter("DeviceCap")]
        self.assertIn("DigitalPrinting", stored_caps)

        self.connector.register_recipient(self.group.recorder().url("/known"), "Q-KNOWN-REGISTERED")
        registered = self.known_devices("Q-KNOWN-REGISTERED")
        self.assertEqual([cap.get("Types") for cap in registered.iter(jdf("DeviceCap"))], stored_caps)
        devices = [device.get("DeviceID") for device in registered.iter(jdf("Device"))]
        self.assertIn(rows[0]["DEVICEID"], devices)

        anonymous = self.known_devices("Q-KNOWN-ANONYMOUS")
        self.assertEqual(list(anonymous.iter(jdf("DeviceCap"))), [])
        self.assertIn(rows[0]["DEVICEID"], [device.get("DeviceID") for device in anonymous.iter(jdf("Device"))])

    def known_devices(self, query_id):
        response = self.connector.response(harness.jmf_document(peers.known_devices_query(query_id)))
        self.assertEqual(response.get("ReturnCode"), "0")
        self.assertTrue(response.findall(jdf("DeviceList")) or response.findall(".//" + jdf("DeviceInfo")))
        return response


if __name__ == "__main__":
    sys.exit(harness.run_tests())
