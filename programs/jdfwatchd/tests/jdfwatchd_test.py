"""jdfwatchd as a black box. Every case runs in a folder of its own made
with mkdtemp: the install folder holds a stub server, a stub folder on PATH
holds sudo (recording its arguments and keeping the firewall rule as a
file) and, where a case asks, a recording bzip2. The launcher finds all of
it through JDFWATCHD_INSTALL_DIR, JDFWATCHD_LOG and PATH."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

LAUNCHER = sys.argv.pop(1)
sys.path.insert(0, sys.argv.pop(1))
from polling import wait_for  # noqa: E402

USAGE = ("USAGE: {} [-f] [-v]  -f    => run in foreground (don't fork)\n"
         "  -v    => increase verbosity\n").format(LAUNCHER)
# How long a wait may take on a loaded machine; each ends as soon as it holds.
LOADED = 60.0
FIREWALL = "sudo iptables -I INPUT -p tcp -d 8013 -j DROP"

STUB_SUDO = """#!/bin/sh
echo "$*" >> "{folder}/sudo.calls"
case "$*" in
  *" -C "*) [ -f "{folder}/rule" ] ;;
  *" -I "*) touch "{folder}/rule" ;;
esac
"""
STUB_BZIP2 = """#!/bin/sh
echo "$*" >> "{folder}/bzip2.calls"
"""
# Records each start (its pid, its parent the generation, the launcher, the
# folder and when the generation was forked, in clock ticks since boot) and
# ends at once.
QUICK_SERVER = """#!/bin/sh
echo "$$ $PPID $(cut -d' ' -f4 /proc/$PPID/stat) $(pwd) $(cut -d' ' -f22 /proc/$PPID/stat)" >> "{folder}/starts"
echo "server output"
"""
# Holds a port until SIGTERM, like the real server's JMF port.
PORT_SERVER = """#!/usr/bin/env python3
import os, signal, socket, sys
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", {port}))
listener.listen()
with open("{folder}/starts", "a") as starts:
    with open("/proc/%d/stat" % os.getppid()) as stat:
        launcher = stat.read().rsplit(")", 1)[1].split()[1]
    starts.write("%d %d %s\\n" % (os.getpid(), os.getppid(), launcher))
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
while True:
    signal.pause()
"""


def alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def port_free(port):
    with socket.socket() as probe:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


class LauncherCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="jdfwatchd-test-")
        self.install = os.path.join(self.folder, "install")
        self.stubs = os.path.join(self.folder, "stubs")
        os.mkdir(self.install)
        os.mkdir(self.stubs)
        self.log = os.path.join(self.folder, "watchd.log")
        self.write_stub(os.path.join(self.stubs, "sudo"), STUB_SUDO)
        # Old logs stay readable unless a case asks for the real bzip2.
        self.write_stub(os.path.join(self.stubs, "bzip2"), STUB_BZIP2)
        self.server(QUICK_SERVER)
        self.pids = []

    def tearDown(self):
        for pid in self.pids:
            if alive(pid):
                os.kill(pid, signal.SIGKILL)
        for pid in self.server_pids():
            if alive(pid):
                os.kill(pid, signal.SIGKILL)
        # Only the folder this case made.
        if self.folder.startswith(tempfile.gettempdir() + "/jdfwatchd-test-"):
            shutil.rmtree(self.folder)

    def write_stub(self, path, text, **values):
        with open(path, "w") as stub:
            stub.write(text.format(folder=self.folder, **values))
        os.chmod(path, 0o755)

    def server(self, text, **values):
        self.write_stub(os.path.join(self.install, "jdfsvc"), text, **values)

    def environment(self, **extra):
        env = dict(os.environ)
        env.update(JDFWATCHD_INSTALL_DIR=self.install, JDFWATCHD_LOG=self.log,
                   PATH=self.stubs + ":" + env["PATH"])
        env.pop("JDFWATCHD_FIREWALL_COMMAND", None)
        env.update(extra)
        return env

    def run_launcher(self, *args, **extra):
        return subprocess.run([LAUNCHER, *args], env=self.environment(**extra), capture_output=True,
                              text=True, timeout=30)

    def start_daemon(self):
        """Returns once the launcher has detached; one that stays in front times out."""
        with open(os.path.join(self.folder, "launcher.out"), "w") as out:
            result = subprocess.run([LAUNCHER, "-v"], env=self.environment(), stdout=out,
                                    stderr=subprocess.STDOUT, timeout=LOADED)
        self.assertEqual(result.returncode, 0)

    def read(self, name):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            return ""
        with open(path) as text:
            return text.read()

    def starts(self):
        return [line.split() for line in self.read("starts").splitlines()]

    def server_pids(self):
        return [int(start[0]) for start in self.starts()]

    def track_daemon(self):
        """Waits for the first server; remembers its generation and launcher."""
        self.assertTrue(wait_for(lambda: self.starts(), LOADED), self.read("launcher.out"))
        generation = int(self.starts()[0][1])
        launcher = int(self.starts()[0][2])
        self.pids += [launcher, generation]
        return launcher, generation

    def stop_daemon(self, launcher):
        os.kill(launcher, signal.SIGTERM)
        self.assertTrue(wait_for(lambda: not alive(launcher), LOADED))


class OptionsTest(LauncherCase):
    def test_usage_and_exit_status(self):
        for args, status in ((["-h"], 0), (["-x"], 1), (["-n", "5"], 1), (["start"], 1), (["-f", "stray"], 1)):
            with self.subTest(args=args):
                result = self.run_launcher(*args)
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stdout, USAGE)
        self.assertFalse(os.path.exists(self.log))


class ForegroundTest(LauncherCase):
    def test_lines_in_order_and_no_log_file(self):
        result = self.run_launcher("-f", "-v")
        self.assertEqual(result.returncode, 0, result.stderr)
        server = os.path.join(self.install, "jdfsvc")
        self.assertEqual(result.stdout,
                         "Starting jdfwatchd\nrunning in foreground\nRelease port 8013 :" + FIREWALL
                         + "STARTING JDFSvc:\n" + server + "\nserver output\nFINISHED JDFSvc\n")
        self.assertFalse(os.path.exists(self.log))
        # Started in the install folder, with it first on the library path.
        self.assertEqual(self.starts()[0][3], self.install)
        self.assertEqual(self.read("sudo.calls"),
                         "iptables -C INPUT -p tcp -d 8013 -j DROP\niptables -I INPUT -p tcp -d 8013 -j DROP\n")

    def test_firewall_switched_off_or_missing_goes_on(self):
        off = self.run_launcher("-f", JDFWATCHD_FIREWALL_COMMAND="")
        self.assertEqual(off.stdout, "Starting jdfwatchd\nrunning in foreground\nserver output\n")
        missing = self.run_launcher("-f", JDFWATCHD_FIREWALL_COMMAND="no-such-firewall -I x")
        self.assertIn("cannot run no-such-firewall", missing.stderr)
        self.assertIn("server output", missing.stdout)
        self.assertEqual(len(self.starts()), 2)

    def test_library_path_gets_the_install_folder_in_front(self):
        self.server("#!/bin/sh\necho \"$LD_LIBRARY_PATH\"\n")
        for previous, expected in ((None, self.install), ("/opt/x", self.install + ":/opt/x")):
            env = {} if previous is None else {"LD_LIBRARY_PATH": previous}
            with self.subTest(previous=previous):
                base = self.environment(JDFWATCHD_FIREWALL_COMMAND="", **env)
                if previous is None:
                    base.pop("LD_LIBRARY_PATH", None)
                result = subprocess.run([LAUNCHER, "-f"], env=base, capture_output=True, text=True, timeout=30)
                self.assertEqual(result.stdout.splitlines()[-1], expected)


class DaemonTest(LauncherCase):
    def test_restarts_a_quick_server_once_a_second_with_one_more_generation(self):
        self.start_daemon()
        launcher, _ = self.track_daemon()
        self.assertTrue(wait_for(lambda: len(self.starts()) >= 4, LOADED))
        self.stop_daemon(launcher)
        # Generations are forked a whole second apart, however fast each
        # ends (a tick of rounding allowed).
        ticks = os.sysconf("SC_CLK_TCK")
        forked = [int(start[4]) for start in self.starts()]
        pauses = [(later - earlier) / ticks for earlier, later in zip(forked, forked[1:])]
        self.assertGreaterEqual(min(pauses), 1.0 - 1.0 / ticks, pauses)
        self.assertTrue(os.path.exists(self.log + ".1"))
        self.assertTrue(os.path.exists(self.log + ".2"))
        umask = os.umask(0)
        os.umask(umask)
        self.assertEqual(os.stat(self.log).st_mode & 0o777, 0o640 & ~umask)
        with open(self.log) as log:
            self.assertIn("STARTING JDFSvc:", log.read())
        # Each generation is a new process; the rule went in once.
        generations = {start[1] for start in self.starts()}
        self.assertEqual(len(generations), len(self.starts()))
        self.assertEqual(self.read("sudo.calls").count(" -I "), 1)

    def test_sigterm_to_a_generation_stops_its_server_and_the_next_follows(self):
        port = free_port()
        self.server(PORT_SERVER, port=port)
        self.start_daemon()
        launcher, generation = self.track_daemon()
        self.assertFalse(port_free(port))
        first_server = self.server_pids()[0]
        os.kill(generation, signal.SIGTERM)
        self.assertTrue(wait_for(lambda: not alive(first_server), LOADED))
        self.assertTrue(wait_for(lambda: len(self.starts()) >= 2, LOADED))
        self.assertNotEqual(self.starts()[1][1], str(generation))
        self.pids.append(int(self.starts()[1][1]))
        self.stop_daemon(launcher)
        with open(self.log + ".1") as log:
            self.assertIn("Terminating jdfsvc daemon15\n", log.read())


class RollingTest(LauncherCase):
    def fill(self, names):
        for name in names:
            with open(self.log + name, "w") as log:
                log.write(name)

    def run_one_generation(self):
        # A server that stays up keeps the launcher at one generation.
        self.server("#!/bin/sh\necho \"$$ $PPID $(cut -d' ' -f4 /proc/$PPID/stat)\" >> \"{folder}/starts\"\n"
                    "exec sleep 60\n")
        self.start_daemon()
        launcher, _ = self.track_daemon()
        self.stop_daemon(launcher)

    def test_five_generations_shift_and_the_oldest_three_are_compressed(self):
        os.unlink(os.path.join(self.stubs, "bzip2"))
        self.fill(["", ".1", ".2", ".3", ".4", ".5"])
        self.run_one_generation()
        # bzip2 removes each original once its .bz2 is complete; .4 goes last.
        self.assertTrue(wait_for(lambda: not os.path.exists(self.log + ".4"), LOADED))
        for number, content in ((1, ""), (2, ".1"), (3, ".2")):
            with open(self.log + ".%d" % number) as log:
                self.assertEqual(log.read(), content)
        for number, content in ((4, ".3"), (5, ".4"), (6, ".5")):
            self.assertFalse(os.path.exists(self.log + ".%d" % number))
            output = subprocess.run(["bzip2", "-dc", self.log + ".%d.bz2" % number], capture_output=True, text=True)
            self.assertEqual(output.stdout, content)

    def test_twenty_generations_and_twins_drop_the_oldest(self):
        self.fill([""] + [".%d" % i for i in range(1, 21)] + [".%d.bz2" % i for i in range(1, 21)])
        self.run_one_generation()
        self.assertTrue(wait_for(lambda: self.read("bzip2.calls").count("\n") == 3, LOADED))
        self.assertEqual(self.read("bzip2.calls").split(), [self.log + ".20", self.log + ".19", self.log + ".18"])
        with open(self.log + ".1") as log:
            self.assertEqual(log.read(), "")
        for number in range(2, 21):
            with open(self.log + ".%d" % number) as log:
                self.assertEqual(log.read(), ".%d" % (number - 1))
            with open(self.log + ".%d.bz2" % number) as log:
                self.assertEqual(log.read(), ".%d.bz2" % (number - 1))
        self.assertFalse(os.path.exists(self.log + ".1.bz2"))
        self.assertFalse(os.path.exists(self.log + ".21"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
