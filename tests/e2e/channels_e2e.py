"""Persistent channels a front end stops: a StopPersistentChannel removes
the subscription's row and gives up the signals still waiting to be posted
to it, so a subscriber that was away when the channel was stopped gets none
of them once it is back.

Usage: channels_e2e.py BUILD_BIN WORK_BASE"""
import sys

import harness
from harness import jdf

GROUP = harness.Group("channels")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

REFUSED = 503
# Device changes while the subscriber is away: each post that fails makes
# its lane pause longer (1 s, 2 s, 4 s, ...), so most of them still wait
# when the channel is stopped.
CHANGES = 6
# The states and details the printer reports itself, so that its own
# reports bring no further changes.
PRINTING = {"state": 3, "detail": "Printing"}
READY = {"state": 1, "detail": "Ready"}


def stop_persistent_channel(url, channel_id):
    return ('<Command ID="C_STOP" Type="StopPersistentChannel" xsi:type="CommandStopPersistentChannel">'
            '<StopPersChParams URL="%s" ChannelID="%s" MessageType="Status"/></Command>' % (url, channel_id))


class StoppedChannels(harness.ConnectorTestCase):
    group = GROUP

    def subscribe(self, query_id, url, sender):
        answer = self.connector.response(harness.jmf_document(
            harness.status_subscription(query_id, url, 'DeviceDetails="Brief"'), sender=sender))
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
        self.subscribe("Q-CHANNELS-WATCHING", watching.url("/watching"), "Watching Front End")
        self.subscribe("Q-CHANNELS-AWAY", away.url("/away"), "Away Front End")
        for number in range(CHANGES):
            self.change_device(number)
        watching.wait_for(CHANGES, 20, "/watching", self.connector)
        away.wait_for(1, 20, "/away", self.connector)

        answer = self.connector.response(harness.jmf_document(
            stop_persistent_channel(away.url("/away"), "Q-CHANNELS-AWAY"), sender="Away Front End"))
        self.assertEqual(answer.get("ReturnCode"), "0")
        self.assertIsNone(answer.find(jdf("Notification")))
        self.assertEqual(self.database.rows("SELECT ID FROM STATSSUBS WHERE REFID='Q-CHANNELS-AWAY'"), [])

        # Back, the front end opens a new channel to the same URL: whatever
        # was still queued for the stopped one would reach it first.
        before = away.answer_with(200)
        self.subscribe("Q-CHANNELS-AGAIN", away.url("/away"), "Away Front End")
        self.change_device(CHANGES)
        self.wait_until(lambda: any(self.channel(request) == "Q-CHANNELS-AGAIN" for request in away.received()),
                        90, "the new channel's signal")
        self.assertEqual({self.channel(request) for request in away.received()[before:]}, {"Q-CHANNELS-AGAIN"})

    @staticmethod
    def channel(request):
        """The refID of a posted Status signal."""
        return harness.parse_xml(request.body).find(jdf("Signal")).get("refID")


if __name__ == "__main__":
    sys.exit(harness.run_tests())
