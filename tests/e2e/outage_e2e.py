"""The job database away while jobs finish printing: the printer's events
that arrive while MariaDB is stopped wait in the connector's kept-events
file and are applied in order once it answers again, so every job ends
Completed and is returned exactly once, also when jdfsvc restarts while
the events wait; an entry with nothing kept is written at once while many
kept events of another entry are applied; an entry whose submission meets
the database stopped is submitted once it is back, without a restart. The
group runs a MariaDB of its own (its data folder made
with mkdtemp below the test's work folder) and stops and starts it; the
fixture's shared server is never touched.

Usage: outage_e2e.py BUILD_BIN WORK_BASE"""
import os
import sys
import time

import harness
import peers
from harness import jdf

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
# The connector's note once no job event waits for the job database any more.
ALL_APPLIED = "Every job event that waited for the job database is applied"
JOBS_PER_CASE = 4
# Events of some entries kept while the database is away, and how long
# another entry's event may then wait for its row: the replay of all of
# them takes far longer on a slow machine.
MANY_KEPT_EVENTS = 1200
OTHER_ENTRY_SECONDS = 10
STATUS_QUERY = '<Query ID="Q-OUTAGE-STATUS" Type="Status" xsi:type="QueryStatus"><StatusQuParams %s/></Query>'

GROUP = harness.PrivateDatabaseGroup("outage")
setUpModule, tearDownModule = GROUP.start, GROUP.stop


class DatabaseOutage(harness.ConnectorTestCase):
    group = GROUP

    def setUp(self):
        self.returns = self.group.recorder()

    def submit_printed_later(self, prefix):
        """JOBS_PER_CASE jobs imported and waiting on the printer:
        [(job id, queue entry id, printer job id)]."""
        jobs = []
        for number in range(JOBS_PER_CASE):
            job_id = "%s-%d" % (prefix, number)
            response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                                             return_jmf=self.returns.url("/return"))
            self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
            jobs.append((job_id, harness.queue_entry_id(response)))
        printed = []
        for job_id, queue_entry_id in jobs:
            printer_job = self.imported(job_id).id
            self.ticket_reaches(queue_entry_id, STATE=1)
            printed.append((job_id, queue_entry_id, printer_job))
        return printed

    def print_while_away(self, jobs):
        """Stops the database, prints the jobs and waits until each one's
        finished event is kept."""
        self.group.private.stop()
        for job_id, _, printer_job in jobs:
            self.double.print_job(printer_job, harness.job_name(job_id), copies=1)
        finished = {(queue_entry_id, "11") for _, queue_entry_id, _ in jobs}
        self.wait_until(lambda: finished <= set(harness.kept_events(self.connector)), 30, "every finished event kept")

    def assert_completed_and_returned_once(self, jobs):
        entries = [queue_entry_id for _, queue_entry_id, _ in jobs]
        for queue_entry_id in entries:
            self.ticket_reaches(queue_entry_id, timeout=30, STATE=7, STATUS=11)
        self.wait_until(lambda: set(entries) <= set(harness.returned_entries(self.returns)), 30, "every return")
        for queue_entry_id in entries:
            self.ticket_reaches(queue_entry_id, JDFSENDSTATUS=0)
        self.wait_until(lambda: not harness.kept_events(self.connector), 10, "no kept event left")
        # A few close checks later still once each.
        time.sleep(2.5)
        returned = harness.returned_entries(self.returns)
        self.assertEqual({q: returned.count(q) for q in entries}, {q: 1 for q in entries},
                         "each entry returned exactly once")

    def test_events_that_arrive_while_the_database_is_stopped_are_applied_once_it_is_back(self):
        jobs = self.submit_printed_later("OUTAGE")
        self.print_while_away(jobs)
        self.group.private.start()
        self.assert_completed_and_returned_once(jobs)
        self.wait_until(lambda: ALL_APPLIED in self.connector.log_text(), 10, "the note that every event is applied")

    def test_events_kept_when_jdfsvc_stops_are_applied_by_the_next_start(self):
        jobs = self.submit_printed_later("OUTAGE-RESTART")
        self.print_while_away(jobs)
        self.assertEqual(self.connector.stop(), 0)
        self.group.private.start()
        self.connector.start()
        self.assert_completed_and_returned_once(jobs)
        self.assertIn("job events of an earlier run wait for the job database", self.connector.log_text())

    def test_an_entry_whose_submission_meets_the_database_stopped_is_printed_once_it_is_back(self):
        # It waits for the printer, which comes back while MariaDB is stopped:
        # the login lets its submission go on, which cannot take its ticket.
        peers.lose_connection(self)
        response = self.connector.submit(harness.printable_job("OUTAGE-SUBMIT", ["page.pdf"]), [("page.pdf", PDF)],
                                         return_jmf=self.returns.url("/return"))
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        entry = harness.queue_entry_id(response)
        self.ticket_reaches(entry, STATE=6)
        untaken = "the ticket of queue entry %s could not be taken for the printer" % entry
        self.group.private.stop()
        try:
            self.double.control("connected", "on")
            self.wait_until(lambda: untaken in self.connector.log_text(), 30, "the submission meeting the outage")
            self.assertIsNone(self.double.import_of(harness.job_name("OUTAGE-SUBMIT")), "imported while away")
        finally:
            self.group.private.start()
        printer_job = self.imported("OUTAGE-SUBMIT", timeout=30).id
        self.ticket_reaches(entry, STATE=1)
        self.double.print_job(printer_job, harness.job_name("OUTAGE-SUBMIT"), copies=1)
        self.ticket_reaches(entry, timeout=30, STATE=7, JDFSENDSTATUS=0)
        # A few close checks later still imported and returned once.
        time.sleep(2.5)
        imports = [r for r in self.double.imports() if ("JobName", harness.job_name("OUTAGE-SUBMIT")) in r.properties]
        self.assertEqual(len(imports), 1, "imported once")
        self.assertEqual(harness.returned_entries(self.returns), [entry], "returned once")

    def test_an_entry_with_nothing_kept_waits_for_no_other_entrys_kept_events(self):
        jobs = self.submit_printed_later("OUTAGE-MANY")
        many, (_, other, other_job) = jobs[:-1], jobs[-1]
        burst = []
        for n in range(MANY_KEPT_EVENTS):
            job_id, _, job = many[n % len(many)]
            burst.append(peers.percentage_event(job, job_id, 1 + n % 99))
        self.group.private.stop()
        try:
            self.double.emit_all(burst)
            self.wait_until(lambda: len(harness.kept_events(self.connector)) >= MANY_KEPT_EVENTS, 120,
                            "the burst kept")
        finally:
            self.group.private.start()
        self.double.emit_all([peers.ticket_event(other_job, 3)])
        # Written while the kept events of the other entry are still being
        # applied, not after them.
        self.ticket_reaches(other, timeout=OTHER_ENTRY_SECONDS, STATUS=6)
        self.wait_until(lambda: not harness.kept_events(self.connector), 120, "every kept event applied")
        # Noted once the last kept event is marked applied in the file.
        self.wait_until(lambda: ALL_APPLIED in self.connector.log_text(), 10, "the note that every event is applied")
        for job_id, queue_entry_id, printer_job in jobs:
            self.double.print_job(printer_job, harness.job_name(job_id), copies=1)
        self.assert_completed_and_returned_once(jobs)

    def submit_refused_while_away(self, prefix):
        """Two packages submitted while the database is stopped, refused;
        the names of their cache files, which stay while whether an entry
        owns them cannot be read."""
        cache = os.path.join(self.connector.folder, "cache")
        before = set(os.listdir(cache))
        self.group.private.stop()
        try:
            for number in range(2):
                response = self.connector.submit(harness.printable_job("%s-%d" % (prefix, number), ["page.pdf"]),
                                                 [("page.pdf", PDF)])
                self.assertNotEqual(response.get("ReturnCode"), "0")
            refused = set(os.listdir(cache)) - before
            self.assertEqual(len(refused), 2)
        finally:
            self.group.private.start()
        return refused

    def test_packages_refused_while_the_database_is_stopped_leave_no_cache_files_once_it_is_back(self):
        cache = os.path.join(self.connector.folder, "cache")
        refused = self.submit_refused_while_away("OUTAGE-REFUSED")
        response = self.connector.submit(harness.printable_job("OUTAGE-STORED", ["page.pdf"]), [("page.pdf", PDF)])
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        self.assertEqual(refused & set(os.listdir(cache)), set(), "the refused packages' files are removed")
        stored = self.database.rows("SELECT CACFILEPATH FROM CONTENT WHERE QENTRYID = '%s'"
                                    % harness.sql_text(harness.queue_entry_id(response)))
        self.assertEqual(len(stored), 1)

    def test_packages_refused_while_the_database_is_stopped_are_removed_by_a_start_after_a_stop_that_came_first(self):
        cache = os.path.join(self.connector.folder, "cache")
        response = self.connector.submit(harness.printable_job("OUTAGE-LEFT-STORED", ["page.pdf"]),
                                         [("page.pdf", PDF)], hold=True)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        entry = harness.queue_entry_id(response)
        self.addCleanup(self.connector.response, harness.jmf_document(
            peers.queue_entry_command("RemoveQueueEntry", entry)))
        refused = self.submit_refused_while_away("OUTAGE-LEFT")
        # Stopped before another package could have them checked.
        self.assertEqual(self.connector.stop(), 0)
        self.assertEqual(refused & set(os.listdir(cache)), refused, "kept while the database was away")
        owned = sorted(row["CACFILEPATH"] for row in self.database.rows("SELECT CACFILEPATH FROM CONTENT"))
        self.connector.start()
        self.wait_until(lambda: not refused & set(os.listdir(cache)), 30, "the refused packages' files removed")
        self.assertTrue(owned)
        for path in owned:
            self.assertTrue(os.path.exists(path), path)
        self.assertEqual(sorted(row["CACFILEPATH"] for row in self.database.rows("SELECT CACFILEPATH FROM CONTENT")),
                         owned)
        self.assertEqual(len(self.database.rows("SELECT QENTRYID FROM JDFTICKET WHERE QENTRYID = '%s'"
                                                % harness.sql_text(entry))), 1)

    def test_queries_asked_while_the_database_is_stopped_are_refused_not_answered_as_if_nothing_were_there(self):
        response = self.connector.submit(harness.printable_job("OUTAGE-ASKED", ["page.pdf"]), [("page.pdf", PDF)],
                                         hold=True)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        queue_entry_id = harness.queue_entry_id(response)
        self.addCleanup(self.connector.response, harness.jmf_document(
            peers.queue_entry_command("RemoveQueueEntry", queue_entry_id)))
        subscriber = self.group.recorder()
        # (query, whether its answer found what was asked for once the
        # database answers)
        queries = [
            (STATUS_QUERY % ('QueueEntryID="%s"' % queue_entry_id), lambda r: r.find(".//" + jdf("JobPhase"))),
            (STATUS_QUERY % 'JobID="OUTAGE-ASKED"', lambda r: r.find(".//" + jdf("JobPhase"))),
            (STATUS_QUERY % 'DeviceDetails="Brief"', lambda r: r.find(jdf("DeviceInfo"))),
            (peers.known_devices_query("Q-OUTAGE-KNOWN"), lambda r: r.find(".//" + jdf("DeviceInfo"))),
            (peers.queue_status_query(), lambda r: r.find(".//" + jdf("QueueEntry"))),
            (harness.status_subscription("Q-OUTAGE-ENTRY", subscriber.url("/entry"),
                                         'QueueEntryID="%s"' % queue_entry_id), lambda r: r.get("Subscribed") == "true"),
            # The entry's subscription is stored by then.
            (harness.status_subscription("Q-OUTAGE-JOB", subscriber.url("/entry"), 'JobID="OUTAGE-ASKED"'),
             lambda r: r.get("Subscribed") != "false")]
        self.group.private.stop()
        try:
            for query, _ in queries:
                with self.subTest(query=query):
                    self.assertEqual(self.connector.response(harness.jmf_document(query)).get("ReturnCode"), "1")
        finally:
            self.group.private.start()
        for query, found in queries:
            with self.subTest(query=query):
                answer = self.connector.response(harness.jmf_document(query))
                self.assertEqual(answer.get("ReturnCode"), "0")
                self.assertTrue(found(answer) not in (None, False))

    def test_a_device_path_asked_while_the_database_is_stopped_is_not_answered_as_an_unknown_device(self):
        rows = self.wait_until(lambda: self.database.rows("SELECT DEVICEID FROM DEVICE"), 20, "the DEVICE row")
        device = "/" + rows[0]["DEVICEID"]
        query = harness.jmf_document(peers.known_devices_query("Q-OUTAGE-PATH"))
        self.assertEqual(self.connector.post(query, path=device)[0], 200)
        self.group.private.stop()
        try:
            unchecked = self.connector.post(query, path="/Added-Elsewhere")[0]
            known = self.connector.post(query, path=device)[0]
        finally:
            self.group.private.start()
        self.assertEqual(unchecked, 500, "a device that cannot be looked up is not called unknown")
        # Served while the devices read last are current, else refused alike.
        self.assertIn(known, (200, 500))
        self.assertEqual(self.connector.post(query, path=device)[0], 200)
        self.assertEqual(self.connector.post(query, path="/Added-Elsewhere")[0], 404)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
