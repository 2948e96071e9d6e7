"""The order in which queue entries reach the printer: entries submitted one
after the other, by one front end or by several at once, with several
files, parked while the printer is away, held and resumed, and carried
across a restart of jdfsvc, are imported in the order they were stored,
one entry's files together, none overtaking an earlier Waiting one.

Usage: order_e2e.py BUILD_BIN WORK_BASE"""
import sys
import threading
import time

import harness
import peers

GROUP = harness.Group("order")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"


class ImportOrder(harness.ConnectorTestCase):
    group = GROUP

    def submit(self, job_id, files=1, **command):
        """Submits printable_job(job_id) with files MIME parts; the queue entry id."""
        names = ["page%d.pdf" % number for number in range(files)]
        response = self.connector.submit(harness.printable_job(job_id, names), [(name, PDF) for name in names],
                                         **command)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)

    def imported_jobs(self, job_ids, files=1):
        """The jobs of job_ids in the order of their imports, once each file
        of every one was imported; an entry's files must come together."""
        names = {harness.job_name(job_id): job_id for job_id in job_ids}

        def ours():
            return [names[value] for record in self.double.imports()
                    for name, value in record.properties if name == "JobName" and value in names]

        imported = self.wait_until(lambda: (lambda found: found if len(found) == files * len(job_ids) else None)(
            ours()), 60, "the imports of %d jobs" % len(job_ids))
        jobs = imported[::files]
        self.assertEqual(imported, [job for job in jobs for _ in range(files)],
                         "an entry's files were imported apart from each other")
        return jobs

    def parked(self, queue_entry_id):
        row = self.database.ticket(queue_entry_id)
        return row if row and row["STATE"] == "6" else None

    def test_entries_one_front_end_submits_back_to_back_are_imported_in_that_order(self):
        for files in (1, 3):
            with self.subTest(files=files):
                jobs = ["ORDER-ONE-%d-%02d" % (files, number) for number in range(10)]
                for job in jobs:
                    self.submit(job, files)
                self.assertEqual(self.imported_jobs(jobs, files), jobs)

    def test_entries_of_four_front_ends_at_once_keep_each_ones_order(self):
        submissions = []  # (job, sent, answered) as each front end saw them
        lock = threading.Lock()
        failures = []

        def front_end(client):
            try:
                for number in range(8):
                    job = "ORDER-FOUR-%d-%02d" % (client, number)
                    sent = time.monotonic()
                    self.submit(job, 2)
                    with lock:
                        submissions.append((job, sent, time.monotonic()))
            except AssertionError as failure:
                failures.append(failure)

        clients = [threading.Thread(target=front_end, args=(client,)) for client in range(4)]
        for client in clients:
            client.start()
        for client in clients:
            client.join(120)
        self.assertEqual(failures, [])
        imported = self.imported_jobs([job for job, _, _ in submissions], 2)
        place = {job: index for index, job in enumerate(imported)}
        for earlier, _, answered in submissions:
            for later, sent, _ in submissions:
                if answered < sent:
                    self.assertLess(place[earlier], place[later],
                                    "%s, answered before %s was sent, imported after it" % (earlier, later))

    def test_entries_after_one_fetching_its_file_wait_for_it(self):
        content = peers.GatedContent({"slow.pdf": PDF})
        self.addCleanup(content.stop)
        response = self.connector.submit(peers.job_fetching("ORDER-FETCHING", content.url("slow.pdf")))
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        self.wait_until(lambda: content.fetched("slow.pdf") == 1, 20, "the fetch of the first entry's file")
        jobs = ["ORDER-AFTER-FETCH-%d" % number for number in range(3)]
        for job in jobs:
            entry = self.submit(job)
            self.wait_until(lambda: self.database.ticket(entry)["JDFSENDSTATUS"] in ("1", "4"), 20,
                            "%s processed" % job)
        content.release("slow.pdf")
        self.assertEqual(self.imported_jobs(["ORDER-FETCHING"] + jobs), ["ORDER-FETCHING"] + jobs)

    def test_entries_parked_while_the_printer_is_away_are_imported_in_order_a_resumed_one_behind_them(self):
        peers.lose_connection(self)
        held = self.submit("ORDER-PARKED-HELD", hold=True)
        self.wait_until(lambda: self.database.ticket(held)["STATE"] == "3", 20, "the held entry")
        jobs = ["ORDER-PARKED-%02d" % number for number in range(8)]
        for job in jobs:
            entry = self.submit(job)
            self.wait_until(lambda: self.parked(entry), 20, "%s parked in STATE 6" % job)
        answer = self.connector.response(harness.jmf_document(peers.queue_entry_command("ResumeQueueEntry", held)))
        self.assertEqual(answer.get("ReturnCode"), "0")
        self.wait_until(lambda: self.parked(held), 20, "the resumed entry parked in STATE 6")
        self.double.control("connected", "on")
        self.assertEqual(self.imported_jobs(jobs + ["ORDER-PARKED-HELD"]), jobs + ["ORDER-PARKED-HELD"])

    def test_entries_waiting_across_a_restart_are_imported_in_order(self):
        peers.lose_connection(self)
        jobs = ["ORDER-RESTART-%02d" % number for number in range(6)]
        for job in jobs:
            entry = self.submit(job)
            self.wait_until(lambda: self.parked(entry), 20, "%s parked in STATE 6" % job)
        self.assertEqual(self.connector.stop(), 0)
        self.double.control("connected", "on")
        self.connector.start()
        self.assertEqual(self.imported_jobs(jobs), jobs)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
