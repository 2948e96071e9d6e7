"""The naming service restarted under a running connector: with its data
kept or lost, and the job server restarted meanwhile, a job submitted
while the printer was away is parked (STATE 6), then imported once the
job server is back, printed once and returned once. The group runs an
omniNames of its own (its folder made with mkdtemp below the test's work
folder) and stops and starts it; the fixture's naming service is never
touched.

Usage: naming_e2e.py BUILD_BIN WORK_BASE"""
import os
import subprocess
import sys
import tempfile

import harness

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
OMNINAMES_SCRIPT = os.path.join(harness.SOURCE_ROOT, "scripts", "omninames.sh")


class PrivateNames:
    """An omniNames of the group's own through scripts/omninames.sh, in a
    folder made with mkdtemp below the work folder; every start keeps the
    port."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="e2e-naming-names-", dir=harness.WORK_BASE)

    def script(self, action):
        subprocess.run(["bash", OMNINAMES_SCRIPT, action, self.folder], check=True, capture_output=True,
                       timeout=120)

    def remove(self):
        self.script("stop")
        harness.remove_own_folder(self.folder)


class NamingGroup(harness.Group):
    """A group whose connector, double and harness use the private naming
    service."""

    def __init__(self):
        super().__init__("naming", auto_print=True)
        self.names = None
        self.saved_folder = None

    def start(self):
        os.makedirs(harness.WORK_BASE, exist_ok=True)
        self.names = PrivateNames()
        try:
            self.names.script("fresh")
        except BaseException:
            self.names.remove()
            raise
        # The harness reaches the naming service of QVORB_NAMES_DIR: this
        # process's own variable, pointed at the private folder.
        self.saved_folder = os.environ.get("QVORB_NAMES_DIR")
        os.environ["QVORB_NAMES_DIR"] = self.names.folder
        super().start()

    def stop(self):
        try:
            if self.names is not None:
                # Up again for the double's stop, after a failed case.
                self.names.script("start")
            super().stop()
        finally:
            if self.saved_folder is not None:
                os.environ["QVORB_NAMES_DIR"] = self.saved_folder
            if self.names is not None:
                self.names.remove()


GROUP = NamingGroup()
setUpModule, tearDownModule = GROUP.start, GROUP.stop


class NamingServiceRestart(harness.ConnectorTestCase):
    group = GROUP

    def test_the_job_server_is_found_again_after_the_naming_service_restarts(self):
        # (how the naming service comes back, whether the job server stops
        # before it goes away)
        cases = [("wipe", False), ("start", False), ("start", True)]
        for number, (names_back, stop_first) in enumerate(cases):
            with self.subTest(names_back=names_back, stop_first=stop_first):
                self.check_restart("NAMING-%d" % number, names_back, stop_first)

    def check_restart(self, job_id, names_back, stop_first):
        returns = self.group.recorder()
        if stop_first:
            self.double.kill()
        self.group.names.script("stop")
        if not stop_first:
            # The job server goes while the naming service is away.
            self.double.kill()
        response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                                         return_jmf=returns.url("/return"))
        queue_entry_id = harness.queue_entry_id(response)
        self.ticket_reaches(queue_entry_id, STATE=6)

        self.group.names.script(names_back)
        self.double.start()
        self.imported(job_id, timeout=30)
        self.ticket_reaches(queue_entry_id, timeout=30, STATE=7, STATUS=11)
        returns.wait_for(1, 20, "/return", self.connector)
        self.assertEqual(len(self.double.imports()), 1)
        self.assertEqual(len(returns.received("/return")), 1)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
