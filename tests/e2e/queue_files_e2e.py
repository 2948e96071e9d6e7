"""One JMF of many QueueStatus queries over a queue of a few thousand
entries, sent to a jdfsvc that may open 1,024 files: every query is
answered with the whole queue, jdfsvc holds a few files for the answer
whatever the number of queries, and its other requests are answered
meanwhile.

Usage: queue_files_e2e.py BUILD_BIN WORK_BASE"""
import hashlib
import http.client
import os
import re
import resource
import sys
import threading

import harness
import peers

# Enough entries that each answer is written aside into a file of its own,
# and more queries than the files jdfsvc may open.
ENTRIES = 3000
QUERIES = 1100
FILE_LIMIT = 1024
# Files jdfsvc may open beyond those it held before the request: the
# answer's text aside, the query being answered and the other request.
FILES_FOR_THE_REQUEST = 24

GROUP = harness.Group("queue_files")


def setUpModule():
    # The programs the group starts inherit the limit; this process keeps
    # its own.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(FILE_LIMIT, hard), hard))
    try:
        GROUP.start()
    finally:
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))


tearDownModule = GROUP.stop


def peak_memory(pid):
    """The most memory the process held in RAM so far (VmHWM), in bytes."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def open_files(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return 0


def attribute(line, name):
    found = re.search(rb'\s%s="([^"]*)"' % name.encode(), line)
    return found.group(1).decode() if found else None


class AnswerReading:
    """What the lines of a QueueStatus answer held, read as they come (the
    answer has an element per line): per Response its refID, ReturnCode,
    QueueSize, the number of its QueueEntry lines and their digest."""

    def __init__(self):
        self.responses = []
        self.rest = b""
        self.size = 0

    def feed(self, data):
        self.size += len(data)
        lines = (self.rest + data).split(b"\n")
        self.rest = lines.pop()
        for line in lines:
            line = line.strip()
            if line.startswith(b"<Response "):
                self.responses.append({"refID": attribute(line, "refID"), "ReturnCode": attribute(line, "ReturnCode"),
                                       "QueueSize": None, "entries": 0, "digest": hashlib.sha256()})
            elif line.startswith(b"<Queue ") and self.responses:
                self.responses[-1]["QueueSize"] = attribute(line, "QueueSize")
            elif line.startswith(b"<QueueEntry ") and self.responses:
                self.responses[-1]["entries"] += 1
                self.responses[-1]["digest"].update(line)


class ManyQueriesInOneJMF(harness.ConnectorTestCase):
    group = GROUP

    def setUp(self):
        devices = self.database.rows("SELECT DEVICEID FROM DEVICE")
        self.assertEqual(len(devices), 1, devices)
        self.device = devices[0]["DEVICEID"]
        self.database.run(
            "INSERT INTO JDFTICKET (QENTRYID, HOLDDEVID, STATE, STATUS, JOBID, JOBPARTID, SENDERID)"
            " SELECT CONCAT('QF-', LPAD(seq, 5, '0')), '%s', 2, 1, CONCAT('job-', seq), 'part-1', 'E2E Front End'"
            " FROM seq_1_to_%d;" % (harness.sql_text(self.device), ENTRIES))
        self.addCleanup(self.database.run, "DELETE FROM JDFTICKET WHERE QENTRYID LIKE 'QF-%';")

    def read_many(self, body, reading, outcome):
        """Posts body and feeds the answer to reading as it comes; the
        status or the error goes into outcome."""
        try:
            connection = http.client.HTTPConnection("127.0.0.1", self.connector.port, timeout=240)
            try:
                connection.request("POST", "/", body=body, headers={"Content-Type": harness.JMF_TYPE})
                answer = connection.getresponse()
                outcome["status"] = answer.status
                while True:
                    data = answer.read(1 << 20)
                    if not data:
                        break
                    reading.feed(data)
            finally:
                connection.close()
        except Exception as error:  # reported by the case
            outcome["error"] = repr(error)

    def test_many_queue_status_queries_hold_a_few_files_and_are_answered_whole(self):
        status, _, alone = self.connector.post(harness.jmf_document(peers.queue_status_query()))
        self.assertEqual(status, 200)
        self.assertEqual(len(peers.queue_entries(harness.parse_xml(alone).find(harness.jdf("Response")))), ENTRIES)
        one = AnswerReading()
        one.feed(alone + b"\n")

        pid = self.connector.process.pid
        files_before = open_files(pid)
        memory_before = peak_memory(pid)
        body = harness.jmf_document("".join(peers.queue_status_query("Q%d" % i) for i in range(QUERIES)))
        reading, outcome = AnswerReading(), {}
        asking = threading.Thread(target=self.read_many, args=(body, reading, outcome))
        most_files = [files_before]
        asking.start()

        def answered_some():
            most_files[0] = max(most_files[0], open_files(pid))
            return (not asking.is_alive()
                    or self.connector.log_text().count("Inside CGetQueueStatusProcessor::Process") > 100)

        # Another request while the long one is answered.
        harness.wait_until(answered_some, 120, "a hundred of the queries answered", self.connector, interval=0.2)
        other = self.connector.response(harness.jmf_document(peers.queue_status_query("OTHER")),
                                        path="/" + self.device)
        self.assertEqual(other.get("ReturnCode"), "0")
        self.assertEqual(len(peers.queue_entries(other)), ENTRIES)

        def ended():
            most_files[0] = max(most_files[0], open_files(pid))
            return not asking.is_alive()

        harness.wait_until(ended, 240, "the answer to the long JMF", self.connector, interval=0.2)
        self.assertNotIn("error", outcome)
        self.assertEqual(outcome.get("status"), 200, self.connector.log_tail())
        self.assertNotIn("could not be written aside", self.connector.log_text())
        self.assertLessEqual(most_files[0], files_before + FILES_FOR_THE_REQUEST)
        # The answer (recorded, as "Log/JMF" is 1) is never held whole.
        grown = peak_memory(pid) - memory_before
        sys.stderr.write("answer %d bytes, peak memory grew %d bytes, files %d -> at most %d\n"
                         % (reading.size, grown, files_before, most_files[0]))
        if not harness.sanitizer_runtimes(os.path.join(harness.BUILD_BIN, "jdfsvc")):
            self.assertLess(grown, reading.size // 4)

        # Every query answered as a query of its own is: the whole queue, the
        # same entries in the same order.
        self.assertEqual([r["refID"] for r in reading.responses], ["Q%d" % i for i in range(QUERIES)])
        expected = one.responses[0]["digest"].digest()
        for response in reading.responses:
            self.assertEqual((response["ReturnCode"], response["QueueSize"], response["entries"]),
                             ("0", str(ENTRIES), ENTRIES), response["refID"])
            self.assertEqual(response["digest"].digest(), expected, response["refID"])


if __name__ == "__main__":
    sys.exit(harness.run_tests())
