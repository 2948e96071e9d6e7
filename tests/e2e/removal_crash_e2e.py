"""A crash in the middle of a removal: jdfsvc is killed (SIGKILL) while a
RemoveQueueEntry of a Held entry waits at one of its statements (writing
the entry's Removed state, removing its subscription, its content row, its
row), then started again. Whatever the point, the entry is either gone
whole (no row, content row, subscription or cache file left) or listed as
it was and removed whole by a second RemoveQueueEntry.

A statement waits behind a lock the case holds, taken in a trigger the case
adds; once the statement waits, the case kills jdfsvc and the statement's
session in MariaDB, so nothing of it is committed. The group runs a MariaDB
of its own.

Usage: removal_crash_e2e.py BUILD_BIN WORK_BASE"""
import os
import sys

import harness
import peers

GROUP = harness.PrivateDatabaseGroup("removal-crash")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"


class StatementWaits:
    """Statements of the connector that meet the trigger's condition wait
    for a lock the case holds."""

    # What the trigger runs to wait; a session that runs it waits at the
    # gate, since the case holds the row until release.
    GATE = "SELECT ID INTO @gate FROM E2EGATE WHERE ID = 1 FOR UPDATE"

    def __init__(self, database, trigger, condition):
        self.database = database
        database.run("CREATE TABLE E2EGATE (ID INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO E2EGATE VALUES (1);\n"
                     "DELIMITER //\n"
                     "CREATE TRIGGER E2E_REMOVAL_WAITS %s FOR EACH ROW\n"
                     "  IF %s THEN\n"
                     "    %s;\n"
                     "  END IF //\n"
                     "DELIMITER ;\n" % (trigger, condition, self.GATE))
        self.session = harness.HeldSession(database)
        self.session.run("START TRANSACTION; SELECT ID FROM E2EGATE WHERE ID = 1 FOR UPDATE;")

    def waiting(self):
        """The MariaDB thread ids of the sessions that wait at the gate: the
        process list shows the trigger's statement as theirs (InnoDB's list
        of transactions does not always show such a wait)."""
        return [row["ID"] for row in self.database.rows(
            "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO = '%s' AND ID <> CONNECTION_ID()"
            % harness.sql_text(self.GATE))]

    def end_waiting(self):
        """Ends the waiting sessions; what they did is rolled back."""
        for thread in self.waiting():
            self.database.run("KILL %d;" % int(thread))

    def release(self):
        self.session.run("COMMIT;")
        self.session.close()
        self.database.run("DROP TRIGGER E2E_REMOVAL_WAITS; DROP TABLE E2EGATE;")




class CrashDuringRemoval(harness.ConnectorTestCase):
    group = GROUP

    def command(self, text):
        return self.connector.response(harness.jmf_document(text))

    def held_entry(self, job_id):
        """A Held entry of job_id with a status subscription: its queue entry
        id and its cache file."""
        body, content_type = harness.mime_package(harness.jmf_document(harness.submit_queue_entry(hold=True)),
                                                  harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)])
        response = self.connector.response(body, content_type)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        entry = harness.queue_entry_id(response)
        subscribed = self.command(harness.status_subscription("Q-" + job_id, "http://127.0.0.1:9/signals",
                                                              'JobID="%s"' % job_id))
        self.assertEqual(subscribed.get("ReturnCode"), "0", self.connector.log_tail())
        self.ticket_reaches(entry, STATE=3)
        files = self.database.rows("SELECT CACFILEPATH FROM CONTENT WHERE QENTRYID = '%s'" % entry)
        self.assertEqual(len(files), 1)
        self.assertTrue(os.path.exists(files[0]["CACFILEPATH"]))
        return entry, files[0]["CACFILEPATH"]

    def crash_at(self, trigger, condition, entry):
        """Removes the entry, kills jdfsvc while the removal's statement
        waits at the trigger, and starts it again."""
        gate = StatementWaits(self.database, trigger, condition % harness.sql_text(entry))
        try:
            sender = peers.remove_in_background(self.connector, entry)
            self.wait_until(gate.waiting, 20, "the removal's statement waiting")
            self.connector.kill()
            gate.end_waiting()
            sender.join(30)
        finally:
            gate.release()
        self.connector.start()

    def remains(self, entry, cache_file):
        return peers.removal_remains(self.database, entry, cache_file)

    def assert_gone(self, entry, cache_file):
        self.wait_until(lambda: self.remains(entry, cache_file) == (None, 0, 0, False), 30,
                        "entry %s gone whole" % entry)
        self.assertNotIn(entry, peers.queue_entries(self.command(peers.queue_status_query())))

    def test_a_crash_at_each_point_of_a_removal_leaves_the_entry_gone_or_removable(self):
        for point, trigger, condition in peers.REMOVAL_POINTS:
            with self.subTest(point=point):
                job_id = "REMOVAL-CRASH-" + point.upper()
                entry, cache_file = self.held_entry(job_id)
                self.crash_at(trigger, condition, entry)
                if point == "state":
                    # Not begun: listed as it was, and removable.
                    self.assertEqual(self.remains(entry, cache_file), ("3", 1, 1, True), "nothing of it removed")
                    self.assertEqual(peers.queue_entries(self.command(peers.queue_status_query())).get(entry),
                                     "Held")
                    removed = self.command(peers.queue_entry_command("RemoveQueueEntry", entry))
                    self.assertEqual(removed.get("ReturnCode"), "0", self.connector.log_tail())
                    self.assertEqual(peers.queue_entries(removed), {entry: "Removed"})
                self.assert_gone(entry, cache_file)
                self.assertIsNone(self.double.import_of(harness.job_name(job_id)), "%s reached the printer" % job_id)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
