"""End-to-end test of the return package: returnpackagepost posts a finished
JDF to jmftesthost, whose MIME decoder must split it and whose interpreter
must answer its ReturnQueueEntry command.

Usage: return_package_e2e.py <jmftesthost> <returnpackagepost> <work folder>
"""
import os
import subprocess
import sys
import unittest

import jmfserver_e2e as e2e

SENDER_PROGRAM = None


class ReturnPackageEndToEnd(unittest.TestCase):
    def test_return_package_is_read_as_a_mime_package_and_answered(self):
        e2e.database_sql("DELETE FROM DEVICE WHERE DEVICEID='%s'; INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX) "
                         "VALUES ('%s', 1, 0);" % (e2e.DEVICE, e2e.DEVICE))
        host = e2e.Host("return-host")
        try:
            self.assertTrue(host.listening(), host.log_text())
            sender_folder = os.path.join(e2e.WORK_DIR, "return-sender")
            os.makedirs(sender_folder, exist_ok=True)
            jdf = os.path.join(e2e.DATA_DIR, "Job.jdf")
            url = "http://127.0.0.1:%d/jc/%s" % (host.port, e2e.DEVICE)
            result = subprocess.run([SENDER_PROGRAM, url, jdf, e2e.DEVICE, "qe-returned"], cwd=sender_folder,
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr + host.log_text())
            lines = result.stdout.split("\n", 1)
            self.assertEqual(lines[0], "delivered")
            # A package read as a plain JMF text would not parse (500); as a
            # package its command gets its Response.
            self.assertIn("<JMF", lines[1])
            self.assertIn('Type="ReturnQueueEntry"', lines[1])
            self.assertIn("Response", lines[1])
        finally:
            self.assertEqual(host.stop(), 0)


if __name__ == "__main__":
    e2e.HOST_PROGRAM, SENDER_PROGRAM, e2e.WORK_DIR = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(e2e.WORK_DIR, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
