"""scripts/run.sh started and stopped as a first user does, with Ctrl-C
(SIGINT to its process group): it stops the private database, naming
service and simulated printer it started, leaves a database that ran
before running, says which, and leaves no process of its own behind. The
README's first job goes through it: submitted with scripts/submit.py,
imported and printed by the simulated printer, Completed in QueueStatus,
its signals and its ReturnQueueEntry received by scripts/receive.py.

Usage: run_script_e2e.py RUN_SCRIPT BUILD_DIR [unittest options, such as a test class]"""

import email
import email.policy
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
import harness  # noqa: E402  (the end-to-end tests' waits and ports)

RUN_SCRIPT = None
BUILD_DIR = None
JDF_NS = "{http://www.CIP4.org/JDFSchema_1_1}"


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


class RunOutput:
    """The lines of a run, as the tail a failed wait shows."""

    def __init__(self, lines):
        self.lines = lines

    def log_tail(self, count=60):
        return "\n".join(self.lines[-count:])


def wait_for(predicate, what, lines, timeout=120):
    """predicate's value once it is true; fails after timeout seconds with
    what and the tail of the run's lines."""
    return harness.wait_until(predicate, timeout, what, RunOutput(lines), interval=0.2)


def read_text(path):
    with open(path) as f:
        return f.read()


def post(url, body, content_type="application/vnd.cip4-jmf+xml"):
    request = urllib.request.Request(url, data=body, headers={"Content-Type": content_type})
    with urllib.request.urlopen(request, timeout=60) as answer:
        return answer.read()


class RunCase(unittest.TestCase):
    """A run of run.sh in a folder of the case's own, on a free port."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="run-script-")
        self.port = harness.free_port()

    def tearDown(self):
        # What a failed case may have left: each service script stops only
        # the process its folder's pid file names.
        for script, folder in (("qvjobserver.sh", "qvjobserver"), ("omninames.sh", "omninames"),
                               ("mariadb.sh", "mariadb")):
            subprocess.run(["bash", self.script(script), "stop", os.path.join(self.scratch, folder)],
                           capture_output=True)
        # Only the folder mkdtemp made for this test.
        if os.path.basename(self.scratch).startswith("run-script-"):
            shutil.rmtree(self.scratch, ignore_errors=True)

    @staticmethod
    def script(name):
        return os.path.join(os.path.dirname(RUN_SCRIPT), name)

    def start_run(self):
        """run.sh started, once jdfsvc listens: the process and the list its
        lines go on arriving in (read on a thread of their own, so that the
        run never waits for the test to read)."""
        environment = dict(os.environ, BUILD_DIR=BUILD_DIR, RUN_FOLDER=self.scratch, LISTENER_PORT=str(self.port))
        process = subprocess.Popen(["bash", RUN_SCRIPT], env=environment, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True,
                                   start_new_session=True)
        lines = []
        process.reader = threading.Thread(target=lambda: lines.extend(line.rstrip("\n") for line in process.stdout))
        process.reader.start()
        ready = "Started DORUrezizezoServer @ port = %d" % self.port
        wait_for(lambda: any(ready in line for line in lines) or process.poll() is not None,
                 "jdfsvc listening", lines, timeout=180)
        self.assertTrue(any(ready in line for line in lines), "\n".join(lines))
        return process, lines

    def interrupt(self, process, lines):
        """Ctrl-C in a terminal: SIGINT to the whole process group. The exit
        status and all the lines."""
        os.killpg(process.pid, signal.SIGINT)
        process.wait(timeout=60)
        process.reader.join(timeout=60)
        process.stdout.close()
        return process.returncode, lines

    def run_until_listening_then_interrupt(self):
        return self.interrupt(*self.start_run())


class RunScriptTest(RunCase):
    def test_stops_the_database_it_started_and_leaves_nothing_running(self):
        status, lines = self.run_until_listening_then_interrupt()
        output = "\n".join(lines)
        self.assertEqual(status, 0, output)
        for service in ("simulated printer", "private naming service", "private database"):
            self.assertIn("run: stopped the %s it started" % service, output)
        self.assertEqual(processes_in(self.scratch), [])
        mode = os.stat(os.path.join(self.scratch, "run", "configuration.xml")).st_mode & 0o777
        self.assertEqual(mode, 0o600, "the configuration will hold passwords")

    def test_leaves_a_database_that_ran_before_running(self):
        db_dir = os.path.join(self.scratch, "mariadb")
        started = subprocess.run(["bash", self.script("mariadb.sh"), "start", db_dir],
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


class FirstJobTest(RunCase):
    """The README's first job, with its commands."""

    def setUp(self):
        super().setUp()
        self.source = os.path.dirname(os.path.dirname(os.path.abspath(RUN_SCRIPT)))
        self.received = os.path.join(self.scratch, "received")
        self.receiver = None

    def tearDown(self):
        if self.receiver is not None and self.receiver.poll() is None:
            self.receiver.kill()
            self.receiver.wait()
        super().tearDown()

    def received_files(self, suffix):
        """The roots of the XML bodies receive.py kept with that name ending."""
        roots = []
        for name in sorted(os.listdir(self.received)):
            if name.endswith(suffix):
                with open(os.path.join(self.received, name), "rb") as f:
                    roots.append(f.read())
        return roots

    def imports(self):
        """The simulated printer's imports, as qvdoublectl lists them."""
        with open(os.path.join(self.scratch, "omninames", "port")) as f:
            port = f.read().strip()
        listed = subprocess.run([os.path.join(BUILD_DIR, "bin", "qvdoublectl"), "--names-port", port, "imports"],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        return [line for line in listed.stdout.splitlines() if line.startswith("id=")]

    def queue_status(self):
        """{QueueEntryID: Status} of the QueueStatus answer to the example query."""
        with open(os.path.join(self.source, "examples", "queue-status.jmf"), "rb") as f:
            answer = ElementTree.fromstring(post("http://127.0.0.1:%d/" % self.port, f.read()))
        return {entry.get("QueueEntryID"): entry.get("Status") for entry in answer.iter(JDF_NS + "QueueEntry")}

    def job_phases(self):
        """The JobPhase states of the signals that arrived at /signals (a
        file still being written counts once it is whole)."""
        phases = []
        for body in self.received_files("-signals.jmf"):
            try:
                phases += [phase.get("Status") for phase in ElementTree.fromstring(body).iter(JDF_NS + "JobPhase")]
            except ElementTree.ParseError:
                pass
        return phases

    def returned(self):
        """The (JMF, JDF) roots of each package that arrived at /return."""
        packages = []
        for body in self.received_files("-return.mime"):
            message = email.message_from_bytes(body, policy=email.policy.HTTP)
            parts = {part.get_content_type(): part.get_payload(decode=True) for part in message.iter_parts()}
            try:
                packages.append((ElementTree.fromstring(parts["application/vnd.cip4-jmf+xml"]),
                                 ElementTree.fromstring(parts["application/vnd.cip4-jdf+xml"])))
            except (KeyError, ElementTree.ParseError):
                pass
        return packages

    def test_the_example_job_is_printed_completed_and_returned_and_ctrl_c_leaves_nothing(self):
        process, lines = self.start_run()
        receiver_port = harness.free_port()
        receiver_output = os.path.join(self.scratch, "receive.out")
        with open(receiver_output, "w") as output:
            self.receiver = subprocess.Popen([sys.executable, os.path.join(self.source, "scripts", "receive.py"),
                                              str(receiver_port), "--folder", self.received],
                                             stdout=output, stderr=subprocess.STDOUT)
        wait_for(lambda: "listening" in read_text(receiver_output), "receive.py listening", lines)
        receiver = "http://127.0.0.1:%d" % receiver_port
        submitted = subprocess.run(
            [sys.executable, os.path.join(self.source, "scripts", "submit.py"),
             os.path.join(self.source, "examples", "first-job.jdf"),
             os.path.join(self.source, "examples", "first-page.pdf"),
             "--url", "http://127.0.0.1:%d/" % self.port,
             "--return-jmf", receiver + "/return", "--subscribe", receiver + "/signals"],
            capture_output=True, text=True, timeout=120)
        self.assertEqual(submitted.returncode, 0, submitted.stdout + submitted.stderr)
        entry = next(ElementTree.fromstring(submitted.stdout.split("</JMF>")[0] + "</JMF>")
                     .iter(JDF_NS + "QueueEntry"))
        self.assertEqual((entry.get("Status"), entry.get("JobID")), ("Waiting", "FIRST-JOB"))
        queue_entry_id = entry.get("QueueEntryID")

        imported = wait_for(self.imports, "the simulated printer's import", lines)
        self.assertEqual(len(imported), 1, imported)
        self.assertIn("PathToRTL=", imported[0])
        wait_for(lambda: "Completed" in self.job_phases(), "a signal of the printed job", lines)
        wait_for(lambda: self.queue_status().get(queue_entry_id) == "Completed", "Completed in QueueStatus", lines)
        packages = wait_for(self.returned, "the ReturnQueueEntry package", lines)
        jmf, jdf = packages[0]
        params = next(jmf.iter(JDF_NS + "ReturnQueueEntryParams"))
        self.assertEqual(params.get("QueueEntryID"), queue_entry_id)
        self.assertEqual((jdf.get("JobID"), jdf.get("Status")), ("FIRST-JOB", "Completed"))

        self.receiver.send_signal(signal.SIGINT)
        self.receiver.communicate(timeout=30)
        status, lines = self.interrupt(process, lines)
        output = "\n".join(lines)
        self.assertEqual(status, 0, output)
        for service in ("simulated printer", "private naming service", "private database"):
            self.assertIn("run: stopped the %s it started" % service, output)
        self.assertEqual(processes_in(self.scratch), [])


if __name__ == "__main__":
    RUN_SCRIPT = os.path.abspath(sys.argv[1])
    BUILD_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
