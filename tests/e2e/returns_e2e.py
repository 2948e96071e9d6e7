"""Returns that fail: a finished job whose JMF return URL refuses its
return package for a while is returned once the URL answers again, exactly
once, also when jdfsvc restarts in between; an entry whose job the printer
deleted goes once its return is made. The controller's first pause
is a second here ("Controller/ReturnRetryFirstSeconds"); the pauses then
grow with the time the return has failed.

Usage: returns_e2e.py BUILD_BIN WORK_BASE"""
import os
import sys
import time

import harness

GROUP = harness.Group("returns", settings={"Controller/ReturnRetryFirstSeconds": 1})
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
REFUSED = 503


class FailedReturns(harness.ConnectorTestCase):
    group = GROUP

    def printed_job_refused(self, job_id):
        """A job printed while its return URL refuses: the close and two
        retries were refused. (the receiver, the queue entry id)"""
        receiver = self.group.recorder(REFUSED)
        self.connector.register_recipient(receiver.url("/return"), "Q-%s" % job_id)
        response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                                         return_jmf=receiver.url("/return"))
        queue_entry_id = harness.queue_entry_id(response)
        record = self.imported(job_id)
        self.double.print_job(record.id, harness.job_name(job_id), copies=1)
        receiver.wait_for(3, 30, "/return", self.connector)
        self.ticket_reaches(queue_entry_id, JDFSENDSTATUS=-2)
        return receiver, queue_entry_id

    def assert_returned_once(self, receiver, refused, queue_entry_id):
        self.ticket_reaches(queue_entry_id, timeout=30, JDFSENDSTATUS=0)
        time.sleep(2.5)
        answered = receiver.received("/return")[refused:]
        self.assertEqual(len(answered), 1, "returned once after the URL answered")
        packages = [harness.parse_mime(r.body, r.headers["content-type"]) for r in receiver.received("/return")]
        first_jdf, last_jdf = (package[1].get_payload(decode=True) for package in (packages[0], packages[-1]))
        self.assertEqual(first_jdf, last_jdf, "every try sends the JDF closed once")

    def test_a_return_refused_for_a_while_is_made_once_the_url_answers(self):
        receiver, queue_entry_id = self.printed_job_refused("RETURNS-LATER")
        refused = receiver.answer_with(200)
        self.assert_returned_once(receiver, refused, queue_entry_id)
        # Noted once the controller took the return's outcome, after its mark.
        self.wait_until(lambda: "queue entry %s was made on a retry" % queue_entry_id in self.connector.log_text(),
                        10, "the note of the return made on a retry")

    def test_a_return_refused_before_a_restart_is_made_once_after_it(self):
        receiver, queue_entry_id = self.printed_job_refused("RETURNS-RESTART")
        self.assertEqual(self.connector.stop(), 0)
        refused = receiver.answer_with(200)
        self.connector.start()
        self.assert_returned_once(receiver, refused, queue_entry_id)

    def test_a_job_deleted_on_the_printer_goes_once_its_refused_return_is_made(self):
        receiver = self.group.recorder(REFUSED)
        job_id = "RETURNS-DELETED"
        response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                                         return_jmf=receiver.url("/return"))
        queue_entry_id = harness.queue_entry_id(response)
        subscriber = self.group.recorder()
        answer = self.connector.response(harness.jmf_document(harness.status_subscription(
            "Q-" + job_id, subscriber.url("/signals"), 'JobID="%s"' % job_id)))
        self.assertEqual(answer.get("ReturnCode"), "0")
        record = self.imported(job_id)
        self.double.emit("DataChanged", id=record.id, category=0, changeType=2)
        receiver.wait_for(2, 30, "/return", self.connector)
        self.ticket_reaches(queue_entry_id, STATE=8, STATUS=12, JDFSENDSTATUS=-2)
        cached = self.database.rows("SELECT CACFILEPATH FROM CONTENT WHERE QENTRYID='%s'" % queue_entry_id)
        self.assertEqual(len(cached), 1)
        self.assertEqual(len(self.database.rows("SELECT ID FROM STATSSUBS WHERE QENTRYID='%s'" % queue_entry_id)), 1)

        refused = receiver.answer_with(200)
        self.wait_until(lambda: self.database.ticket(queue_entry_id) is None, 30, "the entry's row to go")
        self.assertEqual(len(receiver.received("/return")[refused:]), 1, "returned once after the URL answered")
        for table in ("CONTENT", "STATSSUBS"):
            self.assertEqual(self.database.rows("SELECT QENTRYID FROM %s WHERE QENTRYID='%s'"
                                                % (table, queue_entry_id)), [])
        self.wait_until(lambda: not os.path.exists(cached[0]["CACFILEPATH"]), 10, "the cached file to go")

    def test_a_return_cut_short_by_a_crash_is_made_after_the_start_with_the_ticket_closed_once(self):
        receiver = self.group.recorder()
        receiver.hold_answers()
        response = self.connector.submit(harness.printable_job("RETURNS-CRASH", ["page.pdf"]), [("page.pdf", PDF)],
                                         return_jmf=receiver.url("/return"))
        queue_entry_id = harness.queue_entry_id(response)
        record = self.imported("RETURNS-CRASH")
        self.double.print_job(record.id, harness.job_name("RETURNS-CRASH"), copies=1)
        receiver.wait_for(1, 30, "/return", self.connector)
        self.connector.kill()
        receiver.release_answers()
        self.connector.start()
        self.assert_returned_once(receiver, 1, queue_entry_id)
        returned = harness.parse_mime(receiver.received("/return")[-1].body,
                                      receiver.received("/return")[-1].headers["content-type"])
        node = harness.parse_xml(returned[1].get_payload(decode=True))
        self.assertEqual(len(node.findall(".//" + harness.jdf("Employee"))), 1, "one operator: closed once")
        link = node.find(harness.jdf("ResourceLinkPool")).find(harness.jdf("ComponentLink"))
        amounts = [amount.get("ActualAmount") for amount in link.iter(harness.jdf("PartAmount"))]
        self.assertEqual(amounts, ["1"], "the printed copy")


if __name__ == "__main__":
    sys.exit(harness.run_tests())
