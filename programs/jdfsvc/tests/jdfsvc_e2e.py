"""jdfsvc end to end: started in a folder of its own (mkdtemp) with a
"configuration.xml", answering JMF on its port, taking a SubmitQueueEntry
MIME package built with Python's email package, and ending on SIGTERM.

Usage: jdfsvc_e2e.py JDFSVC JMF_TESTS_FOLDER SUPPORT_FOLDER (for the shared helpers)"""

import email.policy
import http.client
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

JDFSVC = sys.argv.pop(1)
sys.path.insert(0, sys.argv.pop(1))
sys.path.insert(0, sys.argv.pop(1))
import jmf_answers  # noqa: E402
import jmfserver_e2e as e2e  # noqa: E402
from polling import listening, wait_for  # noqa: E402

Q = "{http://www.CIP4.org/JDFSchema_1_1}"
STOP_TEXTS = "JDFSvc received signal..15\nShutting down JDFSvc ...\n"
# What a failed start writes last, before its pause.
PAUSE_TEXT = "\nJDFSvc ends in 30 seconds, or at SIGTERM.\n"
# lo's hardware address, the device the connector registers for this host.
HOST_DEVICE = "00:00:00:00:00:00"


class Service:
    """One jdfsvc in a folder of its own."""

    def __init__(self, database_ip=None, port=None):
        self.folder = tempfile.mkdtemp(prefix="jdfsvc-e2e-")
        self.port = port or e2e.free_port()
        host = {"Host": [("AddressInterfaces", "string", "lo"), ("HardwareInterface", "string", "lo")]}
        if database_ip:
            host["DB"] = [("IP", "string", database_ip)]
        e2e.write_configuration(self.folder, self.port, 10, host)
        self.stdout = open(os.path.join(self.folder, "stdout.log"), "w+")
        self.stderr = open(os.path.join(self.folder, "stderr.log"), "w+")
        # A session of its own: whatever it starts can be found by it.
        self.process = subprocess.Popen([JDFSVC], cwd=self.folder, stdout=self.stdout, stderr=self.stderr,
                                        start_new_session=True)

    def stop(self):
        """SIGTERM; (exit status, seconds it took)."""
        began = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=30)
        return code, time.monotonic() - began

    def session_processes(self):
        """The pids of processes still in jdfsvc's session."""
        found = []
        for name in os.listdir("/proc"):
            try:
                with open("/proc/%s/stat" % name) as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue
            if int(fields[3]) == self.process.pid:
                found.append(int(name))
        return found

    def output(self):
        self.stdout.flush()
        with open(self.stdout.name) as text:
            return text.read()

    def log(self):
        self.stderr.flush()
        with open(self.stderr.name) as text:
            return text.read()

    def remove(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stdout.close()
        self.stderr.close()
        if self.folder.startswith(tempfile.gettempdir() + "/jdfsvc-e2e-"):
            shutil.rmtree(self.folder)


class RunningServiceTest(unittest.TestCase):
    def setUp(self):
        e2e.database_sql("DELETE FROM JDFTICKET; DELETE FROM CONTENT; DELETE FROM DEVICE; DELETE FROM SERVER;")
        self.service = Service()
        self.addCleanup(self.service.remove)
        self.assertTrue(wait_for(lambda: "Started DORUrezizezoServer" in self.service.log()), self.service.log())

    def post(self, body, content_type=e2e.JMF_TYPE, path="/"):
        connection = http.client.HTTPConnection("127.0.0.1", self.service.port, timeout=60)
        connection.request("POST", path, body=body, headers={"Content-Type": content_type})
        answer = connection.getresponse()
        text = answer.read()
        connection.close()
        self.assertEqual(answer.status, 200, text)
        return ElementTree.fromstring(text).find(Q + "Response")

    def test_answers_jmf_takes_a_job_and_stops_cleanly_on_sigterm(self):
        self.assertIn("Started DORUrezizezoServer @ port = %d" % self.service.port, self.service.log())
        self.assertTrue(listening(self.service.port))
        self.assertEqual(e2e.database_rows("SELECT STYPE, VERSION, COMPNAME FROM SERVER"), [["5", "3.1", "127.0.0.1"]])
        # The JMF URL the device answers at: port and device path.
        self.assertEqual(e2e.database_rows("SELECT DEVICEID, SUBURL FROM DEVICE"),
                         [[HOST_DEVICE, "http://127.0.0.1:%d/%s" % (self.service.port, HOST_DEVICE)]])
        self.assertIn("MAC Addr: " + HOST_DEVICE, self.service.output())

        known = self.post(jmf_answers.jmf('<Query ID="q1" Type="KnownMessages"/>'))
        self.assertEqual(known.get("Type"), "KnownMessages")
        self.assertEqual(known.get("ReturnCode"), "0")

        job_id = "JDFSVC-E2E-%d" % os.getpid()
        package = e2e.mime_package(job_id, [b"%PDF-1.4 content"])
        body = package.as_bytes(policy=email.policy.HTTP).partition(b"\r\n\r\n")[2]
        submitted = self.post(body, package["Content-Type"], "/jc/" + HOST_DEVICE)
        self.assertEqual(submitted.get("ReturnCode"), "0", ElementTree.tostring(submitted))
        entry = submitted.find(Q + "QueueEntry")
        self.assertEqual(entry.get("Status"), "Waiting")
        rows = e2e.database_rows("SELECT QENTRYID FROM JDFTICKET WHERE JOBID='%s'" % job_id)
        self.assertEqual(rows, [[entry.get("QueueEntryID")]])

        code, seconds = self.service.stop()
        self.assertEqual(code, 0)
        self.assertLess(seconds, 10)
        self.assertTrue(self.service.output().endswith(STOP_TEXTS + "JDFSvc is down now."), self.service.output())
        for line in ("Success to Shut down JMF Server", "Success to Shut down Server monitor Hub",
                     "Success to Shut down Status signal Controller", "Success to Shut down JDF Ticket Controller"):
            self.assertIn(line, self.service.log())
        self.assertFalse(listening(self.service.port))


class FailedStartTest(unittest.TestCase):
    """A connector that cannot start is shut down and jdfsvc ends with
    status 1 after a pause (or at SIGTERM), leaving nothing running, so its
    launcher tries again."""

    def expect_ended_with_nothing_running(self, service):
        # It waits before it ends, so a launcher that starts it again at
        # once does not turn over its logs every second; SIGTERM ends the wait.
        self.assertTrue(wait_for(lambda: service.output().endswith(PAUSE_TEXT)), service.output())
        self.assertIsNone(service.process.poll(), "ended before its pause")
        self.assertEqual([pid for pid in service.session_processes() if pid != service.process.pid], [])
        code, _ = service.stop()
        self.assertEqual(code, 1, service.log())
        self.assertTrue(service.output().endswith(
            "JDFSvc could not start the connector.\nShutting down JDFSvc ...\nJDFSvc is down now." + PAUSE_TEXT),
            service.output())

    def test_with_the_database_down(self):
        service = Service(database_ip="tcp://127.0.0.1:%d" % e2e.free_port())
        self.addCleanup(service.remove)
        self.expect_ended_with_nothing_running(service)
        self.assertFalse(listening(service.port))
        self.assertIn("Job database not reachable", service.log())
        self.assertIn("the connector was not initialized", service.log())

    def test_with_its_port_held_by_another_process_no_part_starts(self):
        holder = socket.socket()
        self.addCleanup(holder.close)
        holder.bind(("127.0.0.1", 0))
        holder.listen()
        service = Service(port=holder.getsockname()[1])
        self.addCleanup(service.remove)
        self.expect_ended_with_nothing_running(service)
        self.assertIn("The JMF port %d is held by another process" % service.port, service.log())
        self.assertNotIn("Started DORUrezizezoServer", service.log())
        self.assertIn("Success to Shut down JDF Ticket Controller", service.log())


if __name__ == "__main__":
    unittest.main(verbosity=2)
