"""jdfsvc stopped with SIGTERM while a load of three files waits for the
printer's answer to its second import and more submissions wait than the
task threads can run (one thread holds the load, the other a fetch the
content server keeps waiting): no import starts once the stop began, the
load stops before its third file (the two files imported are withdrawn
from the printer), and the log says the logout only once the load has
stopped. The next start carries every entry on: the stopped one imported
whole once, the waiting ones once each. The case releases the held import
and the fetch from its own steps.

Usage: stop_imports_e2e.py BUILD_BIN WORK_BASE"""
import signal
import sys
import time

import harness
import peers

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
FILES = ["a.pdf", "b.pdf", "c.pdf"]
STOPPING = "loads under way stop before their next file"
LOAD_STOPPED = "stops before its file 3 of 3"
LOGGED_OUT = "logged out for the stop"

GROUP = harness.Group("stop_imports", settings={"ThreadPoolCapacity/Min": 2, "ThreadPoolCapacity/Max": 2})
setUpModule, tearDownModule = GROUP.start, GROUP.stop


class StopWhileImporting(harness.ConnectorTestCase):
    group = GROUP

    def submit(self, job_id, files):
        response = self.connector.submit(harness.printable_job(job_id, files),
                                         [(name, PDF + name.encode()) for name in files])
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)

    def imports_of(self, job_id):
        return peers.imports_of(self.double, job_id)

    def test_no_import_starts_once_the_stop_began_and_the_next_start_carries_every_entry_on(self):
        content = peers.GatedContent({"fetched.pdf": PDF})
        self.addCleanup(content.stop)
        self.double.control("hold", "Import", 1)
        loading = self.submit("IMPORTS-LOADING", FILES)
        self.wait_until(lambda: len(self.imports_of("IMPORTS-LOADING")) == 2, 30, "the second import held")
        fetching = peers.submit_fetching(self.connector, "IMPORTS-FETCHING", content.url("fetched.pdf"))
        self.wait_until(lambda: content.fetched("fetched.pdf"), 30, "the fetch")
        waiting = [self.submit("IMPORTS-WAITING-%d" % number, ["page.pdf"]) for number in range(2)]
        for number in range(2):
            self.assertEqual(self.imports_of("IMPORTS-WAITING-%d" % number), [], "no thread is free for it")

        log_before = len(self.connector.log_text())
        process = self.connector.process
        try:
            process.send_signal(signal.SIGTERM)
            self.wait_until(lambda: STOPPING in self.connector.log_text()[log_before:], 30,
                            "the stop waiting for the load under way")
            self.assertNotIn(LOGGED_OUT, self.connector.log_text()[log_before:], "not while a load imports")
            imports_at_stop = self.double.imports()
        finally:
            self.double.control("release")
        self.assertEqual(process.wait(timeout=60), 0)

        self.assertEqual(self.double.imports(), imports_at_stop, "no import after the stop began")
        log = self.connector.log_text()[log_before:]
        self.assertIn(LOAD_STOPPED, log)
        self.assertLess(log.index(LOAD_STOPPED), log.index(LOGGED_OUT))
        withdrawn = {arguments.split("|")[0] for operation, arguments in self.double.calls()
                     if operation == "UpdatePercentageRTLDownloaded" and arguments.split("|")[1] == "-1"}
        self.assertEqual(withdrawn, {str(record.id) for record in imports_at_stop},
                         "the files imported before the stop are withdrawn")
        for entry in [loading] + waiting:
            self.assertNotEqual(self.database.ticket(entry)["STATE"], "1", "not Running: not loaded")

        self.connector.start()
        content.release("fetched.pdf")
        for entry in [loading, fetching] + waiting:
            self.ticket_reaches(entry, timeout=60, STATE=1)
        # A few polls later still once each.
        time.sleep(2)
        self.assertEqual(len(self.imports_of("IMPORTS-LOADING")), 2 + len(FILES), "imported whole once more")
        self.assertEqual(len({dict(record.properties)["PathToRTL"]
                              for record in self.imports_of("IMPORTS-LOADING")[2:]}), len(FILES))
        for job_id in ["IMPORTS-FETCHING", "IMPORTS-WAITING-0", "IMPORTS-WAITING-1"]:
            self.assertEqual(len(self.imports_of(job_id)), 1, job_id)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
