"""What the end-to-end tests of JMF answers share: one jmftesthost per test
class, JMF posted and read back as its Response elements, refusal checks
and SQL run as the private MariaDB's root (scripts with triggers too)."""
import http.client
import os
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree

import jmfserver_e2e as e2e

NS = "http://www.CIP4.org/JDFSchema_1_1"
Q = "{%s}" % NS
CONNECTOR = "ZQL DOR Urezizezo"
ANY_COMMENT = object()


def run_root_sql(script):
    """Runs an SQL script (DELIMITER lines allowed) as root."""
    db_dir = os.environ["JOBSTORE_DB_DIR"]
    subprocess.run(["mariadb", "--no-defaults", "--socket=" + os.path.realpath(os.path.join(db_dir, "socket")), "-uroot", "jdfdb"],
                   input=script, text=True, check=True)


def jmf(messages, sender="E2E Client", device=None):
    """A JMF document holding the message elements' text."""
    attributes = ' SenderID="%s"' % sender if sender else ""
    attributes += ' DeviceID="%s"' % device if device else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<JMF xmlns="%s"%s TimeStamp="2026-12-14T09:15:00+01:00" Version="1.3">%s</JMF>\n'
            % (NS, attributes, messages)).encode()


class AnswerTestCase(unittest.TestCase):
    """Starts HOST_NAME's jmftesthost after prepare() and stops it after cleanup()."""
    HOST_NAME = None
    host = None

    @classmethod
    def prepare(cls):
        pass

    @classmethod
    def cleanup(cls):
        pass

    # Settings of the host beyond the common ones: {group: [(name, type, value)]}.
    EXTRA_SETTINGS = None

    @classmethod
    def setUpClass(cls):
        cls.prepare()
        cls.host = e2e.Host(cls.HOST_NAME, extra_settings=cls.EXTRA_SETTINGS)
        if not cls.host.listening():
            raise RuntimeError("host did not start: %r\n%s" % (cls.host.first_line, cls.host.log_text()))

    @classmethod
    def tearDownClass(cls):
        cls.cleanup()
        code = cls.host.stop()
        assert code == 0, "host ended with %d" % code

    def post_text(self, body, path="/jc/", content_type=e2e.JMF_TYPE):
        connection = http.client.HTTPConnection("127.0.0.1", self.host.port, timeout=30)
        connection.request("POST", path, body=body, headers={"Content-Type": content_type})
        answer = connection.getresponse()
        text = answer.read().decode("utf-8")
        connection.close()
        self.assertEqual(answer.status, 200, text)
        return text

    def responses(self, body, path="/jc/"):
        return ElementTree.fromstring(self.post_text(body, path)).findall(Q + "Response")

    def response(self, body, path="/jc/"):
        """The one Response of a one-message JMF."""
        responses = self.responses(body, path)
        self.assertEqual(len(responses), 1)
        return responses[0]

    def assert_refusal(self, response, code, comment=ANY_COMMENT):
        """ReturnCode and an Error Notification; comment None means no Comment."""
        self.assertEqual(response.get("ReturnCode"), str(code), ElementTree.tostring(response))
        notification = response.find(Q + "Notification")
        self.assertIsNotNone(notification, ElementTree.tostring(response))
        self.assertEqual(notification.get("Class"), "Error")
        self.assertEqual(notification.find(Q + "Error").get("ErrorID"), str(code))
        if comment is ANY_COMMENT:
            return
        found = notification.find(Q + "Comment")
        if comment is None:
            self.assertIsNone(found)
        else:
            self.assertEqual(found.text or "", comment)
