"""Print servers and the printer's link through the whole connector: the
job server stopped or killed and started again, and a second printer an
operator configured with rows of its own while the link was lost. What the
front ends see of each device (Status, device signals) goes down with the
link and comes back with it. The job server comes and goes, so these cases
have a jdfsvc and a job-server double of their own.

Usage: servers_e2e.py BUILD_BIN WORK_BASE"""
import sys

import harness
import peers

GROUP = harness.Group("servers")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

READY = ("Idle", "OK", "|Ready")
DOWN = ("Down", "OffLine", "|Tolsa QZ server is offline or connectivity Broken")
# The operator's second printer: its print server's row and its device's,
# whose id sorts after the host's device, so the login names it first.
SECOND_SERVER_ID = 9001
SECOND_DEVICE = "zz-second-printer"


class JobServerAway(harness.ConnectorTestCase):
    group = GROUP

    def test_a_device_is_down_while_its_job_server_is_away_and_ready_once_it_is_back(self):
        device = self.host_device()
        subscriber = self.group.recorder()
        answer = self.connector.response(harness.jmf_document(harness.status_subscription(
            "Q-SERVERS-AWAY", subscriber.url("/away"), 'DeviceDetails="Brief"')))
        self.assertEqual(answer.get("Subscribed"), "true")
        self.wait_until(lambda: self.state(device) == READY, 20, "Status telling the device ready")

        for away in ("stop", "kill"):
            with self.subTest(away=away):
                before = len(subscriber.received("/away"))
                getattr(self.double, away)()
                self.wait_until(lambda: self.state(device) == DOWN, 20, "Status telling the device down")
                self.wait_until(lambda: DOWN in self.signalled(subscriber, before), 20, "a signal telling it down")
                self.double.start()
                self.wait_until(lambda: self.state(device) == READY, 20, "Status telling the device ready again")
                self.wait_until(lambda: self.signalled(subscriber, before)[-1:] == [READY], 20,
                                "a signal telling it ready again")

    def test_a_device_told_the_link_was_lost_hears_it_is_back_when_the_login_names_another_device(self):
        device = self.host_device()
        self.wait_until(lambda: self.state(device) == READY, 20, "Status telling the device ready")
        self.double.stop()
        self.wait_until(lambda: self.state(device) == DOWN, 20, "Status telling the device down")

        # An operator adds a second printer meanwhile; the login once the
        # job server is back names its device first.
        self.addCleanup(self.database.run, "DELETE FROM DEVICE WHERE DEVICEID = '%s'; "
                                           "DELETE FROM SERVER WHERE SERVERID = %d;"
                        % (SECOND_DEVICE, SECOND_SERVER_ID))
        self.database.run("INSERT INTO SERVER (SERVERID, COMPNAME, STYPE, LOGINSERNAME, LOGINPWD, SERIALNO, VERSION) "
                          "VALUES (%d, 'second-printer.local', 5, '', '', '0', '1.0'); "
                          "INSERT INTO DEVICE (DEVICEID, SERVERID, DEVINDEX, DEVICEOPMODE) VALUES ('%s', %d, 1, 1);"
                          % (SECOND_SERVER_ID, SECOND_DEVICE, SECOND_SERVER_ID))
        self.double.start()
        self.wait_until(lambda: self.state(SECOND_DEVICE) == READY, 20, "Status telling the second device ready")
        self.wait_until(lambda: self.state(device) == READY, 20, "Status telling the device told down ready again")

    def host_device(self):
        """The device of this host's own DEVICE row."""
        rows = self.wait_until(lambda: self.database.rows("SELECT DEVICEID FROM DEVICE"), 20, "the DEVICE row")
        return rows[0]["DEVICEID"]

    def state(self, device):
        return peers.device_state(self.connector, device)

    @staticmethod
    def signalled(subscriber, before):
        return peers.signalled_states(subscriber, "/away", before)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
