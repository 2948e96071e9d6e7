"""jdftestbench under Xvfb: started in a folder of its own (mkdtemp) with a
"configuration.xml" naming the private MariaDB and naming service, so its
connector logs in to the job-server double. Its menus are driven through
--test-commands; the window is checked on a screenshot taken with xwd.

Usage: jdftestbench_e2e.py JDFTESTBENCH QVDOUBLECTL JMF_TESTS_FOLDER SUPPORT_FOLDER
Skipped (exit status 77) when xvfb-run or xwd is missing; runs itself again
under xvfb-run otherwise."""

import http.client
import os
import queue
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree

SKIP = 77
UNDER_XVFB = "JDFTESTBENCH_E2E_UNDER_XVFB"


def run_under_xvfb():
    """Runs this script again inside a new Xvfb; the exit status to end with."""
    for tool, package in (("xvfb-run", "xvfb"), ("xwd", "x11-apps")):
        if not shutil.which(tool):
            print("SKIPPED: %s is not installed (Debian package %s)" % (tool, package))
            return SKIP
    environment = dict(os.environ, **{UNDER_XVFB: "1", "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11"})
    command = ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", sys.executable] + sys.argv
    return subprocess.run(command, env=environment).returncode


if __name__ == "__main__" and not os.environ.get(UNDER_XVFB):
    sys.exit(run_under_xvfb())

TESTBENCH = sys.argv.pop(1)
QVDOUBLECTL = sys.argv.pop(1)
sys.path.insert(0, sys.argv.pop(1))
sys.path.insert(0, sys.argv.pop(1))
import jmf_answers  # noqa: E402
import jmfserver_e2e as e2e  # noqa: E402
from polling import listening, wait_for  # noqa: E402

Q = "{http://www.CIP4.org/JDFSchema_1_1}"
TITLE = "VUV IVIR_OREVIDODU"
RUN, SHUTDOWN, ABOUT, CLOSE_TICKET, DELETE_TICKETS, EXIT = 15001, 15002, 15003, 15004, 15005, 5006
STARTED = "Started DORUrezizezoServer"
# A blank screen has one colour, a window mapped but not painted two or
# three; the menu bar's antialiased texts bring many more.
DRAWN_COLOURS = 16
SHUT_DOWN = "Success to Shut down JMF Server"


def menu_bar(run_enabled, shutdown_enabled):
    """The menus as the window must show them: (title, [(id, enabled, text, help)])."""
    return [
        ("&File", [(RUN, run_enabled, "Run JMF Server", "Starts the JMF Server"),
                   (SHUTDOWN, shutdown_enabled, "Shutdown JMF Server", "Shuts down the JMF Server"),
                   (EXIT, True, "E&xit\tAlt-X", "Quit this test framework")]),
        ("&Action", [(CLOSE_TICKET, True, "Close Ticket", "Close Ticket"),
                     (DELETE_TICKETS, True, "Delete Tickets", "Delete Tickets")]),
        ("&Help", [(ABOUT, True, "About", "About")]),
    ]


RUNNING_MENUS = menu_bar(run_enabled=False, shutdown_enabled=True)
STOPPED_MENUS = menu_bar(run_enabled=True, shutdown_enabled=False)


def unescape(text):
    return text.replace("\\\\", "\0").replace("\\t", "\t").replace("\0", "\\")


def names_port():
    with open(os.path.join(os.environ["QVORB_NAMES_DIR"], "port")) as port:
        return port.read().strip()


def double(*arguments):
    return subprocess.run([QVDOUBLECTL, "--names-port", names_port()] + list(arguments), check=True,
                          capture_output=True, text=True, timeout=30).stdout


def screenshot_colours(path, rect):
    """The distinct pixel values of an xwd screenshot inside rect (x, y, w, h)."""
    with open(path, "rb") as f:
        data = f.read()
    header = struct.unpack(">25I", data[:100])
    header_size, version = header[0], header[1]
    width, height, bits_per_pixel, bytes_per_line, colours = header[4], header[5], header[11], header[12], header[19]
    if version != 7 or bits_per_pixel % 8:
        raise ValueError("not a 7th-version xwd image with whole-byte pixels")
    pixels = header_size + 12 * colours
    size = bits_per_pixel // 8
    x, y, w, h = rect
    found = set()
    for row in range(max(y, 0), min(y + h, height)):
        start = pixels + row * bytes_per_line
        line = data[start + max(x, 0) * size:start + min(x + w, width) * size]
        found.update(line[i:i + size] for i in range(0, len(line), size))
    return found


class TestBench:
    """One jdftestbench in a folder of its own, its menus driven by commands."""

    def __init__(self, database_ip=None):
        self.folder = tempfile.mkdtemp(prefix="jdftestbench-e2e-")
        self.port = e2e.free_port()
        settings = {
            "Host": [("AddressInterfaces", "string", "lo"), ("HardwareInterface", "string", "lo")],
            "Corba": [("NameService", "string", "corbaname::127.0.0.1:" + names_port()),
                      ("CallTimeoutMs", "int", "3000")],
        }
        if database_ip:
            settings["DB"] = [("IP", "string", database_ip)]
        e2e.write_configuration(self.folder, self.port, 10, settings)
        self.stderr = open(os.path.join(self.folder, "stderr.log"), "w+")
        self.answers = queue.Queue()
        self.began = time.monotonic()
        self.process = subprocess.Popen([TESTBENCH, "--test-commands"], cwd=self.folder, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.stderr, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            if line.startswith("testbench: "):
                self.answers.put(line[len("testbench: "):].rstrip("\n"))

    def _command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def _answer(self):
        return self.answers.get(timeout=60)

    def menus(self):
        """(title, shown, screen rectangle, [(menu, [(id, enabled, text, help)])])."""
        self._command("menus")
        fields = {}
        menus = []
        while True:
            line = self._answer()
            if line == "end":
                return fields["title"], fields["shown"] == "1", tuple(map(int, fields["screen"].split("\t"))), menus
            kind, _, rest = line.partition("\t")
            if kind == "menu":
                menus.append((unescape(rest), []))
            elif kind == "item":
                item_id, enabled, text, help_text = rest.split("\t")
                menus[-1][1].append((int(item_id), enabled == "1", unescape(text), unescape(help_text)))
            else:
                fields[kind] = rest

    def select(self, item_id):
        self._command("select %d" % item_id)
        kind, _, answer = self._answer().partition("\t")
        assert kind == "select", kind
        return answer

    def log(self):
        self.stderr.flush()
        with open(self.stderr.name) as text:
            return text.read()

    def wait_for_end(self, seconds=15):
        return self.process.wait(timeout=seconds)

    def remove(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout):
            try:
                stream.close()
            except OSError:
                pass
        self.stderr.close()
        if self.folder.startswith(tempfile.gettempdir() + "/jdftestbench-e2e-"):
            shutil.rmtree(self.folder)


class TestBenchTestCase(unittest.TestCase):
    def setUp(self):
        double("reset")
        e2e.database_sql("DELETE FROM JDFTICKET; DELETE FROM CONTENT; DELETE FROM DEVICE; DELETE FROM SERVER;")

    def start(self, database_ip=None):
        bench = TestBench(database_ip)
        self.addCleanup(bench.remove)
        return bench

    def assert_answers_jmf(self, port):
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        connection.request("POST", "/", body=jmf_answers.jmf('<Query ID="q1" Type="KnownMessages"/>'),
                           headers={"Content-Type": e2e.JMF_TYPE})
        answer = connection.getresponse()
        text = answer.read()
        connection.close()
        self.assertEqual(answer.status, 200, text)
        response = ElementTree.fromstring(text).find(Q + "Response")
        self.assertEqual((response.get("Type"), response.get("ReturnCode")), ("KnownMessages", "0"))

    def assert_window_drawn(self, bench, rect):
        """A screenshot of the screen shows the window drawn, not a blank area."""
        shot = os.path.join(bench.folder, "screen.xwd")
        colours = set()

        def drawn():
            nonlocal colours
            subprocess.run(["xwd", "-root", "-silent", "-out", shot], check=True, timeout=30)
            colours = screenshot_colours(shot, rect)
            return len(colours) >= DRAWN_COLOURS

        self.assertTrue(wait_for(drawn, 10), "%d colours in the window's area %s" % (len(colours), rect))


class RunningTestBenchTest(TestBenchTestCase):
    def test_window_runs_the_connector_until_shutdown_then_run_does_nothing_and_exit_ends(self):
        bench = self.start()
        title, shown, rect, menus = bench.menus()
        self.assertEqual((title, shown), (TITLE, True))
        self.assertEqual(menus, RUNNING_MENUS)
        self.assertLess(time.monotonic() - bench.began, 20, "the connector started on the GUI thread")
        self.assertIn("%s @ port = %d" % (STARTED, bench.port), bench.log())
        self.assert_window_drawn(bench, rect)

        self.assert_answers_jmf(bench.port)
        self.assertTrue(wait_for(lambda: "name=Marlo-JDF" in double("subscribers"), 20),
                        "the connector's print server logged in to the job server\n" + bench.log())

        self.assertEqual(bench.select(CLOSE_TICKET), "unhandled")
        self.assertEqual(bench.select(DELETE_TICKETS), "unhandled")

        self.assertEqual(bench.select(SHUTDOWN), "handled")
        self.assertFalse(listening(bench.port))
        self.assertIn(SHUT_DOWN, bench.log())
        self.assertEqual(bench.menus()[3], STOPPED_MENUS)
        self.assertEqual(bench.select(SHUTDOWN), "disabled", "the shutdown cannot be asked twice")

        self.assertEqual(bench.select(RUN), "handled")
        time.sleep(0.5)
        self.assertFalse(listening(bench.port), "Run JMF Server starts nothing")
        self.assertEqual(bench.log().count(STARTED), 1)
        self.assertEqual(bench.menus()[3], STOPPED_MENUS)

        self.assertEqual(bench.select(EXIT), "handled")
        self.assertEqual(bench.wait_for_end(), 0)

    def test_exit_while_the_connector_runs_ends_the_process_without_its_shutdown(self):
        bench = self.start()
        self.assertEqual(bench.menus()[3], RUNNING_MENUS)
        self.assertTrue(listening(bench.port))
        self.assertEqual(bench.select(EXIT), "handled")
        self.assertEqual(bench.wait_for_end(), 0)
        self.assertNotIn(SHUT_DOWN, bench.log())


class FailedStartTest(TestBenchTestCase):
    def test_a_connector_that_did_not_start_opens_the_window_with_shutdown_greyed_out(self):
        bench = self.start(database_ip="tcp://127.0.0.1:%d" % e2e.free_port())
        title, shown, rect, menus = bench.menus()
        self.assertEqual((title, shown, menus), (TITLE, True, STOPPED_MENUS))
        self.assertIn("the connector was not initialized", bench.log())
        self.assertFalse(listening(bench.port))
        self.assertEqual(bench.select(SHUTDOWN), "disabled")
        self.assertEqual(bench.select(EXIT), "handled")
        self.assertEqual(bench.wait_for_end(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
