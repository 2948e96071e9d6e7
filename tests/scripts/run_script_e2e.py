"""scripts/run.sh started and stopped as a first user does, with Ctrl-C
(SIGINT to its process group): it stops the private database it started,
leaves one that ran before running, says which, and leaves no process of
its own behind.

Usage: run_script_e2e.py RUN_SCRIPT BUILD_DIR"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

RUN_SCRIPT = None
BUILD_DIR = None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def processes_in(folder):
    """Pids of processes whose command line or working folder lies in folder."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace")
            cwd = os.readlink("/proc/%s/cwd" % entry)
        except OSError:
            continue
        if folder in command or cwd.startswith(folder):
            found.append((int(entry), command))
    return found


class RunScriptTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="run-script-")
        self.port = free_port()

    def tearDown(self):
        db_dir = os.path.join(self.scratch, "mariadb")
        subprocess.run(["bash", os.path.join(os.path.dirname(RUN_SCRIPT), "mariadb.sh"), "stop", db_dir],
                       capture_output=True)
        # Only the folder mkdtemp made for this test.
        if os.path.basename(self.scratch).startswith("run-script-"):
            shutil.rmtree(self.scratch, ignore_errors=True)

    def run_until_listening_then_interrupt(self):
        environment = dict(os.environ, BUILD_DIR=BUILD_DIR, RUN_FOLDER=self.scratch, LISTENER_PORT=str(self.port))
        process = subprocess.Popen(["bash", RUN_SCRIPT], env=environment, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True,
                                   start_new_session=True)
        lines = []
        # jdfsvc logs its start; the JMF test host, run when jdfsvc is not built, prints a line.
        ready = ("Started DORUrezizezoServer @ port = %d" % self.port, "listening on %d" % self.port)
        deadline = time.monotonic() + 180
        listening = False
        while time.monotonic() < deadline and not listening:
            line = process.stdout.readline()
            if not line:
                break
            lines.append(line.rstrip("\n"))
            listening = any(text in lines[-1] for text in ready)
        self.assertTrue(listening, "\n".join(lines))
        # What Ctrl-C in a terminal does: SIGINT to the whole process group.
        os.killpg(process.pid, signal.SIGINT)
        rest, _ = process.communicate(timeout=60)
        lines.extend(rest.splitlines())
        return process.returncode, lines

    def test_stops_the_database_it_started_and_leaves_nothing_running(self):
        status, lines = self.run_until_listening_then_interrupt()
        output = "\n".join(lines)
        self.assertEqual(status, 0, output)
        self.assertIn("run: stopped the private database it started", output)
        self.assertEqual(processes_in(self.scratch), [])
        mode = os.stat(os.path.join(self.scratch, "run", "configuration.xml")).st_mode & 0o777
        self.assertEqual(mode, 0o600, "the configuration will hold passwords")

    def test_leaves_a_database_that_ran_before_running(self):
        db_dir = os.path.join(self.scratch, "mariadb")
        started = subprocess.run(["bash", os.path.join(os.path.dirname(RUN_SCRIPT), "mariadb.sh"), "start", db_dir],
                                 capture_output=True, text=True)
        self.assertEqual(started.returncode, 0, started.stdout + started.stderr)
        with open(os.path.join(db_dir, "pid")) as f:
            database = int(f.read())
        status, lines = self.run_until_listening_then_interrupt()
        output = "\n".join(lines)
        self.assertEqual(status, 0, output)
        self.assertIn("run: the private database was running before and is left running", output)
        os.kill(database, 0)  # still there
        self.assertEqual([pid for pid, _ in processes_in(self.scratch) if pid != database], [])


if __name__ == "__main__":
    RUN_SCRIPT = os.path.abspath(sys.argv[1])
    BUILD_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
