"""The naming service restarted under a running connector: with its data
kept or lost, and the job server restarted meanwhile, a job submitted
while the printer was away is parked (STATE 6), then imported once the
job server is back, printed once and returned once. The group stops and
starts the omniNames of its own that the harness gives it.

Usage: naming_e2e.py BUILD_BIN WORK_BASE"""
import sys

import harness

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
GROUP = harness.Group("naming", auto_print=True)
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
