"""Persistent channels as front ends use them: a subscriber that is away
while signals come stops one of its channels and comes back, and gets none
of the signals held back for the stopped channel, only those of the
channels it still has. One jdfsvc and one job-server double serve every
case.

Usage: channels_e2e.py BUILD_BIN WORK_BASE"""
import sys

import harness
import peers
from harness import jdf

GROUP = harness.Group("channels")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\r\n" + bytes(range(256)) + b"\n%%EOF\n"
REFUSED = 503
# Device changes while the subscriber is away: each post that fails makes
# its lane pause longer (1 s, 2 s, 4 s, ...), so most of them still wait
# when the channel is stopped.
CHANGES = 6
# The states and details the printer reports itself, so that its own
# reports bring no further changes.
PRINTING = {"state": 3, "detail": "Printing"}
READY = {"state": 1, "detail": "Ready"}
DEVICE = 'DeviceDetails="Brief"'


def stop_params(attributes):
    return ('<Command ID="C_STOP" Type="StopPersistentChannel" xsi:type="CommandStopPersistentChannel">'
            '<StopPersChParams %s/></Command>' % attributes)


def stop_channel(channel_id, url):
    return stop_params('ChannelID="%s" URL="%s" MessageType="Status"' % (channel_id, url))


class StoppedChannels(harness.ConnectorTestCase):
    group = GROUP

    def subscribe(self, query_id, url, params, sender="E2E Front End"):
        """Subscribes url to the signals StatusQuParams params select."""
        answer = self.connector.response(harness.jmf_document(
            harness.status_subscription(query_id, url, params), sender=sender))
        self.assertEqual((answer.get("ReturnCode"), answer.get("Subscribed")), ("0", "true"))

    def change_device(self, number):
        self.double.emit("PrinterStateChanged", **(PRINTING if number % 2 == 0 else READY))

    def test_a_channel_stopped_while_its_subscriber_is_away_sends_it_nothing_once_back(self):
        # The printer's first report of its capabilities is a change too.
        self.wait_until(lambda: [row for row in self.database.rows("SELECT DEVCAPS FROM DEVICE") if row["DEVCAPS"]],
                        20, "a DEVICE row with capabilities")
        watching = self.group.recorder()
        away = self.group.recorder(REFUSED)
        # Subscribed last, the away channel's signal of each change is handed
        # over before the watching one's.
        self.subscribe("Q-CHANNELS-WATCHING", watching.url("/watching"), DEVICE, "Watching Front End")
        self.subscribe("Q-CHANNELS-AWAY", away.url("/away"), DEVICE, "Away Front End")
        for number in range(CHANGES):
            self.change_device(number)
        watching.wait_for(CHANGES, 20, "/watching", self.connector)
        away.wait_for(1, 20, "/away", self.connector)

        answer = self.connector.response(harness.jmf_document(
            stop_channel("Q-CHANNELS-AWAY", away.url("/away")), sender="Away Front End"))
        self.assertEqual(answer.get("ReturnCode"), "0")
        self.assertIsNone(answer.find(jdf("Notification")))
        self.assertEqual(self.database.rows("SELECT ID FROM STATSSUBS WHERE REFID='Q-CHANNELS-AWAY'"), [])

        # Back, the front end opens a new channel to the same URL: whatever
        # was still queued for the stopped one would reach it first.
        before = away.answer_with(200)
        self.subscribe("Q-CHANNELS-AGAIN", away.url("/away"), DEVICE, "Away Front End")
        self.change_device(CHANGES)
        self.wait_until(lambda: any(self.channel(request) == "Q-CHANNELS-AGAIN" for request in away.received()),
                        90, "the new channel's signal")
        self.assertEqual({self.channel(request) for request in away.received()[before:]}, {"Q-CHANNELS-AGAIN"})

    def submit(self, job_id, sender="E2E Front End"):
        response = self.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                                         sender=sender)
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)

    @staticmethod
    def jobs_signalled(requests):
        """The JobID of each request's signal."""
        return [harness.parse_xml(r.body).find(jdf("Signal")).find(".//" + jdf("JobPhase")).get("JobID")
                for r in requests]

    def test_a_stopped_channel_gets_none_of_the_signals_held_while_its_subscriber_was_away(self):
        subscriber = self.group.recorder(status=500)
        url = subscriber.url("/signals")
        stopped_entry, kept_entry = self.submit("CH-STOPPED"), self.submit("CH-KEPT")
        stopped_job, kept_job = self.imported("CH-STOPPED").id, self.imported("CH-KEPT").id
        self.subscribe("Q-CH-STOPPED", url, 'JobID="CH-STOPPED"')
        self.subscribe("Q-CH-KEPT", url, 'JobID="CH-KEPT"')

        # Ticket active, five images, ticket finished: seven signals, the
        # first refused, the rest held back while the subscriber is away.
        self.double.print_job(stopped_job, harness.job_name("CH-STOPPED"), copies=5)
        self.ticket_reaches(stopped_entry, STATE=7)
        subscriber.wait_for(1, 10, "/signals", self.connector)
        stop = self.connector.response(harness.jmf_document(stop_channel("Q-CH-STOPPED", url)))
        self.assertEqual(stop.get("ReturnCode"), "0")
        self.assertEqual(self.database.rows("SELECT ID FROM STATSSUBS WHERE REFID='Q-CH-STOPPED'"), [])
        stopped_at = len(subscriber.received("/signals"))

        # Back: the kept channel's signals come behind the held ones.
        subscriber.answer_with(200)
        self.double.print_job(kept_job, harness.job_name("CH-KEPT"), copies=1)
        self.ticket_reaches(kept_entry, STATE=7)
        self.wait_until(lambda: self.jobs_signalled(subscriber.received("/signals")).count("CH-KEPT") == 3, 20,
                        "the kept channel's three signals")
        after_stop = self.jobs_signalled(subscriber.received("/signals")[stopped_at:])
        # At most a post under way as the channel stopped.
        self.assertLessEqual(after_stop.count("CH-STOPPED"), 1, after_stop)
        self.wait_until(lambda: self.database.rows("SELECT LASTSIGSENDSTATUS FROM STATSSUBS WHERE REFID='Q-CH-KEPT'")
                        == [{"LASTSIGSENDSTATUS": "1"}], 10, "the kept channel marked as delivered")

    def test_signals_held_for_stopped_channels_stay_unsent_behind_those_of_a_kept_one(self):
        subscriber = self.group.recorder(status=REFUSED)
        url = subscriber.url("/mixed")
        gone, kept, gone_too, later = "CH-MIX-GONE", "CH-MIX-KEPT", "CH-MIX-GONE-TOO", "CH-MIX-LATER"
        entries = {job: self.submit(job) for job in (gone, kept, gone_too, later)}
        for job in entries:
            self.subscribe("Q-" + job, url, 'JobID="%s"' % job)

        # While the subscriber is away its lane holds the signals of three
        # channels in turn, the kept one's between the others. Each try
        # after a pause takes one from the front: the first job's seven
        # signals outlast the tries of the case.
        for job, copies in ((gone, 5), (kept, 2), (gone_too, 2)):
            self.double.print_job(self.imported(job).id, harness.job_name(job), copies=copies)
            self.ticket_reaches(entries[job], STATE=7)
        subscriber.wait_for(1, 10, "/mixed", self.connector)
        for stop in (stop_channel("Q-" + gone, url),
                     stop_params('URL="%s" MessageType="Status" JobID="%s"' % (url, gone_too))):
            answer = self.connector.response(harness.jmf_document(stop))
            self.assertEqual(answer.get("ReturnCode"), "0")
        self.assertEqual(self.database.rows("SELECT REFID FROM STATSSUBS WHERE URL='%s' ORDER BY REFID" % url),
                         [{"REFID": "Q-" + kept}, {"REFID": "Q-" + later}])
        stopped_at = len(subscriber.received("/mixed"))

        # Back: once the kept channel's held signals were posted, the
        # stopped ones behind them are still not.
        subscriber.answer_with(200)
        self.double.print_job(self.imported(later).id, harness.job_name(later), copies=1)
        self.ticket_reaches(entries[later], STATE=7)
        self.wait_until(lambda: (later, "Completed") in self.phases(subscriber.received("/mixed")), 60,
                        "the later job's Completed signal")
        after_stop = [job for job, _ in self.phases(subscriber.received("/mixed")[stopped_at:])]
        self.assertIn(kept, after_stop, "the kept channel's held signals")
        # At most a post under way as the channels stopped.
        self.assertLessEqual(after_stop.count(gone) + after_stop.count(gone_too), 1, after_stop)
        self.assertEqual(self.database.rows("SELECT LASTSIGSENDSTATUS FROM STATSSUBS WHERE REFID='Q-%s'" % later),
                         [{"LASTSIGSENDSTATUS": "1"}])

    @staticmethod
    def phases(requests):
        """(JobID, Status) of each request's JobPhase."""
        phases = [harness.parse_xml(r.body).find(".//" + jdf("JobPhase")) for r in requests]
        return [(phase.get("JobID"), phase.get("Status")) for phase in phases]

    def test_a_channel_to_a_url_with_user_information_and_a_query_gets_its_signals(self):
        # As a controller writes it: a repeat time and step, an observation
        # target and a channel mode, which change nothing here.
        subscriber = self.group.recorder()
        path = "/jmf/signals?channel=7"
        url = "http://fe:s3cret@127.0.0.1:%d%s" % (subscriber.server.server_address[1], path)
        entry = self.submit("CH-USER-INFO")
        query = ('<Query ID="Q-CH-USER-INFO" Type="Status" xsi:type="QueryStatus">'
                 '<Subscription URL="%s" RepeatTime="30.9" RepeatStep="10" ChannelMode="Reliable">'
                 '<ObservationTarget ObservationPath="*"/></Subscription>'
                 '<StatusQuParams JobID="CH-USER-INFO" JobDetails="Brief" DeviceDetails="Brief"/></Query>' % url)
        answer = self.connector.response(harness.jmf_document(query))
        self.assertEqual((answer.get("ReturnCode"), answer.get("Subscribed")), ("0", "true"))
        self.assertEqual(self.database.rows("SELECT REPEATTIME, REPEATSTEP FROM STATSSUBS WHERE REFID='Q-CH-USER-INFO'"),
                         [{"REPEATTIME": "30", "REPEATSTEP": "10"}])

        self.double.print_job(self.imported("CH-USER-INFO").id, harness.job_name("CH-USER-INFO"), copies=1)
        self.ticket_reaches(entry, STATE=7)
        self.wait_until(lambda: ("CH-USER-INFO", "Completed") in self.phases(subscriber.received(path)), 20,
                        "the Completed signal at the URL's path and query")
        # Ticket active, the image, ticket finished: no repeated signal.
        self.assertEqual(len(subscriber.received()), 3)
        self.assertEqual({request.headers["host"] for request in subscriber.received()},
                         {"127.0.0.1:%d" % subscriber.server.server_address[1]})
        self.wait_until(lambda: self.database.rows("SELECT LASTSIGSENDSTATUS FROM STATSSUBS "
                                                   "WHERE REFID='Q-CH-USER-INFO'") == [{"LASTSIGSENDSTATUS": "1"}],
                        10, "the channel marked as delivered")
        self.assertNotIn("s3cret", self.connector.log_text())

        answer = self.connector.response(harness.jmf_document(stop_params('URL="%s"' % url)))
        self.assertEqual(answer.get("ReturnCode"), "0")
        self.assertEqual(self.database.rows("SELECT ID FROM STATSSUBS WHERE REFID='Q-CH-USER-INFO'"), [])

    def test_an_all_jobs_channel_gets_its_own_front_ends_jobs_only(self):
        subscriber = self.group.recorder()
        url = subscriber.url("/all-jobs")
        self.subscribe("Q-CH-ALL-NAMED", url, 'JobDetails="Brief"', "Named Front End")
        # A front end that sends no SenderID has a channel of its own.
        self.subscribe("Q-CH-ALL-ANONYMOUS", url, 'JobDetails="Brief"', None)
        anonymous_entry = self.submit("CH-ALL-ANONYMOUS", sender=None)
        self.double.print_job(self.imported("CH-ALL-ANONYMOUS").id, harness.job_name("CH-ALL-ANONYMOUS"), copies=1)
        self.ticket_reaches(anonymous_entry, STATE=7)
        named_entry = self.submit("CH-ALL-NAMED", sender="Named Front End")
        self.double.print_job(self.imported("CH-ALL-NAMED").id, harness.job_name("CH-ALL-NAMED"), copies=1)
        self.ticket_reaches(named_entry, STATE=7)

        # One lane posts both channels' signals in the order they were made:
        # the named job's last one comes after every one of the other job.
        def signalled():
            phases = [(self.channel(request), harness.parse_xml(request.body).find(".//" + jdf("JobPhase")))
                      for request in subscriber.received("/all-jobs")]
            return [(channel, phase.get("JobID"), phase.get("Status")) for channel, phase in phases]
        self.wait_until(lambda: {("Q-CH-ALL-ANONYMOUS", "CH-ALL-ANONYMOUS", "Completed"),
                                 ("Q-CH-ALL-NAMED", "CH-ALL-NAMED", "Completed")} <= set(signalled()), 20,
                        "both jobs' Completed signals")
        self.assertEqual({(channel, job) for channel, job, _ in signalled()},
                         {("Q-CH-ALL-NAMED", "CH-ALL-NAMED"), ("Q-CH-ALL-ANONYMOUS", "CH-ALL-ANONYMOUS")})

    def test_a_channel_follows_its_entry_resubmitted_as_another_job_part(self):
        subscriber = self.group.recorder()
        url = subscriber.url("/resubmitted")
        response = self.connector.submit(harness.printable_job("CH-RESUBMITTED", ["page.pdf"]), [("page.pdf", PDF)],
                                         hold=True)
        entry = harness.queue_entry_id(response)
        self.wait_until(lambda: "queue entry %s is held" % entry in self.connector.log_text(), 20, "the held entry")
        self.subscribe("Q-CH-RESUBMITTED", url, 'JobID="CH-RESUBMITTED"')
        body, content_type = harness.mime_package(
            harness.jmf_document(peers.resubmission_command(entry)),
            harness.printable_job("CH-RESUBMITTED", ["page.pdf"], job_part_id="P2"), [("page.pdf", PDF)])
        self.assertEqual(self.connector.response(body, content_type).get("ReturnCode"), "0")
        answer = self.connector.response(harness.jmf_document(peers.queue_entry_command("ResumeQueueEntry", entry)))
        self.assertEqual(answer.get("ReturnCode"), "0")
        self.double.print_job(self.imported("CH-RESUBMITTED").id, harness.job_name("CH-RESUBMITTED"), copies=1)
        self.ticket_reaches(entry, STATE=7)

        def phases():
            return [harness.parse_xml(request.body).find(".//" + jdf("JobPhase")) for request in subscriber.received()]
        self.wait_until(lambda: [p.get("Status") for p in phases()][-1:] == ["Completed"], 20,
                        "the resubmitted entry's Completed signal")
        self.assertEqual({(p.get("QueueEntryID"), p.get("JobPartID")) for p in phases()}, {(entry, "P2")})
        # Its removal takes the channel with it.
        answer = self.connector.response(harness.jmf_document(peers.queue_entry_command("RemoveQueueEntry", entry)))
        self.assertEqual(answer.get("ReturnCode"), "0")
        self.wait_until(lambda: not self.database.rows("SELECT QENTRYID FROM JDFTICKET WHERE QENTRYID='%s'" % entry), 20,
                        "the removed entry's row gone")
        self.assertEqual(self.database.rows("SELECT ID FROM STATSSUBS WHERE REFID='Q-CH-RESUBMITTED'"), [])

    @staticmethod
    def channel(request):
        """The refID of a posted Status signal."""
        return harness.parse_xml(request.body).find(jdf("Signal")).get("refID")


if __name__ == "__main__":
    sys.exit(harness.run_tests())
