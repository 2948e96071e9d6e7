"""The private database (scripts/mariadb.sh) and naming service
(scripts/omninames.sh) in folders more than 150 characters deep, past what
the path of a unix socket may hold: both start and answer, the database
through its socket and over TCP; a start after a server that was killed
takes the place of its socket; a stop leaves no socket folder behind.

Usage: deep_folder_services_e2e.py SOURCE_DIR WORK_DIR"""

import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE_DIR = None
WORK_DIR = None
# A unix socket's path holds at most 107 bytes.
SOCKET_PATH_LIMIT = 107


def script(name):
    return os.path.join(SOURCE_DIR, "scripts", name)


def ended(pid):
    """Whether the process is gone or a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(") ", 1)[1].startswith("Z")
    except OSError:
        return True


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=180, **options)


class DeepFolderServicesTest(unittest.TestCase):

    def setUp(self):
        os.makedirs(WORK_DIR, exist_ok=True)
        self.base = tempfile.mkdtemp(prefix="deep-services-", dir=WORK_DIR)
        deep = self.base
        while len(deep) < 150:
            deep = os.path.join(deep, "a-folder-of-a-long-checkout-path")
        self.database = os.path.join(deep, "mariadb")
        self.names = os.path.join(deep, "omninames")
        self.assertGreater(len(os.path.join(self.database, "socket")), SOCKET_PATH_LIMIT)

    def tearDown(self):
        subprocess.run(["bash", script("mariadb.sh"), "stop", self.database], capture_output=True)
        subprocess.run(["bash", script("omninames.sh"), "stop", self.names], capture_output=True)
        # Only the folder this test made.
        if os.path.dirname(self.base) == WORK_DIR and os.path.basename(self.base).startswith("deep-services-"):
            shutil.rmtree(self.base)

    def start_database(self):
        run(["bash", script("mariadb.sh"), "start", self.database], env=dict(os.environ, MARIADB_BUFFER_POOL="32M"))
        socket = os.readlink(os.path.join(self.database, "socket"))
        self.assertLessEqual(len(socket), SOCKET_PATH_LIMIT)
        self.assertTrue(stat.S_ISSOCK(os.stat(socket).st_mode), socket)
        return socket

    def ask_database(self, socket):
        through_socket = run(["mariadb", "--no-defaults", "--socket=" + socket, "-uroot", "jdfdb",
                              "--batch", "--skip-column-names", "-e", "SELECT COUNT(*) FROM MAXID"])
        self.assertRegex(through_socket.stdout, r"^\d+\n$")
        with open(os.path.join(self.database, "port")) as f:
            port = f.read().strip()
        over_tcp = run(["mariadb", "--no-defaults", "-h127.0.0.1", "-P" + port, "-uquzbe47", "-pquzbe47", "jdfdb",
                        "--batch", "--skip-column-names", "-e", "SELECT 1"])
        self.assertEqual(over_tcp.stdout, "1\n")

    def test_the_database_and_naming_service_start_and_stop_in_a_deep_folder(self):
        socket = self.start_database()
        self.ask_database(socket)

        run(["bash", script("omninames.sh"), "fresh", self.names])
        with open(os.path.join(self.names, "port")) as f:
            port = f.read().strip()
        run(["nameclt", "-ORBInitRef", "NameService=corbaname::127.0.0.1:" + port, "list"],
            env=dict(os.environ, OMNIORB_CONFIG=os.path.join(self.names, "omniORB.cfg")))

        run(["bash", script("mariadb.sh"), "stop", self.database])
        run(["bash", script("omninames.sh"), "stop", self.names])
        self.assertFalse(os.path.lexists(os.path.join(self.database, "socket")))
        self.assertFalse(os.path.lexists(os.path.dirname(socket)))

    def test_a_start_after_a_killed_server_takes_the_place_of_its_socket(self):
        socket = self.start_database()
        with open(os.path.join(self.database, "pid")) as f:
            pid = int(f.read())
        os.kill(pid, signal.SIGKILL)
        while not ended(pid):
            time.sleep(0.05)
        again = self.start_database()
        self.assertFalse(os.path.lexists(os.path.dirname(socket)), "the killed server's socket folder is left")
        self.ask_database(again)


if __name__ == "__main__":
    SOURCE_DIR, WORK_DIR = sys.argv[1], os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
