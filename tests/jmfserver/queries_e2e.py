"""End-to-end queries through jmftesthost: KnownDevices (with stored
capabilities for registered queries), SubmissionMethods, KnownMessages and
QueueStatus answered from the private MariaDB, element by element, and
messages the connector does not handle.

Usage: queries_e2e.py HOST_PROGRAM WORK_DIR"""
import collections
import os
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import jmfserver_e2e as e2e
from jmf_answers import CONNECTOR, NS, Q, AnswerTestCase, jmf

ZQL_NS = "http://www.zql-printers.example/JDFExtensions_1_0"
SENDER = "E2E Query Client"
VERSION_MIN, VERSION_MAX = "2.1", "3.4"
CAPABILITIES = ('<DeviceInfo xmlns="%s" xmlns:ZQL="%s" ZQL:Heads="8">'
                '<Device DeviceID="Alpha" DeviceType="Wide Format" ModelName="ZQL 9000"/></DeviceInfo>' % (NS, ZQL_NS))
# DEVICEID, STATUS, CONDITION, DEVICEOPMODE, STATUSMSG, DEVINDEX, DISPLAYNAME, SUBURL, DEVCAPS
DEVICES = [
    ("Alpha", 1, 1, 1, "Ready", 0, "Hall A", "http://10.0.0.1/jc/Alpha", CAPABILITIES),
    ("Beta", 7, 0, 0, None, 2, "Hall B", "http://10.0.0.2/jc/Beta", None),
    ("Gamma", 4, 3, 2, "Printing", 1, None, None, "<DeviceInfo this is not XML"),
]
# QENTRYID, HOLDDEVID, STATE, JOBID, JOBPARTID
ENTRIES = [
    ("E2EQS-1", "Alpha", 2, "JOB-1", "P1"),
    ("E2EQS-2", "Beta", 1, "JOB-2", "P2"),
    ("E2EQS-3", "Alpha", None, "JOB-3", None),
    ("E2EQS-4", "Alpha", 7, "JOB-4", "P4"),
    ("E2EQS-5", "Ghost", 3, "JOB-5", "P5"),
]


def sql_value(value):
    if value is None:
        return "NULL"
    return str(value) if isinstance(value, int) else "'%s'" % value


def query(query_type, body="", query_id="Q_1"):
    return '<Query ID="%s" Type="%s">%s</Query>' % (query_id, query_type, body)


class QueriesEndToEnd(AnswerTestCase):
    HOST_NAME = "queries-host"
    EXTRA_SETTINGS = {"Integration": [("VersionMin", "string", VERSION_MIN), ("VersionMax", "string", VERSION_MAX)]}

    @classmethod
    def prepare(cls):
        statements = ["DELETE FROM DEVICE", "DELETE FROM JDFTICKET"]
        for device in DEVICES:
            statements.append("INSERT INTO DEVICE (DEVICEID, SERVERID, STATUS, `CONDITION`, DEVICEOPMODE, STATUSMSG, "
                              "DEVINDEX, DISPLAYNAME, SUBURL, DEVCAPS) VALUES (%s)"
                              % ", ".join(sql_value(v) for v in (device[0], 1) + device[1:]))
        for entry in ENTRIES:
            statements.append("INSERT INTO JDFTICKET (QENTRYID, HOLDDEVID, STATE, JOBID, JOBPARTID) VALUES (%s)"
                              % ", ".join(sql_value(v) for v in entry))
        e2e.database_sql("; ".join(statements))

    def answered(self, body, path="/jc/"):
        """The one Response, answered ReturnCode 0."""
        response = self.response(body, path)
        self.assertEqual(response.get("ReturnCode"), "0", ElementTree.tostring(response))
        return response

    def device_order(self):
        """The device rows in the order the server lists them."""
        return [row[0] for row in e2e.database_rows("SELECT DEVICEID FROM DEVICE")]

    def register(self, query_id):
        body = b"Register" + e2e.scramble("http://127.0.0.1:9/sink_QueryID:" + query_id).encode("latin-1")
        self.assertEqual(self.post_text(body, content_type="text/plain"), "Registerd")

    def known_devices(self, query_id):
        text = self.post_text(jmf(query("KnownDevices", '<DeviceFilter><Device DeviceID="Beta"/></DeviceFilter>',
                                   query_id)))
        self.assertIn('xmlns:ZQL="%s"' % ZQL_NS, text)
        response = ElementTree.fromstring(text).find(Q + "Response")
        self.assertEqual(response.get("ReturnCode"), "0")
        self.assertEqual((response.get("{%s}MinIntegrationVer" % ZQL_NS),
                          response.get("{%s}MaxIntegrationVer" % ZQL_NS)), (VERSION_MIN, VERSION_MAX))
        infos = response.findall(Q + "DeviceList/" + Q + "DeviceInfo")
        return {self.device_of(info): info for info in infos}, [self.device_of(info) for info in infos]

    @staticmethod
    def device_of(info):
        device = info.find(Q + "Device")
        return device.get("DeviceID") if device is not None else None

    def test_known_devices_describe_every_device_with_a_plain_device(self):
        infos, order = self.known_devices("KD-UNREGISTERED")
        self.assertEqual(order, self.device_order())
        alpha, beta, gamma = infos["Alpha"], infos["Beta"], infos["Gamma"]
        self.assertEqual(dict(alpha.attrib), {"DeviceCondition": "OK", "DeviceOperationMode": "Productive",
                                              "DeviceStatus": "Idle", "StatusDetails": "Ready"})
        self.assertEqual(dict(beta.attrib), {"DeviceStatus": "Unknown", "StatusDetails": ""})
        self.assertEqual(dict(gamma.attrib), {"DeviceCondition": "Failure", "DeviceOperationMode": "NonProductive",
                                              "DeviceStatus": "Running", "StatusDetails": "Printing"})
        for info, (device_id, status, _, _, _, index, _, url, _) in zip([alpha, beta, gamma], DEVICES):
            with self.subTest(device_id):
                self.assertEqual([child.tag for child in info], [Q + "ModuleStatus", Q + "Device"])
                module = info.find(Q + "ModuleStatus")
                status_name = (["Unknown", "Idle", "Down", "Setup", "Running", "Cleanup", "Stopped"] + [None])[
                    min(status, 7)]
                self.assertEqual(dict(module.attrib), {"ModuleIndex": str(index), "ModuleType": "Printer",
                                                       "DeviceStatus": status_name or "Unknown"})
                self.assertEqual(info.get("DeviceStatus"), status_name or "Unknown")
                expected_device = {"DeviceID": device_id, "DeviceType": "QZ"}
                if url:
                    expected_device["JMFURL"] = url
                self.assertEqual(dict(info.find(Q + "Device").attrib), expected_device)

    def test_known_devices_merge_the_stored_capabilities_for_a_registered_query(self):
        self.register("KD-REGISTERED")
        text = self.post_text(jmf(query("KnownDevices", query_id="KD-REGISTERED")))
        infos = ElementTree.fromstring(text).findall(Q + "Response/" + Q + "DeviceList/" + Q + "DeviceInfo")
        by_details = {info.get("StatusDetails"): info for info in infos}
        alpha, beta, gamma = by_details["Ready"], by_details[""], by_details["Printing"]
        # The stored DeviceInfo's attributes and children join the row's.
        self.assertEqual(alpha.get("{%s}Heads" % ZQL_NS), "8")
        self.assertEqual([child.tag for child in alpha], [Q + "ModuleStatus", Q + "Device"])
        self.assertEqual(alpha.find(Q + "Device").get("ModelName"), "ZQL 9000")
        # Without stored capabilities the plain Device; with unreadable ones nothing.
        self.assertEqual(beta.find(Q + "Device").get("DeviceType"), "QZ")
        self.assertEqual([child.tag for child in gamma], [Q + "ModuleStatus"])

    def test_submission_methods_are_fixed(self):
        for body in ("", "<SubmissionMethods/>"):
            response = self.answered(jmf(query("SubmissionMethods", body)))
            methods = response.findall(Q + "SubmissionMethods")
            self.assertEqual(len(methods), 1)
            self.assertEqual(dict(methods[0].attrib), {"File": "true", "HttpGet": "true", "MIME": "true",
                                                       "Packaging": "MIME", "URLSchemes": "file ftp http"})

    def test_known_messages_are_listed_as_asked(self):
        # Every type the connector handles, with the families it takes it in.
        flags = collections.OrderedDict([
            ("SubmitQueueEntry", "C"), ("AbortQueueEntry", "C"), ("RemoveQueueEntry", "C"),
            ("ResubmitQueueEntry", "C"), ("HoldQueueEntry", "C"), ("ResumeQueueEntry", "C"),
            ("SuspendQueueEntry", "C"), ("HoldQueue", "C"), ("ResumeQueue", "C"), ("Resource", "C"),
            ("StopPersistentChannel", "C"), ("KnownDevices", "Q"), ("KnownMessages", "CQ"), ("QueueStatus", "CQ"),
            ("Status", "QP"), ("SubmissionMethods", "Q")])
        commands = [kind for kind, families in flags.items() if "Q" not in families]
        queries = [kind for kind, families in flags.items() if "Q" in families]
        cases = [
            ('<KnownMsgQuParams ListCommands="true" ListQueries="false"/>', commands),
            ('<KnownMsgQuParams ListCommands="false" ListQueries="true"/>', queries),
            ('<KnownMsgQuParams ListCommands="false" ListQueries="false"/>', []),
            ('<KnownMsgQuParams ListSignals="true"/>', commands + queries),
            ("", commands + queries),
        ]
        for params, expected in cases:
            with self.subTest(params):
                services = self.answered(jmf(query("KnownMessages", params))).findall(Q + "MessageService")
                self.assertEqual([s.get("Type") for s in services], expected)
                for service in services:
                    families = flags[service.get("Type")]
                    self.assertEqual(dict(service.attrib),
                                     {"Type": service.get("Type"), "Acknowledge": "false",
                                      "Command": str("C" in families).lower(),
                                      "Persistent": str("P" in families).lower(),
                                      "Query": str("Q" in families).lower(), "Signal": "false"})
                    self.assertEqual(list(service), [])

    def queue_status(self, path="/jc/", device=None):
        response = self.answered(jmf(query("QueueStatus", '<QueueFilter MaxEntries="1"/>'), SENDER, device), path)
        queues = response.findall(Q + "Queue")
        self.assertEqual(len(queues), 1)
        queue = queues[0]
        self.assertEqual((queue.get("DeviceID"), queue.get("Status")), ("DOR Urezizezo", "Running"))
        children = [child.tag for child in queue]
        devices = [child for child in queue if child.tag == Q + "Device"]
        entries = [child for child in queue if child.tag == Q + "QueueEntry"]
        self.assertEqual(children, [Q + "Device"] * len(devices) + [Q + "QueueEntry"] * len(entries))
        self.assertEqual(queue.get("QueueSize"), str(len(entries)))
        return devices, {entry.get("QueueEntryID"): dict(entry.attrib) for entry in entries}

    def test_queue_status_of_the_connector_lists_every_device_and_entry(self):
        for path, device in (("/jc/", None), ("/jc/", CONNECTOR), ("/", None)):
            with self.subTest(path=path, device=device):
                devices, entries = self.queue_status(path, device)
                self.assertEqual([d.get("DeviceID") for d in devices], self.device_order())
                rows = {row[0]: row for row in DEVICES}
                for element in devices:
                    row = rows[element.get("DeviceID")]
                    expected = {"DeviceID": row[0], "FriendlyName": row[6] or "", "JMFSenderID": SENDER}
                    if row[7]:
                        expected["JMFURL"] = row[7]
                    self.assertEqual(dict(element.attrib), expected)
                self.assertEqual(sorted(entries), [entry[0] for entry in ENTRIES])
                self.assertEqual(entries["E2EQS-3"], {"QueueEntryID": "E2EQS-3", "JobID": "JOB-3", "JobPartID": "",
                                                      "Status": "Unknown"})
                self.assertEqual(entries["E2EQS-5"]["Status"], "Held")

    def test_queue_status_of_a_device_lists_that_device_and_its_entries(self):
        devices, entries = self.queue_status("/jc/Alpha")
        self.assertEqual([dict(d.attrib) for d in devices],
                         [{"DeviceID": "Alpha", "FriendlyName": "Hall A", "JMFURL": "http://10.0.0.1/jc/Alpha",
                           "JMFSenderID": SENDER}])
        expected_ids = [row[0] for row in e2e.database_rows("SELECT QENTRYID FROM JDFTICKET WHERE HOLDDEVID='Alpha'")]
        self.assertEqual(list(entries), expected_ids[::-1])
        self.assertEqual(entries["E2EQS-1"], {"QueueEntryID": "E2EQS-1", "JobID": "JOB-1", "JobPartID": "P1",
                                              "Status": "Waiting"})
        self.assertEqual(entries["E2EQS-4"]["Status"], "Completed")

        # A device named only by the JMF is not checked against the devices.
        devices, entries = self.queue_status("/jc/", "Ghost")
        self.assertEqual([dict(d.attrib) for d in devices], [{"DeviceID": "Ghost"}])
        self.assertEqual(list(entries), ["E2EQS-5"])

    def test_messages_without_processor_are_not_implemented_signals_keep_their_answer(self):
        body = jmf('<Query ID="Q_P" Type="ResourcePull"/><Command ID="C_U" Type="UpdateJDF"/>'
                   '<Command ID="C_M" Type="MadeUpCommand"/><Command ID="C_R" Type="ReturnQueueEntry"/>'
                   '<Query ID="Q_F" Type="other:Foreign"/>'
                   '<Signal ID="S_S" Type="Gossip"/><Query ID="Q_K" Type="KnownMessages"/>')
        responses = self.responses(body)
        self.assertEqual([(r.get("refID"), r.get("ReturnCode")) for r in responses],
                         [("Q_P", "5"), ("C_U", "5"), ("C_M", "5"), ("C_R", "5"), ("Q_F", "5"), ("S_S", "0"),
                          ("Q_K", "0")])
        for response in responses[:5]:
            notification = response.find(Q + "Notification")
            self.assertEqual(notification.get("Class"), "Error")
            self.assertEqual(notification.find(Q + "Error").get("ErrorID"), "5")
        self.assertEqual(list(responses[5]), [])


if __name__ == "__main__":
    e2e.HOST_PROGRAM, e2e.WORK_DIR = sys.argv[1], sys.argv[2]
    os.makedirs(e2e.WORK_DIR, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
