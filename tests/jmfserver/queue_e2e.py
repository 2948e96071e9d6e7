"""End-to-end queue control through jmftesthost: HoldQueueEntry,
ResumeQueueEntry, SuspendQueueEntry, AbortQueueEntry and RemoveQueueEntry
against entries in every state, HoldQueue and ResumeQueue on device queues,
and the Resource command, checked in the answers, the private MariaDB and
the host's ticket controller lines.

Usage: queue_e2e.py HOST_PROGRAM WORK_DIR"""
import concurrent.futures
import os
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import jmfserver_e2e as e2e
from jmf_answers import Q, AnswerTestCase, jmf, run_root_sql

PREFIX = "E2EQ-"
# Devices known when the host starts, so each has its queue.
ENTRY_DEVICE = "E2EEntryPrinter"
HOLD_DEVICE = "E2EHoldPrinter"
FAIL_DEVICE = "E2EFailPrinter"
EMPTY_DEVICE = "E2EEmptyPrinter"
BUSY_DEVICE = "E2EBusyPrinter"
LATE_DEVICE = "E2ELatePrinter"
# Rows of jobs whose JobID begins with this cannot be changed (a trigger
# refuses the update), so that storing a new state fails.
NO_WRITE_JOB = "E2E-NOWRITE"
NO_WRITE_TRIGGER = """
DROP TRIGGER IF EXISTS e2e_queue_no_write;
DELIMITER //
CREATE TRIGGER e2e_queue_no_write BEFORE UPDATE ON JDFTICKET FOR EACH ROW
BEGIN
  IF OLD.JOBID LIKE 'E2E-NOWRITE%' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the end-to-end test';
  END IF;
END//
DELIMITER ;
"""

HOLD, RESUME, SUSPEND, ABORT, REMOVE = (
    "HoldQueueEntry", "ResumeQueueEntry", "SuspendQueueEntry", "AbortQueueEntry", "RemoveQueueEntry")
CONTROLLER_CALL = {HOLD: "HoldTicket", RESUME: "ResumeTicket", SUSPEND: "SuspendTicket", ABORT: "AbortTicket",
                   REMOVE: "RemoveTicket"}
STATUS_NAMES = ["Unknown", "Running", "Waiting", "Held", "Removed", "Suspended", "PendingReturn", "Completed",
                "Aborted"]
NO_ID_KEY = {HOLD: "IDS_NO_QUEUEID_DEFINED_REJ_HOLDQUERY", RESUME: "IDS_NO_QUEUEID_DEFINED_REJ_RESUMEQUERY",
             SUSPEND: "IDS_NO_QUEUEID_DEF_REJ_SUSPEND_QUEUEID", ABORT: "IDS_NO_QUEUEID_DEFINED_REJ_ABORTQUERY",
             REMOVE: "IDS_NO_QUEUEID_DEF_REJ_REMOVE_QUEUEID"}
NO_ROW_KEY = {HOLD: "IDS_IN_DB_REJ_HOLD_QUERY", RESUME: "IDS_IN_DB_REJ_RESUME_QUERY",
              SUSPEND: "IDS_IN_DB_REJ_SUSPEND_QUERY", ABORT: None, REMOVE: "IDS_IN_DB_REJ_REMOVE_QUEUE_ENTRY"}

# The state matrix: (STATE before, command) -> (ReturnCode, Comment key or
# None, STATE after, PREVSTATE after, controller called, QueueEntry Status in
# the answer or None for no QueueEntry). None as STATE is an unset STATE;
# 9 stands for any other value. PREVSTATE starts as 99.
UNCHANGED = "unchanged"
MATRIX = {}


def expect(command, states, code, key, state_after, called, status):
    for state in states:
        after = state if state_after == UNCHANGED else state_after
        previous = 99 if state_after == UNCHANGED else state
        shown = STATUS_NAMES[state] if status == UNCHANGED else status
        MATRIX[(state, command)] = (code, key, after, previous, called, shown)


OTHERS = [4, 6, None, 9]
# A Running or Suspended entry is on the printer, which cannot hold,
# suspend, abort or remove it.
ON_PRINTER = "The job is on the printer: stop it at the printer"
expect(HOLD, [0] + OTHERS, 0, None, UNCHANGED, True, None)
expect(HOLD, [1, 5], 107, ON_PRINTER, UNCHANGED, False, None)
expect(HOLD, [2], 0, None, 3, True, "Held")
expect(HOLD, [3], 113, "IDS_JOB_HELD_REJ_HOLD_QUERY", UNCHANGED, False, None)
expect(HOLD, [7, 8], 114, "IDS_JOB_CLOSED_REJ_HOLD_QUERY", UNCHANGED, False, None)
expect(RESUME, [0, None, 9], 0, None, UNCHANGED, True, "Unknown")
expect(RESUME, [4, 6], 0, None, UNCHANGED, True, UNCHANGED)
expect(RESUME, [1, 2], 113, "IDS_JOB_RESUME_REJ_RESUME_QUERY", UNCHANGED, False, None)
expect(RESUME, [3], 0, None, 2, True, "Waiting")
expect(RESUME, [5], 0, None, 1, True, "Running")
expect(RESUME, [7, 8], 114, "IDS_JOB_CLOSED_REJ_RESUME_QUERY", UNCHANGED, False, None)
expect(SUSPEND, [0] + OTHERS, 105, None, UNCHANGED, False, "Unknown")
expect(SUSPEND, [1], 107, ON_PRINTER, UNCHANGED, False, UNCHANGED)
expect(SUSPEND, [2, 3], 115, None, UNCHANGED, False, UNCHANGED)
expect(SUSPEND, [5], 107, ON_PRINTER, UNCHANGED, False, UNCHANGED)
expect(SUSPEND, [7, 8], 114, None, UNCHANGED, False, UNCHANGED)
expect(ABORT, [0], 105, "IDS_NO_MATCHING_QUEUEENTRY_EXIST", UNCHANGED, False, "Unknown")
expect(ABORT, OTHERS, 105, None, UNCHANGED, False, "Unknown")
expect(ABORT, [2, 3], 0, None, 8, True, "Aborted")
expect(ABORT, [1, 5], 107, ON_PRINTER, UNCHANGED, False, UNCHANGED)
expect(ABORT, [7], 114, "IDS_JOB_CLOSED_REJ_ABORT_QUERY", UNCHANGED, False, "Completed")
expect(ABORT, [8], 113, "IDS_JOB_ABORTED_REJ_ABORT_QUERY", UNCHANGED, False, "Aborted")
# A waiting or held entry is marked Removed, so no submission takes it
# meanwhile; a finished one, so that a start finishes a removal cut short.
expect(REMOVE, [2, 3, 7, 8], 0, None, 4, True, "Removed")
expect(REMOVE, [0] + OTHERS, 106, "IDS_JOB_REMOVE_REJ_REMOVE_QUERY", UNCHANGED, False, None)
expect(REMOVE, [1, 5], 106, ON_PRINTER, UNCHANGED, False, None)


def sql_value(value):
    return "NULL" if value is None else "'%s'" % value


def insert_entry(queue_entry_id, state, previous=99, device=ENTRY_DEVICE, job="E2E-JOB", part="P1"):
    e2e.database_sql("INSERT INTO JDFTICKET (QENTRYID, HOLDDEVID, STATE, PREVSTATE, JOBID, JOBPARTID, SENDERID) "
                     "VALUES ('%s', '%s', %s, %s, %s, %s, 'E2E Client')"
                     % (queue_entry_id, device, sql_value(state), sql_value(previous), sql_value(job),
                        sql_value(part)))


def stored_state(queue_entry_id):
    rows = e2e.database_rows("SELECT STATE, PREVSTATE FROM JDFTICKET WHERE QENTRYID='%s'" % queue_entry_id)
    return tuple(None if value == "NULL" else int(value) for value in rows[0])


def entry_command(command, queue_entry_id=None, definition=True):
    attribute = ' QueueEntryID="%s"' % queue_entry_id if queue_entry_id is not None else ""
    body = "<QueueEntryDef%s/>" % attribute if definition else ""
    return jmf('<Command ID="C_%s" Type="%s">%s</Command>' % (command, command, body))


class QueueEndToEnd(AnswerTestCase):
    HOST_NAME = "queue-host"
    barriers = 0

    @classmethod
    def prepare(cls):
        devices = [ENTRY_DEVICE, HOLD_DEVICE, FAIL_DEVICE, EMPTY_DEVICE, BUSY_DEVICE, LATE_DEVICE]
        e2e.database_sql("DELETE FROM JDFTICKET WHERE QENTRYID LIKE '%s%%'; DELETE FROM DEVICE WHERE DEVICEID IN (%s);"
                         % (PREFIX, ", ".join("'%s'" % d for d in devices)))
        for device in devices[:-1]:
            e2e.database_sql("INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX, DISPLAYNAME, SUBURL) VALUES "
                             "('%s', 1, 0, 'Hall %s', 'http://127.0.0.1:9/jc/%s')" % (device, device, device))
        run_root_sql(NO_WRITE_TRIGGER)

    @classmethod
    def cleanup(cls):
        run_root_sql("DROP TRIGGER IF EXISTS e2e_queue_no_write;")

    def post(self, body, device=ENTRY_DEVICE):
        return self.response(body, "/jc/" + device)

    def barrier(self):
        """Returns once every controller call made so far has been read from the host."""
        QueueEndToEnd.barriers += 1
        queue_entry_id = "%sBARRIER-%d" % (PREFIX, QueueEndToEnd.barriers)
        insert_entry(queue_entry_id, 0)
        self.post(entry_command(HOLD, queue_entry_id))
        self.assertTrue(self.host.wait_for_line("HoldTicket " + queue_entry_id))

    def calls(self, operation, queue_entry_id):
        return self.host.lines.count("%s %s" % (operation, queue_entry_id))

    def answered_entry(self, response, device=ENTRY_DEVICE):
        queue = response.find(Q + "Queue")
        if queue is None:
            return None
        self.assertEqual(queue.get("DeviceID"), device)
        entries = queue.findall(Q + "QueueEntry")
        self.assertEqual(len(entries), 1)
        return entries[0]

    def test_state_matrix_of_the_queue_entry_commands(self):
        cases = []
        for (state, command), expected in sorted(MATRIX.items(), key=lambda item: (str(item[0][0]), item[0][1])):
            queue_entry_id = "%sM-%s-%s" % (PREFIX, command, state)
            insert_entry(queue_entry_id, state)
            cases.append((state, command, queue_entry_id, expected, self.post(entry_command(command, queue_entry_id))))
        self.barrier()
        for state, command, queue_entry_id, expected, response in cases:
            code, key, state_after, previous_after, called, status = expected
            with self.subTest(state=state, command=command):
                if code == 0:
                    self.assertEqual(response.get("ReturnCode"), "0")
                    self.assertIsNone(response.find(Q + "Notification"))
                else:
                    self.assert_refusal(response, code, key)
                self.assertEqual(stored_state(queue_entry_id), (state_after, previous_after))
                self.assertEqual(self.calls(CONTROLLER_CALL[command], queue_entry_id), 1 if called else 0)
                entry = self.answered_entry(response)
                if status is None:
                    self.assertIsNone(entry)
                    continue
                self.assertIsNotNone(entry, ElementTree.tostring(response))
                self.assertEqual(entry.get("QueueEntryID"), queue_entry_id)
                self.assertEqual(entry.get("Status"), status)
                self.assertEqual((entry.get("JobID"), entry.get("JobPartID")), ("E2E-JOB", "P1"))
        self.assertEqual(len(MATRIX), 55)

    def test_missing_and_unknown_queue_entry_ids_are_refused(self):
        for command in CONTROLLER_CALL:
            with self.subTest(command):
                for body in (entry_command(command, definition=False), entry_command(command)):
                    self.assert_refusal(self.post(body), 7, NO_ID_KEY[command])
                for unknown in ("", PREFIX + "NOPE"):
                    key = NO_ROW_KEY[command]
                    self.assert_refusal(self.post(entry_command(command, unknown)), 105,
                                        None if key is None else "IDS_FAIL_FIND_QUEUEID" + unknown + key)
        self.barrier()
        self.assertFalse([line for line in self.host.lines if line.endswith(PREFIX + "NOPE")])

    def test_empty_job_ids_are_written_by_hold_and_resume_only(self):
        cases = [(HOLD, 2, True), (RESUME, 3, True), (SUSPEND, 1, False), (ABORT, 2, False), (REMOVE, 2, False)]
        for command, state, written in cases:
            with self.subTest(command):
                queue_entry_id = "%sNOJOB-%s" % (PREFIX, command)
                insert_entry(queue_entry_id, state, job=None, part=None)
                entry = self.answered_entry(self.post(entry_command(command, queue_entry_id)))
                self.assertEqual(entry.get("JobID"), "" if written else None)
                self.assertEqual(entry.get("JobPartID"), "" if written else None)

    def test_a_state_that_cannot_be_stored_is_refused_with_the_unchanged_state(self):
        cases = [
            (HOLD, 2, "IDS_UNABLE_CHANGE_STATE_HOLD_REJ_HOLD_QUERY", None),
            (RESUME, 3, "IDS_UNABLE_CHANGE_STATE_RESUME_REJ_RESUME_QUERY", None),
            # A Running entry, the only one Suspend would take, is on the
            # printer: refused before any write (the state matrix).
            (ABORT, 2, None, "Waiting"),
        ]
        ids = []
        for command, state, key, status in cases:
            with self.subTest(command):
                queue_entry_id = "%sNOWRITE-%s" % (PREFIX, command)
                insert_entry(queue_entry_id, state, job=NO_WRITE_JOB)
                response = self.post(entry_command(command, queue_entry_id))
                self.assert_refusal(response, 1, key)
                entry = self.answered_entry(response)
                self.assertEqual(None if entry is None else entry.get("Status"), status)
                self.assertEqual(stored_state(queue_entry_id), (state, 99))
                ids.append((command, queue_entry_id))
        self.barrier()
        for command, queue_entry_id in ids:
            self.assertEqual(self.calls(CONTROLLER_CALL[command], queue_entry_id), 0, command)

    def queue_answer(self, command, device):
        response = self.post(jmf('<Command ID="C_%s" Type="%s"/>' % (command, command)), device)
        self.assertEqual(response.get("ReturnCode"), "0", ElementTree.tostring(response))
        queue = response.find(Q + "Queue")
        self.assertEqual(queue.get("DeviceID"), device)
        entries = {e.get("QueueEntryID"): e for e in queue.findall(Q + "QueueEntry")}
        return queue, entries

    def test_hold_and_resume_queue_with_mixed_entries_and_repeats(self):
        waiting = [PREFIX + "HQ-W1", PREFIX + "HQ-W2"]
        running, held_alone = PREFIX + "HQ-R", PREFIX + "HQ-H"
        for queue_entry_id in waiting:
            insert_entry(queue_entry_id, 2, previous=None, device=HOLD_DEVICE)
        insert_entry(running, 1, previous=None, device=HOLD_DEVICE)
        # Submitted held: it has no state from before to go back to.
        insert_entry(held_alone, 3, previous=None, device=HOLD_DEVICE)
        everything = waiting + [running, held_alone]

        for repeat in range(2):
            queue, entries = self.queue_answer("HoldQueue", HOLD_DEVICE)
            self.assertEqual(queue.get("Status"), "Held")
            device = queue.find(Q + "Device")
            self.assertEqual((device.get("DeviceID"), device.get("FriendlyName"), device.get("JMFURL"),
                              device.get("JMFSenderID")),
                             (HOLD_DEVICE, "Hall " + HOLD_DEVICE, "http://127.0.0.1:9/jc/" + HOLD_DEVICE,
                              "E2E Client"))
            self.assertEqual(sorted(entries), sorted(everything))
            self.assertEqual({i: e.get("Status") for i, e in entries.items()},
                             {waiting[0]: "Held", waiting[1]: "Held", running: "Running", held_alone: "Held"})
            self.assertEqual(entries[running].get("JobID"), "E2E-JOB")
            self.assertEqual(stored_state(waiting[0]), (3, 2))
            self.assertEqual(stored_state(running), (1, None))
        self.barrier()
        self.assertEqual([self.calls("HoldTicket", i) for i in everything], [1, 1, 0, 0])

        for repeat in range(2):
            queue, entries = self.queue_answer("ResumeQueue", HOLD_DEVICE)
            self.assertEqual(queue.get("Status"), "Running")
            self.assertIsNone(queue.find(Q + "Device"))
            self.assertEqual({i: e.get("Status") for i, e in entries.items()},
                             {waiting[0]: "Waiting", waiting[1]: "Waiting", running: "Running", held_alone: "Held"})
            self.assertIsNone(entries[running].get("JobID"))
            self.assertEqual(stored_state(waiting[1]), (2, 2))
            self.assertEqual(stored_state(held_alone), (3, None))
        self.barrier()
        self.assertEqual([self.calls("ResumeTicket", i) for i in everything], [1, 1, 0, 0])

    def test_simultaneous_queue_commands_change_each_entry_once(self):
        entries = ["%sBUSY-%d" % (PREFIX, number) for number in range(6)]
        for queue_entry_id in entries:
            insert_entry(queue_entry_id, 2, previous=None, device=BUSY_DEVICE)
        for command, operation, state in (("HoldQueue", "HoldTicket", (3, 2)), ("ResumeQueue", "ResumeTicket", (2, 2))):
            with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
                list(pool.map(lambda _: self.queue_answer(command, BUSY_DEVICE), range(8)))
            self.barrier()
            for queue_entry_id in entries:
                self.assertEqual(stored_state(queue_entry_id), state, (command, queue_entry_id))
                self.assertEqual(self.calls(operation, queue_entry_id), 1, (command, queue_entry_id))

    def test_queue_commands_hand_on_only_the_entries_whose_state_was_stored(self):
        stuck_waiting, stuck_held = PREFIX + "HF-NW", PREFIX + "HF-NH"
        movable = PREFIX + "HF-W"
        insert_entry(stuck_waiting, 2, device=FAIL_DEVICE, job=NO_WRITE_JOB)
        insert_entry(stuck_held, 3, previous=2, device=FAIL_DEVICE, job=NO_WRITE_JOB)
        insert_entry(movable, 2, device=FAIL_DEVICE)

        _, entries = self.queue_answer("HoldQueue", FAIL_DEVICE)
        self.assertEqual(entries[stuck_waiting].get("Status"), "Waiting")
        self.assertEqual(entries[movable].get("Status"), "Held")
        _, entries = self.queue_answer("ResumeQueue", FAIL_DEVICE)
        self.assertEqual(entries[stuck_held].get("Status"), "Held")
        self.assertEqual(entries[movable].get("Status"), "Waiting")
        self.barrier()
        self.assertEqual([self.calls("HoldTicket", i) for i in (stuck_waiting, movable)], [0, 1])
        self.assertEqual([self.calls("ResumeTicket", i) for i in (stuck_held, movable)], [0, 1])
        self.assertEqual(stored_state(stuck_waiting), (2, 99))
        self.assertEqual(stored_state(stuck_held), (3, 2))

    def test_a_device_without_a_queue_is_refused_and_nothing_changes(self):
        e2e.database_sql("INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX) VALUES ('%s', 1, 0)" % LATE_DEVICE)
        late_entry = PREFIX + "LATE-W"
        insert_entry(late_entry, 2, device=LATE_DEVICE)
        for command in ("HoldQueue", "ResumeQueue"):
            for device in (LATE_DEVICE, ""):
                with self.subTest(command=command, device=device):
                    response = self.post(jmf('<Command ID="C_1" Type="%s"/>' % command), device)
                    self.assert_refusal(response, 6, "No queue for the device %s"
                                        % (device or "ZQL DOR Urezizezo"))
                    self.assertIsNone(response.find(Q + "Queue"))
        self.barrier()
        self.assertEqual(stored_state(late_entry), (2, 99))
        self.assertEqual(self.calls("HoldTicket", late_entry), 0)

    def test_a_device_without_entries_answers_its_empty_queue(self):
        for command in ("HoldQueue", "ResumeQueue"):
            queue, entries = self.queue_answer(command, EMPTY_DEVICE)
            self.assertEqual(entries, {})
            self.assertEqual(queue.find(Q + "Device") is not None, command == "HoldQueue")

    def resource_calls(self):
        """The Command texts handed to ModifyResource, one per call."""
        texts, current = [], None
        for line in list(self.host.lines):
            if line.startswith("ModifyResource "):
                current = [line[len("ModifyResource "):]]
            elif current is not None:
                current.append(line)
            if current is not None and current[-1].endswith("</Command>"):
                texts.append("\n".join(current))
                current = None
        return texts

    def test_only_device_level_resource_commands_are_passed_on(self):
        cases = [
            ("device-level", '<ResourceCmdParams ResourceName="Media"><Media ID="M1" Class="Consumable"/>'
                             '</ResourceCmdParams>', 0, True),
            ("empty queue entry id", '<ResourceCmdParams QueueEntryID="" ResourceName="Media"/>', 0, True),
            ("first params decide", '<ResourceCmdParams ResourceName="Media"/><ResourceCmdParams JobID="J1"/>', 0,
             True),
            ("job", '<ResourceCmdParams JobID="J1" ResourceName="Media"/>', 5, False),
            ("queue entry", '<ResourceCmdParams QueueEntryID="QE1" JobID="J1"/>', 5, False),
            ("no params", "", 7, False),
        ]
        before = len(self.resource_calls())
        for number, (name, params, code, _) in enumerate(cases):
            with self.subTest(name):
                response = self.post(jmf('<Command ID="C_RES_%d" Type="Resource">%s</Command>' % (number, params)))
                self.assertEqual(response.get("ReturnCode"), str(code))
                if code:
                    self.assertEqual(response.find(Q + "Notification/" + Q + "Error").get("ErrorID"), str(code))
                else:
                    self.assertEqual(list(response), [])
        self.barrier()
        texts = self.resource_calls()[before:]
        self.assertEqual(len(texts), 3, texts)
        for text, (name, params, _, _) in zip(texts, [c for c in cases if c[3]]):
            with self.subTest(name):
                command = ElementTree.fromstring(text)
                self.assertEqual(command.tag, Q + "Command")
                self.assertEqual(command.get("Type"), "Resource")
                self.assertEqual(len(command.findall(Q + "ResourceCmdParams")), params.count("<ResourceCmdParams"))
        self.assertIn('<Media ID="M1" Class="Consumable"', texts[0].replace("\n", ""))


if __name__ == "__main__":
    e2e.HOST_PROGRAM, e2e.WORK_DIR = sys.argv[1], sys.argv[2]
    os.makedirs(e2e.WORK_DIR, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
