"""Operators editing "configuration.xml" while jobs run: edits that do not
read whole (cut half-way, cut inside a value, a setting given twice) are
refused with one log line each, the connector keeps the settings it had
and prints and returns the job on the printer meanwhile, no secret of the
file reaches the log, and the next good edit is taken. A configuration.xml
that is a symbolic link stays one through a start, and edits of the file
it names are taken.

What the connector holds is read from outside through the KnownDevices
answer, whose ZQL:MaxIntegrationVer is "Integration/VersionMax" as read
at that query. Each edit gets a modification time of its own, later than
any before, so that the flush tells it from the connector's own save.

Usage: config_edits_e2e.py BUILD_BIN WORK_BASE"""
import itertools
import os
import sys
import time

import harness
import peers

SECRET = "e2e-hush-31415"
GROUP = harness.Group("config_edits", settings={"Integration/VersionMax": "7.1",
                                                "Pni/ClientKeyPassPhrase": SECRET})
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n" + bytes(range(256)) + b"\n%%EOF\n"
REFUSED = "changed on disk but is not taken in"
# Each edit's modification time lies this many tens of seconds ahead.
EDITS = itertools.count(1)


def read_text(path):
    with open(path) as f:
        return f.read()


class ConfigurationEdits(harness.ConnectorTestCase):
    group = GROUP

    def setUp(self):
        self.file = os.path.join(self.connector.folder, "configuration.xml")
        self.good = harness.configuration_text(self.connector.settings)

    def edit(self, text, path=None):
        """Writes text in place, as an editor that rewrites the file does,
        with a modification time later than every earlier one."""
        path = path or self.file
        with open(path, "w") as f:
            f.write(text)
        stamp = max(time.time(), os.stat(path).st_mtime) + 10 * next(EDITS)
        os.utime(path, (stamp, stamp))

    def max_version(self):
        response = self.connector.response(harness.jmf_document(peers.known_devices_query("K1")))
        return response.get(harness.zql("MaxIntegrationVer"))

    def version_becomes(self, version):
        self.wait_until(lambda: self.max_version() == version, 20, "MaxIntegrationVer %s" % version)

    def refusals(self):
        return self.connector.log_text().count(REFUSED)

    def test_edits_that_do_not_read_whole_are_refused_while_a_job_prints_and_the_next_good_one_is_taken(self):
        receiver = self.group.recorder()
        response = self.connector.submit(harness.printable_job("EDITS-1", ["page.pdf"]), [("page.pdf", PDF)],
                                         return_jmf=receiver.url("/return"))
        queue_entry_id = harness.queue_entry_id(response)
        record = self.imported("EDITS-1")
        self.edit(self.good)
        self.version_becomes("7.1")

        version = self.good.index("7.1")
        twice = "<VersionMax type=\"string\">7.1</VersionMax>"
        bad_edits = {
            "cut half-way": self.good[:self.good.index("<Integration>") + 5],
            "cut inside a value": self.good[:version + 2],
            "cut inside the secret": self.good[:self.good.index(SECRET) + 6],
            "a setting twice": self.good.replace(twice, twice + twice.replace("7.1", "9.9")),
        }
        for name, text in bad_edits.items():
            with self.subTest(name):
                before = self.refusals()
                self.edit(text)
                self.wait_until(lambda: self.refusals() > before, 20, "the refusal of the edit %s" % name)
                self.assertEqual(self.max_version(), "7.1", "the settings read before stay")

        self.double.print_job(record.id, harness.job_name("EDITS-1"), copies=1)
        receiver.wait_for(1, 30, "/return", self.connector)
        self.ticket_reaches(queue_entry_id, STATE=7)

        self.edit(self.good.replace("7.1", "7.2"))
        self.version_becomes("7.2")
        log = self.connector.log_text()
        self.assertEqual(log.count(REFUSED), len(bad_edits), "each refused edit said once")
        self.assertNotIn(SECRET, log)
        self.assertFalse(os.path.exists(self.file + ".bad"), "a refused edit is not read, so no copy is kept")
        self.assertEqual(len(receiver.received("/return")), 1, "returned once")

    def test_a_linked_configuration_stays_linked_through_a_start_and_edits_of_its_file_are_taken(self):
        self.assertEqual(self.connector.stop(), 0)
        target = os.path.join(os.path.dirname(self.connector.folder), "linked-configuration.xml")
        os.rename(self.file, target)
        os.symlink(target, self.file)
        self.addCleanup(self.restore_file, target)
        # The harness writes its configuration through the link.
        self.connector.start()
        self.wait_until(lambda: "<SenderID" in read_text(target), 20, "the start's save of the agent id")
        self.assertTrue(os.path.islink(self.file), "the save replaced the linked file, not the link")

        self.edit(self.good.replace("7.1", "7.3"), target)
        self.version_becomes("7.3")

    def restore_file(self, target):
        """Puts the configuration back as a file of the connector's folder."""
        if os.path.islink(self.file):
            os.remove(self.file)
            os.rename(target, self.file)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
