"""A long "Listener/SleepTimeBetweenReads" holds no stop: a connection
whose receiver is in its pause when SIGTERM comes ends with the stop, and
jdfsvc ends at once instead of after the pause.

Usage: receiver_pause_e2e.py BUILD_BIN WORK_BASE"""
import socket
import sys

import harness

GROUP = harness.Group("receiver_pause", settings={"Listener/SleepTimeBetweenReads": 3600})
setUpModule, tearDownModule = GROUP.start, GROUP.stop


class ReceiverPause(harness.ConnectorTestCase):
    group = GROUP

    def test_a_connection_in_its_pause_holds_no_stop(self):
        added = self.connector.log_text().count("Inside CClientReceiverPool::AddClient")
        peer = socket.create_connection(("127.0.0.1", self.connector.port), timeout=5)
        self.addCleanup(peer.close)
        peer.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.wait_until(lambda: self.connector.log_text().count("Inside CClientReceiverPool::AddClient") > added,
                        20, "the connection's receiver")
        self.assertEqual(self.connector.stop(timeout=30), 0)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
