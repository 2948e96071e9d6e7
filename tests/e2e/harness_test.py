"""The harness's own pieces that need no service: the recording peer, MIME
packages, the configuration text, the batch-output reader, the folder
removal guard, the search for sanitizer reports and the double's stop.

Usage: harness_test.py BUILD_BIN WORK_BASE"""
import http.client
import os
import subprocess
import sys
import tempfile
import unittest

import harness


class RecorderTest(unittest.TestCase):
    def setUp(self):
        self.peer = harness.Recorder()
        self.addCleanup(self.peer.stop)

    def post(self, body, chunked=False, path="/in"):
        connection = http.client.HTTPConnection("127.0.0.1", self.peer.server.server_address[1], timeout=10)
        try:
            if chunked:
                connection.request("POST", path, body=iter(body), headers={"Content-Type": "text/plain"},
                                   encode_chunked=True)
            else:
                connection.request("POST", path, body=body, headers={"Content-Type": "text/plain"})
            answer = connection.getresponse()
            answer.read()
            return answer.status
        finally:
            connection.close()

    def test_records_plain_and_chunked_bodies_and_answers_the_status_it_is_told(self):
        self.assertEqual(self.post(b"plain body"), 200)
        self.peer.answer_with(500)
        self.assertEqual(self.post([b"chun", b"ked ", b"body"], chunked=True, path="/other"), 500)
        first, second = self.peer.wait_for(2, 5)
        self.assertEqual((first.method, first.path, first.body), ("POST", "/in", b"plain body"))
        self.assertEqual((second.path, second.body), ("/other", b"chunked body"))
        self.assertEqual(second.headers["content-type"], "text/plain")
        self.assertEqual([r.body for r in self.peer.received("/other")], [b"chunked body"])

    def test_a_wait_for_requests_that_never_come_fails_in_bounded_time(self):
        with self.assertRaises(harness.WaitTimeout):
            self.peer.wait_for(1, 0.2)


class PackageTest(unittest.TestCase):
    def test_package_parts_come_back_in_order_with_their_ids_and_exact_bytes(self):
        binary = bytes(range(256)) * 3 + b"\r\n--not-a-boundary\r\n"
        job = harness.printable_job("J-PKG", ["a.pdf"])
        body, content_type = harness.mime_package(harness.jmf_document(harness.submit_queue_entry()), job,
                                                  [("a.pdf", binary)])
        self.assertTrue(content_type.startswith("multipart/related"))
        parts = harness.parse_mime(body, content_type)
        self.assertEqual([p["Content-ID"] for p in parts], ["<message.jmf>", "<job.jdf>", "<a.pdf>"])
        self.assertEqual(parts[0].get_content_type(), harness.JMF_TYPE)
        self.assertEqual(parts[1].get_payload(decode=True), job)
        self.assertEqual(parts[2].get_payload(decode=True), binary)

    def test_printable_job_is_a_digital_printing_node_naming_its_files(self):
        root = harness.parse_xml(harness.printable_job("J-X", ["a.pdf", "b.pdf"], amount=3))
        self.assertEqual((root.get("Type"), root.get("JobID")), ("DigitalPrinting", "J-X"))
        self.assertEqual([f.get("URL") for f in root.iter(harness.jdf("FileSpec"))], ["cid:a.pdf", "cid:b.pdf"])
        self.assertEqual(root.find(".//" + harness.jdf("ComponentLink")).get("Amount"), "3")
        self.assertEqual(root.find(harness.zql("MarloProp")).get("Workspace"), "Production")


class TextTest(unittest.TestCase):
    def test_configuration_text_types_and_escapes_values(self):
        root = harness.parse_xml(harness.configuration_text({"Log/Level": 5, "DB/IP": "tcp://a&b<c>"}))
        self.assertEqual(root.find("Log/Level").attrib, {"type": "int"})
        self.assertEqual(root.find("Log/Level").text, "5")
        self.assertEqual(root.find("DB/IP").text, "tcp://a&b<c>")

    def test_batch_fields_read_back_as_stored(self):
        self.assertEqual(harness._unescape_batch(r"a\nb\tc\\n\0"), "a\nb\tc\\n\0")


class FolderGuardTest(unittest.TestCase):
    def test_only_the_harness_own_folders_are_removed(self):
        own = tempfile.mkdtemp(prefix="e2e-guard-", dir=harness.WORK_BASE)
        stranger = tempfile.mkdtemp(prefix="other-", dir=harness.WORK_BASE)
        self.addCleanup(os.rmdir, stranger)
        nested = os.path.join(own, "e2e-inner")
        os.makedirs(nested)
        for refused in (stranger, nested, "/", os.path.join(harness.WORK_BASE, "e2e-..", "..")):
            with self.assertRaises(RuntimeError, msg=refused):
                harness.remove_own_folder(refused)
        self.assertTrue(os.path.isdir(nested))
        harness.remove_own_folder(own)
        self.assertFalse(os.path.exists(own))


class SanitizerReportTest(unittest.TestCase):
    def test_reports_of_the_given_pids_are_found_in_their_output_and_in_their_log_path_files(self):
        folder = tempfile.mkdtemp(prefix="e2e-reports-", dir=harness.WORK_BASE)
        self.addCleanup(harness.remove_own_folder, folder)
        output = os.path.join(folder, "output")
        with open(output, "w") as f:
            f.write("started\nsrc/A.cpp:7:3: runtime error: load of value 9\nstopped\n")
        for name in ("asan.jdfsvc.41", "ubsan.41", "asan.jdfsvc.4141", "asan.other.77"):
            open(os.path.join(folder, name), "w").close()
        environment = {"ASAN_OPTIONS": "halt_on_error=1:log_path=%s/old:log_path=%s/asan" % (folder, folder),
                       "UBSAN_OPTIONS": "log_path=%s/ubsan print_stacktrace=1" % folder}
        self.assertEqual(harness.sanitizer_reports([41, 5], output, environment),
                         ["src/A.cpp:7:3: runtime error: load of value 9",
                          "report file %s/asan.jdfsvc.41" % folder, "report file %s/ubsan.41" % folder])
        with open(output, "w") as f:
            f.write("==12==ERROR: AddressSanitizer: heap-use-after-free on address 0x1\n")
        self.assertEqual(harness.sanitizer_reports([6], output, {"ASAN_OPTIONS": "log_path=stderr"}),
                         ["==12==ERROR: AddressSanitizer: heap-use-after-free on address 0x1"])
        self.assertEqual(harness.sanitizer_reports([6], os.path.join(folder, "none"), {}), [])


class DoubleStopTest(unittest.TestCase):
    def test_the_double_stop_fails_unless_the_double_ended_with_0(self):
        for status in (0, 1, 23):
            with self.subTest(status=status):
                # Ends with status at SIGTERM; says so once it would.
                process = subprocess.Popen(["sh", "-c", "trap 'exit %d' TERM; echo ready; while :; do sleep 0.05; done"
                                            % status], stdout=subprocess.PIPE, text=True)
                self.addCleanup(process.stdout.close)
                self.assertEqual(process.stdout.readline(), "ready\n")
                double = harness.JobServerDouble(harness.WORK_BASE, "unused", names=None)
                double.process = process
                if status == 0:
                    double.stop()
                else:
                    with self.assertRaisesRegex(AssertionError, "the double ended with %d" % status):
                        double.stop()
                self.assertIsNotNone(process.poll())
                self.assertIsNone(double.process)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
