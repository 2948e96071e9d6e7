"""End-to-end status subscriptions through jmftesthost: Status queries stored
as STATSSUBS rows of every kind (job, device-wide, all-jobs), repeats,
refusals and rows that cannot be stored, and their removal by
StopPersistentChannel.

Usage: subscriptions_e2e.py HOST_PROGRAM WORK_DIR"""
import concurrent.futures
import os
import sys
import unittest

import jmfserver_e2e as e2e
from jmf_answers import CONNECTOR, Q, AnswerTestCase, jmf as jmf_document, run_root_sql

DEVICE = "E2ESubsPrinter"
SENDER = "E2E Subscriber"
COLUMNS = ["REFID", "URL", "DEVDETLEVEL", "JOBDETAIL", "QUEUEINFO", "EMPLOYEINFO", "DEVICEID", "QENTRYID", "JOBID",
           "JOBPARTID", "REPEATSTEP", "REPEATTIME", "SENDERID"]


def refusing_trigger(name, event, row, marker):
    """A trigger that refuses the event for a row whose URL contains marker."""
    return ("CREATE TRIGGER %s BEFORE %s ON STATSSUBS FOR EACH ROW\n"
            "BEGIN\n"
            "  IF %s.URL LIKE '%%%s%%' THEN\n"
            "    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by the end-to-end test';\n"
            "  END IF;\n"
            "END//\n" % (name, event, row, marker))


# Rows cannot be given a URL containing "/nostore" (so they cannot be
# added or refreshed with one), nor be deleted while their URL contains
# "/noremove".
REFUSING_TRIGGERS = ("DROP TRIGGER IF EXISTS e2e_subs_no_insert;\n"
                     "DROP TRIGGER IF EXISTS e2e_subs_no_update;\n"
                     "DROP TRIGGER IF EXISTS e2e_subs_no_delete;\n"
                     "DELIMITER //\n" +
                     refusing_trigger("e2e_subs_no_insert", "INSERT", "NEW", "/nostore") +
                     refusing_trigger("e2e_subs_no_update", "UPDATE", "NEW", "/nostore") +
                     refusing_trigger("e2e_subs_no_delete", "DELETE", "OLD", "/noremove") +
                     "DELIMITER ;\n")
DROP_TRIGGERS = ("DROP TRIGGER IF EXISTS e2e_subs_no_insert; DROP TRIGGER IF EXISTS e2e_subs_no_update;"
                 " DROP TRIGGER IF EXISTS e2e_subs_no_delete;")


def jmf(message, sender=SENDER):
    return jmf_document(message, sender)


def status_query(query_id, params="", subscription=None):
    """A Status query; subscription is the Subscription's attribute text (None: no Subscription)."""
    subscription_element = "<Subscription %s/>" % subscription if subscription is not None else ""
    return ('<Query ID="%s" Type="Status">%s<StatusQuParams %s/></Query>'
            % (query_id, subscription_element, params))


def stop_channel(params):
    return '<Command ID="C_STOP" Type="StopPersistentChannel"><StopPersChParams %s/></Command>' % params


def rows(condition):
    """The STATSSUBS rows of the condition as dictionaries of the columns (NULL as None)."""
    found = e2e.database_rows("SELECT ID, %s FROM STATSSUBS WHERE %s ORDER BY ID" % (", ".join(COLUMNS), condition))
    return [dict(zip(["ID"] + COLUMNS, [None if v == "NULL" else v for v in row])) for row in found]


class SubscriptionsEndToEnd(AnswerTestCase):
    HOST_NAME = "subscriptions-host"

    @classmethod
    def prepare(cls):
        e2e.database_sql(
            "DELETE FROM STATSSUBS; DELETE FROM JDFTICKET WHERE QENTRYID LIKE 'E2ES-%%'; "
            "DELETE FROM DEVICE WHERE DEVICEID='%s'; INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX) "
            "VALUES ('%s', 1, 0);" % (DEVICE, DEVICE))
        for number in range(1, 5):
            e2e.database_sql("INSERT INTO JDFTICKET (QENTRYID, HOLDDEVID, STATE, JOBID, JOBPARTID, SENDERID) VALUES "
                             "('E2ES-%d', '%s', 2, 'SUB-JOB-%d', 'P%d', '%s')"
                             % (number, DEVICE, number, number, SENDER))
        # One job in two parts.
        for number in (5, 6):
            e2e.database_sql("INSERT INTO JDFTICKET (QENTRYID, HOLDDEVID, STATE, JOBID, JOBPARTID, SENDERID) VALUES "
                             "('E2ES-%d', '%s', 2, 'SUB-JOB-M', 'P%d', '%s')" % (number, DEVICE, number - 4, SENDER))
        # Submitted by someone else.
        e2e.database_sql("INSERT INTO JDFTICKET (QENTRYID, HOLDDEVID, STATE, JOBID, JOBPARTID, SENDERID) VALUES "
                         "('E2ES-9', '%s', 2, 'SUB-JOB-9', 'P9', 'Another Front End')" % DEVICE)
        run_root_sql(REFUSING_TRIGGERS)

    @classmethod
    def cleanup(cls):
        run_root_sql(DROP_TRIGGERS)

    def post(self, body, device=""):
        return self.response(body, "/jc/" + device)

    def test_job_subscription_is_stored_once_for_the_job_of_its_sender(self):
        query = status_query("Q_JOB_1", 'JobID="SUB-JOB-1" JobPartID="ignored" DeviceDetails="Brief" '
                                        'JobDetails="MIS" QueueInfo="true" EmployeeInfo="false"',
                             'URL="http://127.0.0.1:9/signals" RepeatTime="30.9" RepeatStep="5"')
        response = self.post(jmf(query), DEVICE)
        self.assertEqual((response.get("ReturnCode"), response.get("Subscribed")), ("0", "true"))
        stored = rows("JOBID='SUB-JOB-1'")
        self.assertEqual(len(stored), 1)
        expected = {"REFID": "Q_JOB_1", "URL": "http://127.0.0.1:9/signals", "DEVDETLEVEL": "Brief",
                    "JOBDETAIL": "MIS", "QUEUEINFO": "1", "EMPLOYEINFO": "0", "DEVICEID": DEVICE,
                    "QENTRYID": "E2ES-1", "JOBID": "SUB-JOB-1", "JOBPARTID": "P1", "REPEATSTEP": "5",
                    "REPEATTIME": "30", "SENDERID": SENDER}
        self.assertEqual({k: v for k, v in stored[0].items() if k != "ID"}, expected)
        whole_query = e2e.database_rows("SELECT STATSUBS FROM STATSSUBS WHERE ID=%s" % stored[0]["ID"])[0][0]
        self.assertIn('ID="Q_JOB_1"', whole_query)
        self.assertIn("<Subscription", whole_query)

        again = self.post(jmf(query.replace("Q_JOB_1", "Q_JOB_1B")), DEVICE)
        self.assertEqual((again.get("ReturnCode"), again.get("Subscribed")), ("0", None))
        self.assertEqual(rows("JOBID='SUB-JOB-1'"), stored)

    def test_simultaneous_identical_job_subscriptions_store_one_row(self):
        query = jmf(status_query("Q_RACE", 'JobID="SUB-JOB-2"', 'URL="http://127.0.0.1:9/race"'))
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            answers = list(pool.map(lambda _: self.post(query), range(8)))
        self.assertEqual([a.get("ReturnCode") for a in answers], ["0"] * 8)
        self.assertEqual(sum(1 for a in answers if a.get("Subscribed") == "true"), 1)
        self.assertEqual(len(rows("JOBID='SUB-JOB-2'")), 1)

    def test_a_status_query_without_subscription_is_answered_and_stores_nothing(self):
        response = self.post(jmf(status_query("Q_PLAIN", 'JobID="SUB-JOB-3"')))
        self.assertEqual((response.get("ReturnCode"), response.get("Subscribed")), ("0", None))
        phases = response.findall(Q + "DeviceInfo/" + Q + "JobPhase")
        self.assertEqual([(p.get("QueueEntryID"), p.get("JobID"), p.get("JobPartID")) for p in phases],
                         [("E2ES-3", "SUB-JOB-3", "P3")])
        self.assertIsNotNone(response.find(Q + "DeviceInfo").get("DeviceStatus"))
        # The device's own status when no job is named.
        device = self.post(jmf(status_query("Q_DEVICE", 'DeviceDetails="Brief"')), DEVICE)
        self.assertEqual([d.get("DeviceID") for d in device.findall(Q + "DeviceInfo/" + Q + "Device")], [DEVICE])
        unknown = self.post(jmf(status_query("Q_UNKNOWN", 'JobID="SUB-JOB-404"')))
        self.assert_refusal(unknown, 105)
        self.assertEqual(rows("REFID IN ('Q_PLAIN', 'Q_DEVICE', 'Q_UNKNOWN')"), [])

    def test_a_poll_leaves_a_live_subscription_to_its_stop_by_channel_id(self):
        url = "http://127.0.0.1:9/live"
        self.assertEqual(self.post(jmf(status_query("Q_LIVE", 'DeviceDetails="Brief"', 'URL="%s"' % url),
                                       sender="Poller")).get("Subscribed"), "true")
        stored = rows("SENDERID='Poller'")
        poll = self.post(jmf(status_query("Q_POLL", 'DeviceDetails="Brief"'), sender="Poller"))
        self.assertEqual((poll.get("ReturnCode"), poll.get("Subscribed")), ("0", None))
        self.assertEqual(rows("SENDERID='Poller'"), stored)
        stop = self.post(jmf(stop_channel('URL="%s" ChannelID="Q_LIVE" DeviceID="%s"' % (url, DEVICE)),
                             sender="Poller"))
        self.assertEqual(stop.get("ReturnCode"), "0")
        self.assertEqual(rows("SENDERID='Poller'"), [])

    def test_a_job_of_several_parts_is_subscribed_part_by_part_and_stopped_whole(self):
        url = "http://127.0.0.1:9/parts"
        response = self.post(jmf(status_query("Q_PARTS", 'JobID="SUB-JOB-M"', 'URL="%s"' % url)), DEVICE)
        self.assertEqual((response.get("ReturnCode"), response.get("Subscribed")), ("0", "true"))
        self.assertEqual(sorted((r["REFID"], r["QENTRYID"], r["JOBID"], r["JOBPARTID"]) for r in rows("URL='%s'" % url)),
                         [("Q_PARTS", "E2ES-5", "SUB-JOB-M", "P1"), ("Q_PARTS", "E2ES-6", "SUB-JOB-M", "P2")])
        self.assertEqual(self.post(jmf(stop_channel('URL="%s" ChannelID="Q_PARTS"' % url))).get("ReturnCode"), "0")
        self.assertEqual(rows("URL='%s'" % url), [])

    def test_unknown_jobs_and_jobs_of_other_senders_are_refused(self):
        # An empty JobID names no job, nor do the query's details.
        for job, code in (("SUB-JOB-404", 105), ("SUB-JOB-9", 105), ("", 7)):
            with self.subTest(job):
                response = self.post(jmf(status_query("Q_NONE", 'JobID="%s"' % job, 'URL="http://127.0.0.1:9/x"')))
                self.assert_refusal(response, code)
                self.assertEqual(response.get("Subscribed"), "false")
        self.assertEqual(rows("URL='http://127.0.0.1:9/x'"), [])

    def test_global_subscriptions_are_kept_per_kind_and_refreshed_in_place(self):
        device_wide = status_query("Q_DEV_1", 'DeviceDetails="Brief"', 'URL="http://127.0.0.1:9/dev1" RepeatTime="5"')
        all_jobs = status_query("Q_ALL_1", 'DeviceDetails="Full" JobDetails="Brief"', 'URL="http://127.0.0.1:9/all"')
        for query in (device_wide, all_jobs):
            self.assertEqual(self.post(jmf(query)).get("Subscribed"), "true")
        first = rows("SENDERID='%s' AND QENTRYID='-1'" % SENDER)
        self.assertEqual([(r["DEVICEID"], r["QENTRYID"], r["JOBID"], r["JOBPARTID"], r["DEVDETLEVEL"], r["JOBDETAIL"])
                          for r in first],
                         [(CONNECTOR, "-1", "-1", "-1", "Brief", None), (CONNECTOR, "-1", "-1", "-1", "Full", "Brief")])

        refreshed = device_wide.replace("Q_DEV_1", "Q_DEV_2").replace("dev1", "dev2").replace("Brief", "Modules")
        self.assertEqual(self.post(jmf(refreshed)).get("Subscribed"), "true")
        second = rows("SENDERID='%s' AND QENTRYID='-1'" % SENDER)
        self.assertEqual(len(second), 2)
        self.assertEqual((second[0]["ID"], second[0]["REFID"], second[0]["URL"], second[0]["DEVDETLEVEL"]),
                         (first[0]["ID"], "Q_DEV_2", "http://127.0.0.1:9/dev2", "Modules"))
        self.assertEqual(second[1], first[1])

        # Another subscriber gets a row of its own.
        self.assertEqual(self.post(jmf(device_wide, sender="Other Subscriber")).get("Subscribed"), "true")
        self.assertEqual(len(rows("QENTRYID='-1' AND SENDERID IN ('%s', 'Other Subscriber')" % SENDER)), 3)

    def test_odd_repeat_values_are_stored_cut_or_not_set_never_wrapped(self):
        # (RepeatTime, RepeatStep) as a front end may send them: stored (REPEATTIME, REPEATSTEP).
        cases = [(("0.001", "0"), ("0", "0")),
                 (("1e30", "4294967297"), (None, "2147483647")),
                 (("-2.5", "-4294967297"), ("-2", "-2147483648")),
                 (("2147483647.5", "9223372036854775808"), ("2147483647", "2147483647")),
                 (("2147483648", "2147483648"), (None, "2147483647"))]
        for number, ((repeat_time, repeat_step), expected) in enumerate(cases):
            with self.subTest(repeat_time=repeat_time, repeat_step=repeat_step):
                query = status_query("Q_ODD_%d" % number, 'DeviceDetails="Brief"',
                                     'URL="http://127.0.0.1:9/odd" RepeatTime="%s" RepeatStep="%s"'
                                     % (repeat_time, repeat_step))
                sender = "Odd Subscriber %d" % number
                self.assertEqual(self.post(jmf(query, sender=sender)).get("Subscribed"), "true")
                [row] = rows("SENDERID='%s'" % sender)
                self.assertEqual((row["REPEATTIME"], row["REPEATSTEP"]), expected)

    def test_a_global_subscription_sent_to_a_device_is_kept_as_the_connectors(self):
        query = status_query("Q_AT_DEVICE", 'DeviceDetails="Brief"', 'URL="http://127.0.0.1:9/atdevice"')
        response = self.post(jmf(query), DEVICE)
        self.assertEqual((response.get("ReturnCode"), response.get("Subscribed")), ("0", "true"))
        self.assertEqual([(r["DEVICEID"], r["QENTRYID"]) for r in rows("URL='http://127.0.0.1:9/atdevice'")],
                         [(CONNECTOR, "-1")])

    def test_detail_levels_are_stored_by_their_enumeration(self):
        device_cases = [("None", "None"), ("Brief", "Brief"), ("Modules", "Modules"), ("Details", "Details"),
                        ("Capability", "Capability"), ("Full", "Full"), ("NamedFeature", "Unknown"),
                        ("Bogus", "Unknown")]
        for value, stored in device_cases:
            with self.subTest(device=value):
                self.post(jmf(status_query("Q_D", 'DeviceDetails="%s"' % value, 'URL="http://127.0.0.1:9/d"'),
                              sender="Detail Tester"))
                self.assertEqual([r["DEVDETLEVEL"] for r in rows("SENDERID='Detail Tester'")], [stored])
        job_cases = [("None", "None"), ("MIS", "MIS"), ("Brief", "Brief"), ("Full", "Full"), ("Bogus", "Unknown")]
        for value, stored in job_cases:
            with self.subTest(job=value):
                self.post(jmf(status_query("Q_J", 'JobDetails="%s"' % value, 'URL="http://127.0.0.1:9/j"'),
                              sender="Job Detail Tester"))
                self.assertEqual([r["JOBDETAIL"] for r in rows("SENDERID='Job Detail Tester'")], [stored])

    def test_a_subscription_without_url_is_refused(self):
        # An empty URL is none: no signal could ever be sent to it.
        for params in ('JobID="SUB-JOB-4"', 'DeviceDetails="Brief"'):
            for url in ('RepeatTime="10"', 'URL="" RepeatTime="10"'):
                with self.subTest(params=params, url=url):
                    response = self.post(jmf(status_query("Q_NOURL", params, url)))
                    self.assert_refusal(response, 111, "")
                    self.assertEqual(response.get("Subscribed"), "false")
        self.assertEqual(rows("REFID='Q_NOURL'"), [])

    def test_a_subscription_that_cannot_be_stored_is_not_answered_subscribed(self):
        before = rows("1=1")
        query = status_query("Q_NOSTORE", 'JobID="SUB-JOB-4"', 'URL="http://127.0.0.1:9/nostore"')
        response = self.post(jmf(query))
        self.assert_refusal(response, 1)
        self.assertEqual(response.get("Subscribed"), "false")
        # No half-written row stays behind.
        self.assertEqual(rows("1=1"), before)

        # A refresh of a global subscription that cannot be written.
        global_query = status_query("Q_G", 'DeviceDetails="Brief"', 'URL="http://127.0.0.1:9/fine"')
        self.assertEqual(self.post(jmf(global_query, sender="Refresher")).get("Subscribed"), "true")
        response = self.post(jmf(global_query.replace("/fine", "/nostore"), sender="Refresher"))
        self.assert_refusal(response, 1)
        self.assertEqual(response.get("Subscribed"), "false")
        self.assertEqual([r["URL"] for r in rows("SENDERID='Refresher'")], ["http://127.0.0.1:9/fine"])

    def subscribe_for_removal(self, url, query_id, sender, params):
        self.assertEqual(self.post(jmf(status_query(query_id, params, 'URL="%s"' % url), sender=sender))
                         .get("Subscribed"), "true")

    def test_stop_persistent_channel_refuses_other_message_types_and_a_missing_url(self):
        cases = [('MessageType="Resource"', 6, "IDS_UNSUPPORTED_MESSAGE_TYPE"),
                 ('MessageType="Resource" URL="http://127.0.0.1:9/a"', 6, "IDS_UNSUPPORTED_MESSAGE_TYPE"),
                 ('MessageType="Status"', 7, "IDS_NO_URL"),
                 ('URL=""', 7, "IDS_NO_URL")]
        for params, code, key in cases:
            with self.subTest(params):
                self.assert_refusal(self.post(jmf(stop_channel(params))), code, key)

    def test_stop_persistent_channel_removes_the_matching_rows(self):
        url = "http://127.0.0.1:9/stop"
        self.subscribe_for_removal(url, "Q_S1", "Stopper A", 'DeviceDetails="Brief"')
        self.subscribe_for_removal(url, "Q_S2", "Stopper B", 'DeviceDetails="Brief"')
        self.subscribe_for_removal(url, "Q_S3", "Stopper C", 'JobDetails="Full"')
        self.subscribe_for_removal("http://127.0.0.1:9/other", "Q_S4", "Stopper D", 'DeviceDetails="Brief"')

        def remaining():
            return sorted(r["REFID"] for r in rows("REFID LIKE 'Q_S%'"))

        steps = [
            # (parameters, SenderID of the JMF, REFIDs left)
            ('URL="http://127.0.0.1:9/nothing"', None, ["Q_S1", "Q_S2", "Q_S3", "Q_S4"]),
            ('URL="%s" DeviceID="%s"' % (url, DEVICE), None, ["Q_S1", "Q_S2", "Q_S3", "Q_S4"]),
            ('URL="%s" ChannelID="Q_S2"' % url, None, ["Q_S1", "Q_S3", "Q_S4"]),
            ('URL="%s" MessageType="Status"' % url, "Stopper C", ["Q_S1", "Q_S4"]),
            ('URL="%s" DeviceID="%s"' % (url, CONNECTOR), "Someone Else", ["Q_S1", "Q_S4"]),
            ('URL="%s" DeviceID="%s" JobID="-1"' % (url, CONNECTOR), None, ["Q_S4"]),
            ('URL="http://127.0.0.1:9/other"', None, []),
        ]
        for params, sender, left in steps:
            with self.subTest(params=params, sender=sender):
                response = self.post(jmf(stop_channel(params), sender=sender))
                self.assertEqual(response.get("ReturnCode"), "0")
                self.assertIsNone(response.find(Q + "Notification"))
                self.assertEqual(remaining(), left)

    def test_stop_persistent_channel_reports_rows_it_could_not_remove(self):
        url = "http://127.0.0.1:9/noremove"
        self.subscribe_for_removal(url, "Q_KEEP", "Keeper", 'DeviceDetails="Brief"')
        stop = jmf(stop_channel('URL="%s"' % url), sender="Keeper")
        self.assert_refusal(self.post(stop), 1)
        self.assertEqual(len(rows("REFID='Q_KEEP'")), 1)
        run_root_sql("DROP TRIGGER IF EXISTS e2e_subs_no_delete;")
        self.assertEqual(self.post(stop).get("ReturnCode"), "0")
        self.assertEqual(rows("REFID='Q_KEEP'"), [])


if __name__ == "__main__":
    e2e.HOST_PROGRAM, e2e.WORK_DIR = sys.argv[1], sys.argv[2]
    os.makedirs(e2e.WORK_DIR, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
