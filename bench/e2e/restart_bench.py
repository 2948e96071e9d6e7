"""Nothing lost across restarts, measured on a long run, by hand:

    python3 bench/e2e/restart_bench.py [--build BUILD] [--jobs 5000] [--every 1000] [--submitters 8]

JOBS jobs go through jdfsvc and the job-server double's automatic
printing, each with a JMF return URL. After every EVERY submissions the
connector is stopped and started again in the same folder; the second of
these stops is a SIGKILL. From the second restart on, the printer's
connection is turned off halfway through the EVERY submissions, so that
the stop comes while about half of them wait for the printer or in their
processing; it comes once every job the printer took was printed and
returned, because the double, as a job server, drops the events meant for
a connector that is not there. The connection comes back after the
restart. At the end every job must have been imported once and returned
exactly once. It prints the time taken, the restarts, how many entries
each restart interrupted, and jdfsvc's resident memory once the first
EVERY jobs were all returned (the first run, before its restart) against
the same once all JOBS were returned (the last run), and their ratio.

It starts its own private MariaDB and omniNames under BUILD/services/
(stopped at the end) and runs one group of the end-to-end harness
(tests/e2e/harness.py) in BUILD/bench/e2e/work with "Log/Level" 2 and no
JMF log files. Run it on a quiet machine."""
import argparse
import collections
import os
import sys
import time

import road_bench

harness = road_bench.harness
PDF = road_bench.PDF
QUIET = dict(road_bench.QUIET, **{"Controller/CloseCheckSeconds": 1})
# What the connector prints when the printer's connection is lost.
LOST_LINE = "Connection to KQM has been temporary lost"


def resident_kib(connector):
    """VmRSS of the connector's jdfsvc, in KiB."""
    with open("/proc/%d/status" % connector.process.pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS for jdfsvc")


class Returns:
    """The return packages a receiver got, counted by the queue entry they
    name; each package is read once."""

    def __init__(self, receiver):
        self.receiver = receiver
        self.counts = collections.Counter()
        self.read = 0

    def by_entry(self):
        """{queue entry id: how many return packages named it}."""
        arrived = self.receiver.received("/return")
        for request in arrived[self.read:]:
            jmf_part = harness.parse_mime(request.body, request.headers["content-type"])[0]
            params = harness.parse_xml(jmf_part.get_payload(decode=True)).find(
                ".//" + harness.jdf("ReturnQueueEntryParams"))
            self.counts[params.get("QueueEntryID")] += 1
        self.read = len(arrived)
        return self.counts


def wait_returned(group, returns, entries, what):
    return harness.wait_until(lambda: set(entries) <= set(returns.by_entry()), 1800, what, group.connector,
                              interval=1.0)


def wait_printer_quiet(group, returns):
    """Until every job the printer took has been returned and nothing new
    came for a while: no printer event is under way."""
    seen = []

    def quiet():
        imported = len({dict(record.properties).get("JobName") for record in group.double.imports()})
        state = (imported, len(returns.by_entry()))
        settled = state[0] == state[1] and seen[-1:] == [state]
        seen.append(state)
        return settled

    harness.wait_until(quiet, 1800, "every imported job returned", group.connector, interval=3.0)
    return seen[-1][0]


def take_printer_away(group, returns):
    """Turns the printer's connection off once nothing is printing and waits
    until the connector noticed: the jobs submitted then wait for it."""
    wait_printer_quiet(group, returns)
    lost_before = group.connector.log_text().count(LOST_LINE)
    group.double.control("connected", "off")
    harness.wait_until(lambda: group.connector.log_text().count(LOST_LINE) > lost_before, 60,
                       "the connector to notice the printer's absence", group.connector)


def run(jobs, every, submitters):
    group = harness.Group("bench-restart", auto_print=True, pause_ms=20, settings=QUIET)
    group.start()
    try:
        receiver = group.recorder()
        returns = Returns(receiver)
        group.connector.register_recipient(receiver.url("/return"), "Q-BENCH-RESTART")
        entries = []
        started = time.monotonic()
        restarts = []
        first_kib = None

        def submit(job_ids):
            return road_bench.submit_all(group.connector, job_ids, submitters, return_jmf=receiver.url("/return"))

        for batch, first in enumerate(range(0, jobs, every)):
            job_ids = ["RESTART-%d" % n for n in range(first, min(jobs, first + every))]
            last = first + every >= jobs
            if batch == 0 or last:
                entries += submit(job_ids)
            else:
                entries += submit(job_ids[:len(job_ids) // 2])
                take_printer_away(group, returns)
                entries += submit(job_ids[len(job_ids) // 2:])
            if last:
                break
            if batch == 0:
                wait_returned(group, returns, entries, "the first %d returns" % len(entries))
                first_kib = resident_kib(group.connector)
            waiting = len(entries) - wait_printer_quiet(group, returns)
            if batch == 1:
                group.connector.kill()
                restarts.append("SIGKILL (%d waiting)" % waiting)
            else:
                code = group.connector.stop(timeout=120)
                restarts.append("SIGTERM %d (%d waiting)" % (code, waiting))
            group.connector.start()
            group.double.control("connected", "on")
        wait_returned(group, returns, entries, "all %d returns" % len(entries))
        took = time.monotonic() - started
        time.sleep(3 * QUIET["Controller/CloseCheckSeconds"])
        last_kib = resident_kib(group.connector)

        returned = returns.by_entry()
        twice = sorted(entry for entry, count in returned.items() if count != 1)
        missing = sorted(set(entries) - set(returned))
        imports = collections.Counter(dict(record.properties).get("JobName") for record in group.double.imports())
        imported_twice = sorted(name for name, count in imports.items() if count != 1)
        print("%d jobs, %d entries, restarts after every %d: %s; %.0f s in all" % (
            jobs, len(set(entries)), every, ", ".join(restarts), took))
        print("returned exactly once: %d; more than once: %d %s; never: %d %s" % (
            sum(1 for count in returned.values() if count == 1), len(twice), twice[:5], len(missing), missing[:5]))
        print("imported more than once: %d %s" % (len(imported_twice), imported_twice[:5]))
        print("jdfsvc resident memory: %d KiB after the first %d jobs, %d KiB at the end; ratio %.2f" % (
            first_kib, every, last_kib, last_kib / first_kib))
        return 0 if not twice and not missing and not imported_twice else 1
    finally:
        group.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(road_bench.ROOT, "build"))
    parser.add_argument("--jobs", type=int, default=5000)
    parser.add_argument("--every", type=int, default=1000, help="submissions between two restarts")
    parser.add_argument("--submitters", type=int, default=8)
    arguments = parser.parse_args()
    return road_bench.with_private_services(arguments.build, "restart-bench",
                                            lambda: run(arguments.jobs, arguments.every, arguments.submitters))


if __name__ == "__main__":
    sys.exit(main())
