"""What a front end waits for while the printer holds many jobs, run by hand:

    python3 bench/e2e/many_jobs_bench.py [--build BUILD] [--sizes 10,300,1000] [--rounds R] [--examined]

The printer is the job-server double with its simulated printing off: each
job submitted is imported and stays there unfinished, one in ten of them
printing (a ticket-active event of its own). At each size N (that many
entries imported and not finished) it prints the median of R rounds of:

- the seconds from a printer event (ticket active) for one job to its
  JobPhase signal at its one subscriber;
- the seconds per event of 30 job percentages of printing jobs sent back
  to back and one of the probe's job after them (up to its signal; at
  N=10 the two jobs printing take turns);
- the seconds of a QueueStatus at the device's URL and at the
  connector's (their answers read; the jobs name no device, so the
  device's queue lists none of them);
- the seconds of a SubmitQueueEntry's answer, and from its POST to the
  double's Import (found by asking the double for its imports every 10 ms:
  the seconds of one such listing are printed too);
- the seconds of a HoldQueueEntry's answer and of an AbortQueueEntry's,
  each for one entry of the fill (on the printer: both are refused);
- the seconds from the ticket-finished event of one job (printed as
  print_job plays it) to its return package at the JMF return URL.

Each round's probe job is submitted, subscribed to, given its event and
printed; hold and abort take entries of the fill. With --examined the
rows the database read per round (in table scans and in index ranges) are
printed by step at each size: what grows with N reads more than it needs
(the close check, every 10 s, counts in the step it falls into).

It starts its own private MariaDB and omniNames under BUILD/services/
(stopped at the end) and one group of the end-to-end harness in
BUILD/bench/e2e/work with "Log/Level" 2 and no JMF log files. Receivers
are compiled loopback peers (receivers.py). Run it on a quiet machine."""
import argparse
import collections
import os
import statistics
import sys
import time

import road_bench
from receivers import ReceiverPool

harness = road_bench.harness
sys.path.insert(0, os.path.join(road_bench.ROOT, "tests", "e2e"))
import peers  # noqa: E402

PDF = road_bench.PDF
SETTINGS = dict(road_bench.QUIET, **{"Controller/CloseCheckSeconds": 10})
SENDER = "Many Jobs Front End"
PRINTING_SHARE = 10
SUBMITTERS = 8
CODES = collections.defaultdict(set)
LISTED = {}
BURST = 30


def timed_response(group, message, path="/", refusal=False):
    """(seconds, the one Response) of a one-message JMF from SENDER; a
    refusal counts when refusal is set."""
    started = time.monotonic()
    status, _, body = group.connector.post(harness.jmf_document(message, sender=SENDER), path=path)
    took = time.monotonic() - started
    responses = harness.parse_xml(body).findall(harness.jdf("Response"))
    if status != 200 or len(responses) != 1 or (responses[0].get("ReturnCode") != "0" and not refusal):
        raise RuntimeError("refused: %d %r" % (status, body[:400]))
    return took, responses[0]


class Printer:
    """The double's imports by job name, read again when a name is missing."""

    def __init__(self, group):
        self.group = group
        self.by_name = {}

    def refresh(self):
        for record in self.group.double.imports():
            name = dict(record.properties).get("JobName")
            self.by_name.setdefault(name, record)
        return len(self.by_name)

    def wait_for(self, job_id, timeout=300):
        name = harness.job_name(job_id)
        return harness.wait_until(lambda: self.by_name.get(name) if name in self.by_name or self.refresh() else None,
                                  timeout, "the import of %s" % job_id, self.group.connector, interval=0.01)


def fill(group, printer, fill_entries, printing, size):
    """Submits jobs until size are imported and unfinished; one in
    PRINTING_SHARE has a ticket-active event."""
    wanted = size - len(fill_entries)
    if wanted <= 0:
        return
    first = len(fill_entries)
    job_ids = ["FILL-%d" % n for n in range(first, first + wanted)]
    started = time.monotonic()
    entries = road_bench.submit_all(group.connector, job_ids, SUBMITTERS, sender=SENDER)
    harness.wait_until(lambda: printer.refresh() >= size, 600, "%d imports" % size, group.connector, interval=0.5)
    events = []
    for number, job_id in enumerate(job_ids, first):
        record = printer.wait_for(job_id)
        if number % PRINTING_SHARE == 0:
            events.append(("TicketStateChanged", dict(status=3, ticketId=record.id, jobId=record.id)))
            printing.append((record.id, job_id))
    if events:
        group.double.emit_all(events)
    fill_entries.extend(entries)
    print("  %d entries imported (%d more in %.1f s)" % (size, wanted, time.monotonic() - started), flush=True)


def one_round(group, printer, receiver, device, fill_entries, printing, rows, tag):
    """{what: seconds} of one round; rows (a RowsRead or None) takes the
    rows read by each step."""
    figures = {}
    mark = rows.take if rows else lambda what: None
    mark("before the round")
    job_id = "PROBE-%s" % tag
    posted = time.monotonic()
    response = group.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                                      sender=SENDER, return_jmf=receiver.url("/return"))
    figures["SubmitQueueEntry answer"] = time.monotonic() - posted
    if response.get("ReturnCode") != "0":
        raise RuntimeError("%s refused" % job_id)
    record = printer.wait_for(job_id)
    figures["POST to Import"] = time.monotonic() - posted
    listed = time.monotonic()
    printer.refresh()
    figures["(one listing of the imports)"] = time.monotonic() - listed
    mark("submission and import")

    road_bench.subscribe(group, job_id, SENDER, "Q-" + job_id, receiver.url("/job"))
    mark("subscription")
    count = len(receiver.received("/job"))
    sent = group.double.emit("TicketStateChanged", status=3, ticketId=record.id, jobId=record.id)
    figures["event to JobPhase signal"] = receiver.wait_for(count + 1, 60, "/job", group.connector)[count].received - sent
    mark("one event and its signal")

    # Percentages of printing jobs back to back, then an event of the probe:
    # its signal comes once those before it were handled.
    count = len(receiver.received("/job"))
    burst = [("PrintingJobPercentageChanged", dict(jobId=job, jobName=harness.job_name(name), percentComplete=
                                                   len(printing) % 90 + 5, totalPercentComplete=50, copyCurrent=1,
                                                   copyTarget=1)) for job, name in (printing[n % len(printing)] for n in range(BURST))]
    sent = group.double.emit_all(burst + [("PrintingJobPercentageChanged", dict(
        jobId=record.id, jobName=harness.job_name(job_id), percentComplete=40, totalPercentComplete=40, copyCurrent=1,
        copyTarget=1))])
    arrived = receiver.wait_for(count + 1, 60, "/job", group.connector)[count].received
    figures["per event, %d back to back" % BURST] = (arrived - sent[0]) / len(sent)
    mark("%d events and a signal" % (BURST + 1))

    for where, path in (("the device", "/" + device), ("the connector", "/")):
        figures["QueueStatus at " + where], answer = timed_response(group, QUEUE_STATUS, path)
        LISTED[where] = len(answer.find(harness.jdf("Queue")).findall(harness.jdf("QueueEntry")))
        mark("QueueStatus at " + where)
    # A hold of an entry the printer has is refused: the front end waits
    # for that answer all the same.
    for kind in ("HoldQueueEntry", "AbortQueueEntry"):
        figures[kind + " answer"], answer = timed_response(group, peers.queue_entry_command(kind, fill_entries.pop()),
                                                           refusal=True)
        CODES[kind].add(answer.get("ReturnCode"))
        mark(kind)

    count = len(receiver.received("/return"))
    finished = group.double.print_job(record.id, harness.job_name(job_id), copies=1)
    figures["finished to return package"] = receiver.wait_for(count + 1, 120, "/return",
                                                              group.connector)[count].received - finished
    mark("print and return")
    return figures


QUEUE_STATUS = '<Query ID="QS" Type="QueueStatus" xsi:type="QueryQueueStatus"><QueueFilter/></Query>'


class RowsRead:
    """Rows the database read in table scans and index ranges, by
    operation: take(what) adds those since the last take."""

    def __init__(self, group):
        self.group = group
        self.rows = collections.Counter()
        self.last = self.read()

    def read(self):
        values = {row["Variable_name"]: int(row["Value"]) for row in self.group.database.rows(
            "SHOW GLOBAL STATUS WHERE Variable_name IN ('Handler_read_rnd_next', 'Handler_read_next')")}
        return values["Handler_read_rnd_next"], values["Handler_read_next"]

    def take(self, what):
        now = self.read()
        self.rows[what + " (scan)"] += now[0] - self.last[0]
        self.rows[what + " (range)"] += now[1] - self.last[1]
        self.last = self.read()


def run(sizes, rounds, examined):
    group = harness.Group("many-jobs", settings=SETTINGS)
    pool = ReceiverPool(1)
    receiver = pool.receivers[0]
    table = collections.OrderedDict()
    group.start()
    try:
        printer = Printer(group)
        fill_entries = []
        printing = []
        device = None
        for size in sizes:
            fill(group, printer, fill_entries, printing, size + 2 * rounds)
            device = device or group.database.rows("SELECT DEVICEID FROM DEVICE")[0]["DEVICEID"]
            rows = RowsRead(group) if examined else None
            runs = [one_round(group, printer, receiver, device, fill_entries, printing, rows, "%d-%d" % (size, r))
                    for r in range(rounds)]
            if rows:
                print("  N %d: rows the database read per round: %s" % (size, ", ".join(
                    "%s %d" % (what, count // rounds) for what, count in rows.rows.items())), flush=True)
            table[size] = {what: statistics.median(run[what] for run in runs) for what in runs[0]}
            print("  N %d: QueueStatus listed %s" % (size, LISTED), flush=True)
    except BaseException:
        group.failed = True
        raise
    finally:
        group.stop()
        pool.stop()
    print("return codes: %s" % ", ".join("%s %s" % (kind, sorted(codes)) for kind, codes in CODES.items()))
    whats = list(next(iter(table.values())))
    print("%-32s %s" % ("median seconds, N entries:", " ".join("%10d" % size for size in table)))
    for what in whats:
        print("%-32s %s" % (what, " ".join("%10.4f" % table[size][what] for size in table)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(road_bench.ROOT, "build"))
    parser.add_argument("--sizes", default="10,300,1000")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--examined", action="store_true")
    arguments = parser.parse_args()
    sizes = sorted(int(size) for size in arguments.sizes.split(","))
    road_bench.with_private_services(arguments.build, "e2e-many",
                                     lambda: run(sizes, arguments.rounds, arguments.examined))
    return 0


if __name__ == "__main__":
    sys.exit(main())
