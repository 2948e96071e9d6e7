"""The job database there but refusing the connector's writes for a while:
a row lock another session holds (the connector's statements meet lock
wait timeouts), a server gone read-only, writes of the ticket text or the
close's store alone meeting a lock, a connection killed in the middle of a
submission's transaction. The printer's events and their audits wait for
the writes to be taken and are applied once they are, and a close that
could not be stored is made again, so the job ends Completed and is
returned exactly once, closed and with its audits; a submission or
subscription the database refused is answered as refused, leaves nothing
behind, and the next one is stored; a return made while its mark is
refused is marked made once the mark is taken, never left marked failed.
The group runs a MariaDB of its own with a lock wait timeout of one second.

Usage: database_refusals_e2e.py BUILD_BIN WORK_BASE"""
import os
import sys
import threading

import harness

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
GROUP = harness.PrivateDatabaseGroup("refusals", globals=["innodb_lock_wait_timeout = 1"],
                                     environment={"JDFSVC_SUBMISSION_GATES": "gates"})
setUpModule, tearDownModule = GROUP.start, GROUP.stop


class RowLock:
    """Another session holds the entry's row locked."""

    def __init__(self, database, queue_entry_id):
        self.session = harness.HeldSession(database)
        self.session.run("START TRANSACTION; SELECT QENTRYID FROM JDFTICKET WHERE QENTRYID = '%s' FOR UPDATE;"
                         % harness.sql_text(queue_entry_id))

    def release(self):
        self.session.run("COMMIT;")
        self.session.close()


class ReadOnly:
    """The server refuses every write of the connector's account."""

    def __init__(self, database, _queue_entry_id=None):
        self.database = database
        database.run("SET GLOBAL read_only = 1;")

    def release(self):
        self.database.run("SET GLOBAL read_only = 0;")


class WritesWait:
    """The entry's row updates that meet CONDITION wait for a lock another
    session holds (a trigger waits for it); its other writes are taken as
    usual."""
    CONDITION = None

    def __init__(self, database, _queue_entry_id=None):
        self.database = database
        database.run("CREATE TABLE E2EGATE (ID INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO E2EGATE VALUES (1);\n"
                     "DELIMITER //\n"
                     "CREATE TRIGGER E2E_WRITES_WAIT BEFORE UPDATE ON JDFTICKET FOR EACH ROW\n"
                     "  IF %s THEN\n"
                     "    SELECT ID INTO @gate FROM E2EGATE WHERE ID = 1 FOR UPDATE;\n"
                     "  END IF //\n"
                     "DELIMITER ;\n" % self.CONDITION)
        self.session = harness.HeldSession(database)
        self.session.run("START TRANSACTION; SELECT ID FROM E2EGATE WHERE ID = 1 FOR UPDATE;")

    def release(self):
        self.session.run("COMMIT;")
        self.session.close()
        self.database.run("DROP TRIGGER E2E_WRITES_WAIT; DROP TABLE E2EGATE;")


class TicketWritesWait(WritesWait):
    """Every write of the ticket text: the printer's statuses are taken,
    their audits not."""
    CONDITION = "NOT (NEW.JDF <=> OLD.JDF)"


class ClosedTicketWaits(WritesWait):
    """The close's store of the closed ticket (marked -2, its return not
    made yet) alone."""
    CONDITION = "NEW.JDFSENDSTATUS = -2 AND NOT (OLD.JDFSENDSTATUS <=> -2)"


class DatabaseRefusals(harness.ConnectorTestCase):
    group = GROUP

    def setUp(self):
        self.returns = self.group.recorder()

    def package(self, job_id):
        return harness.mime_package(harness.jmf_document(harness.submit_queue_entry(
            return_jmf=self.returns.url("/return"))), harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)])

    def submit_imported(self, job_id):
        """The job submitted and running on the printer: (queue entry id, printer job id)."""
        response = self.connector.response(*self.package(job_id))
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        entry = harness.queue_entry_id(response)
        printer_job = self.imported(job_id).id
        self.ticket_reaches(entry, STATE=1)
        return entry, printer_job

    def returned_ticket(self, job_id):
        """The JDF root of the one return package of job_id."""
        found = harness.returned_tickets(self.returns, job_id)
        self.assertEqual(len(found), 1, "one return of %s" % job_id)
        return found[0][1]

    def test_events_the_database_refuses_wait_until_it_takes_them(self):
        for refusal in (RowLock, ReadOnly, TicketWritesWait):
            with self.subTest(refusal=refusal.__name__):
                job_id = "REFUSED-" + refusal.__name__.upper()
                entry, printer_job = self.submit_imported(job_id)
                refused = refusal(self.database, entry)
                try:
                    self.double.print_job(printer_job, harness.job_name(job_id), copies=1)
                    dropped = "status 11 of queue entry %s could not be written" % entry
                    self.wait_until(lambda: (entry, "11") in harness.kept_events(self.connector)
                                    or dropped in self.connector.log_text()
                                    or entry in harness.returned_entries(self.returns), 30,
                                    "the finishing event tried")
                    self.assertIn((entry, "11"), harness.kept_events(self.connector), "the finishing event waits")
                finally:
                    refused.release()
                self.ticket_reaches(entry, timeout=30, STATE=7, STATUS=11)
                self.wait_until(lambda: entry in harness.returned_entries(self.returns), 30, "the return")
                self.ticket_reaches(entry, JDFSENDSTATUS=0)
                self.wait_until(lambda: not harness.kept_events(self.connector), 10, "no kept event left")
                # The returned ticket carries what the printer said, audits included.
                ticket = self.returned_ticket(job_id)
                self.assertEqual(ticket.get("Status"), "Completed")
                runs = ticket.findall(".//" + harness.jdf("ProcessRun"))
                self.assertEqual([run.get("EndStatus") for run in runs], ["Completed"])
        # Each entry is marked returned (above), so no close check returns it
        # again.
        returned = harness.returned_entries(self.returns)
        self.assertEqual(sorted(returned), sorted(set(returned)), "each entry returned once")

    def test_a_close_the_database_refuses_is_made_again_before_the_ticket_is_returned(self):
        entry, printer_job = self.submit_imported("CLOSE-REFUSED")
        refused = ClosedTicketWaits(self.database)
        try:
            self.double.print_job(printer_job, harness.job_name("CLOSE-REFUSED"), copies=1)
            waits = "the closed ticket of queue entry %s was refused by the job database" % entry
            self.wait_until(lambda: waits in self.connector.log_text()
                            or entry in harness.returned_entries(self.returns), 30, "the close tried")
            self.assertEqual(harness.returned_entries(self.returns), [], "nothing returned unclosed")
        finally:
            refused.release()
        self.ticket_reaches(entry, timeout=30, JDFSENDSTATUS=0)
        ticket = self.returned_ticket("CLOSE-REFUSED")
        self.assertEqual(ticket.get("Status"), "Completed")
        phases = ticket.findall(".//" + harness.jdf("PhaseTime"))
        self.assertTrue(phases)
        self.assertEqual({phase.get("Status") for phase in phases}, {"Stopped"}, "no phase left open")

    def test_a_return_whose_mark_is_refused_is_marked_made_once_the_mark_is_taken(self):
        entry, printer_job = self.submit_imported("MARK-REFUSED")
        self.returns.hold_answers()
        self.double.print_job(printer_job, harness.job_name("MARK-REFUSED"), copies=1)
        self.returns.wait_for(1, 30, "/return", self.connector)
        refused = ReadOnly(self.database)
        try:
            self.returns.release_answers()
            unmarked = "the return of queue entry %s was made, its mark could not be written yet" % entry
            attempt = "SET `JDFSENDSTATUS` = ? WHERE `QENTRYID` = ? -- 1=0, 2='%s'" % entry
            forgotten = "queue entry %s is no longer due for its return, it is forgotten" % entry

            def later_attempts():
                log = self.connector.log_text()
                return log.count(attempt, log.find(unmarked)) if unmarked in log else 0
            # Close checks that try the mark again, or one that forgets it.
            self.wait_until(lambda: later_attempts() >= 2 or forgotten in self.connector.log_text(), 30,
                            "the mark tried again")
            self.assertFalse(forgotten in self.connector.log_text(), "the unmarked return is forgotten")
        finally:
            refused.release()
        self.ticket_reaches(entry, JDFSENDSTATUS=0)
        self.assertEqual(harness.returned_entries(self.returns), [entry], "returned once")

    def test_submissions_and_subscriptions_refused_while_read_only_are_taken_after(self):
        cache = os.path.join(self.connector.folder, "cache")
        before = set(os.listdir(cache))
        refused = ReadOnly(self.database)
        try:
            response = self.connector.response(*self.package("READ-ONLY"))
            self.assertNotEqual(response.get("ReturnCode"), "0")
            subscription = self.connector.response(harness.jmf_document([harness.status_subscription(
                "Q-READ-ONLY", self.returns.url("/signals"), 'DeviceDetails="Brief"')]))
            self.assertEqual(subscription.get("ReturnCode"), "1")
            self.assertEqual(subscription.get("Subscribed"), "false")
        finally:
            refused.release()
        self.assertEqual(self.database.rows("SELECT QENTRYID FROM JDFTICKET WHERE JOBID = 'READ-ONLY'"), [])
        self.assertEqual(self.database.rows("SELECT ID FROM STATSSUBS"), [])
        self.assertEqual(set(os.listdir(cache)) - before, set(), "the refused package's files are removed")
        self.submit_imported("READ-ONLY")

    def test_a_submission_whose_connection_is_killed_is_refused_and_its_retry_stored(self):
        gates = os.path.join(self.connector.folder, "gates")
        os.makedirs(gates, exist_ok=True)
        for point in ("between-rows", "after-rows"):
            with self.subTest(point=point):
                job_id = "KILLED-" + point.upper()
                gate = os.path.join(gates, point)
                open(gate, "w").close()
                answer = {}
                sender = threading.Thread(target=lambda: answer.update(
                    response=self.connector.response(*self.package(job_id))))
                sender.start()
                self.wait_until(lambda: os.path.exists(gate + ".reached"), 20, "the submission at " + point)
                # The connection that holds the submission's transaction.
                holders = self.database.rows("SELECT trx_mysql_thread_id AS id FROM information_schema.innodb_trx")
                self.assertEqual(len(holders), 1)
                self.database.run("KILL %s;" % holders[0]["id"])
                os.remove(gate)
                os.remove(gate + ".reached")
                sender.join(60)
                self.assertNotEqual(answer["response"].get("ReturnCode"), "0", "refused, never answered as stored")
                self.assertEqual(self.database.rows("SELECT QENTRYID FROM JDFTICKET WHERE JOBID = '%s'" % job_id), [])
                entry, _ = self.submit_imported(job_id)
                self.assertEqual(self.database.rows("SELECT QENTRYID FROM JDFTICKET WHERE JOBID = '%s'" % job_id),
                                 [{"QENTRYID": entry}])
                imports = [r for r in self.double.imports() if ("JobName", harness.job_name(job_id)) in r.properties]
                self.assertEqual(len(imports), 1)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
