"""The connector on a database a busy shop leaves behind, run by hand:

    python3 bench/e2e/scale_bench.py [--build BUILD] [--entries N] [--base B] [--rounds R]

A few entries are made through jdfsvc and the job-server double: one
printed and returned, one imported and on the printer, one held, each with
a job subscription of its front end, and one device-wide subscription.
Their rows are then copied in the private database until it holds B
entries (1,000), and later N (7 in 10 finished and returned, 2 on the
printer, 1 held), each with its CONTENT row and its job's STATSSUBS row.
At B entries and again at N, the same figures, printed side by side with
the ratio N to B:

- jdfsvc stopped with SIGTERM and started again (twice, medians): seconds
  to stop, until it listens, answers KnownMessages, logs its login to the
  printer and until its statements fall back to the quiet pace; the
  database's rows read, rows scanned, statements and CPU seconds from the
  start until it listens (the start's own reads, and the login's check of
  the stored jobs when the login came first, as it does with the printer
  there), from then until quiet and in all; no entry, subscription or content row
  lost, nothing imported or returned again;
- the close check with nothing asked ("Controller/CloseCheckSeconds" 10)
  over a quiet minute: jdfsvc's and the database's CPU share of a core,
  statements per second, rows read (of any table) and rows scanned (read in
  table order) per check;
- QueueStatus at the connector's URL (without a QueueFilter element and
  with an empty one), at the device's URL, a Status query with
  JobDetails="Full" for one job, and KnownDevices: seconds and bytes of
  the answer, jdfsvc's resident memory after them and its peak since the
  start; every answer is read and checked (QueueStatus lists every entry
  with the status its row stands for);
- the seconds from a SubmitQueueEntry POST to the double's Import, and
  from the double's ticket-finished event to the return package's arrival;
  the same for one job after another over 40 s (so that close checks fall
  among them) and while a front end asks QueueStatus every second.

It starts its own private MariaDB and omniNames under BUILD/services/
(stopped at the end) and one group of the end-to-end harness in
BUILD/bench/e2e/work with "Log/Level" 2 and no JMF log files. Run it on a
quiet machine and print the load beside the figures."""
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

import road_bench

harness = road_bench.harness
PDF = road_bench.PDF
SETTINGS = dict(road_bench.QUIET, **{"Controller/CloseCheckSeconds": 10})
# QueueEntry Status by STATE.
STATUS = {"1": "Running", "2": "Waiting", "3": "Held", "4": "Removed", "5": "Suspended", "6": "PendingReturn",
          "7": "Completed", "8": "Aborted"}
LOGIN_LINE = "Login to sever successful"
# Of ten copied entries: finished, on the printer, held.
SHARES = (("F", 7), ("W", 2), ("H", 1))


# Counters of the database server read with its CPU time.
COUNTERS = ("Questions", "Rows_read", "Handler_read_rnd_next")


class Load:
    """jdfsvc's CPU seconds, the database server's CPU seconds and its
    counters, read together; what the readings themselves cost the server
    is taken off their differences."""

    def __init__(self, group):
        self.group = group
        with open(os.path.join(os.environ["JOBSTORE_DB_DIR"], "pid")) as f:
            self.database_pid = int(f.read().strip())
        self.readings = 0
        self.own = {}
        first = self.read_database()
        second = self.read_database()
        self.own = {name: second[name] - first[name] for name in COUNTERS}

    @staticmethod
    def cpu_seconds(pid):
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def read_database(self):
        """{"time", "database" (CPU seconds), counter: value, "readings"}."""
        status = self.group.database.rows("SHOW GLOBAL STATUS WHERE Variable_name IN (%s)"
                                          % ", ".join("'%s'" % name for name in COUNTERS))
        self.readings += 1
        reading = {row["Variable_name"]: int(row["Value"]) for row in status}
        reading.update(time=time.monotonic(), database=self.cpu_seconds(self.database_pid), readings=self.readings)
        return reading

    def read(self):
        """read_database with jdfsvc's CPU seconds ("jdfsvc")."""
        reading = self.read_database()
        reading["jdfsvc"] = self.cpu_seconds(self.group.connector.process.pid)
        return reading

    def difference(self, start, end):
        """What changed between two readings, without the readings' own
        statements and rows."""
        changed = {key: end[key] - start[key] for key in start if key in end}
        for name, cost in self.own.items():
            changed[name] -= cost * changed["readings"]
        return changed

    def quiet_minute(self, seconds=60, check_seconds=10):
        """Figures of seconds with nothing asked: CPU shares, statements per
        second, rows read and scanned per close check."""
        start = self.read()
        time.sleep(seconds)
        changed = self.difference(start, self.read())
        checks = changed["time"] / check_seconds
        return {"quiet: jdfsvc CPU share": (changed["jdfsvc"] / changed["time"], ""),
                "quiet: database CPU share": (changed["database"] / changed["time"], ""),
                "quiet: statements/s": (changed["Questions"] / changed["time"], ""),
                "close check: rows read": (changed["Rows_read"] / checks, ""),
                "close check: rows scanned": (changed["Handler_read_rnd_next"] / checks, "")}

    def memory(self):
        """jdfsvc's resident and peak resident MB."""
        with open("/proc/%d/status" % self.group.connector.process.pid) as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
        return tuple(int(fields[name].split()[0]) / 1024 for name in ("VmRSS", "VmHWM"))


def jmf(group, message, path="/"):
    """(seconds, answer bytes, the one Response) of a one-message JMF."""
    started = time.monotonic()
    status, headers, body = group.connector.post(harness.jmf_document(message), path=path)
    took = time.monotonic() - started
    if status != 200:
        raise RuntimeError("answer %d to %s" % (status, message[:80]))
    responses = harness.parse_xml(body).findall(harness.jdf("Response"))
    if len(responses) != 1 or responses[0].get("ReturnCode") != "0":
        raise RuntimeError("refused: %r" % body[:400])
    return took, len(body), responses[0]


def queue_status(with_filter, query_id="QS"):
    return ('<Query ID="%s" Type="QueueStatus" xsi:type="QueryQueueStatus">%s</Query>'
            % (query_id, "<QueueFilter/>" if with_filter else ""))


def status_job_details(job_id):
    return ('<Query ID="QJ" Type="Status" xsi:type="QueryStatus"><StatusQuParams JobID="%s" JobDetails="Full"/>'
            '</Query>' % job_id)


KNOWN_DEVICES = ('<Query ID="QK" Type="KnownDevices" xsi:type="QueryKnownDevices">'
                 '<DeviceFilter DeviceDetails="Full"/></Query>')
KNOWN_MESSAGES = '<Query ID="QM" Type="KnownMessages" xsi:type="QueryKnownMessages"/>'


def check_queue(group, response, device):
    """The answer lists every stored entry (of the device, when given) once,
    with the status its row stands for (a row may change while the answer
    is made: a few may differ)."""
    queue = response.find(harness.jdf("Queue"))
    listed = [(e.get("QueueEntryID"), e.get("Status")) for e in queue.findall(harness.jdf("QueueEntry"))]
    stored = {row["QENTRYID"]: STATUS.get(row["STATE"]) for row in group.database.rows(
        "SELECT QENTRYID, STATE FROM JDFTICKET" + (" WHERE HOLDDEVID = '%s'" % harness.sql_text(device) if device else ""))}
    ids = [entry for entry, _ in listed]
    if len(ids) != len(set(ids)):
        raise RuntimeError("QueueStatus lists an entry twice")
    missing = set(stored) - set(ids)
    differing = [entry for entry, status in listed if stored.get(entry) != status]
    if len(missing) > 3 or len(differing) > 3 or queue.get("QueueSize") != str(len(ids)):
        raise RuntimeError("QueueStatus: %d listed, QueueSize %s, %d stored, %d missing, %d differing"
                           % (len(ids), queue.get("QueueSize"), len(stored), len(missing), len(differing)))
    return len(ids)


def answers(group, device, rounds):
    """{what: (median seconds, bytes)} of the queries, each answer checked."""
    queries = [("QueueStatus at /, no QueueFilter", queue_status(False), "/", ""),
               ("QueueStatus at /, QueueFilter", queue_status(True), "/", ""),
               ("QueueStatus at the device", queue_status(True), "/" + device, device),
               ("Status JobDetails=Full of one job", status_job_details("TF"), "/", None),
               ("KnownDevices", KNOWN_DEVICES, "/", None)]
    figures = {}
    for what, message, path, queue_of in queries:
        times = []
        for _ in range(rounds):
            took, size, response = jmf(group, message, path)
            if queue_of is not None:
                check_queue(group, response, queue_of)
            times.append(took)
        figures[what] = (statistics.median(times), size)
    return figures


def submit(group, job_id, **command):
    response = group.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)], **command)
    if response.get("ReturnCode") != "0":
        raise RuntimeError("%s refused" % job_id)
    return harness.queue_entry_id(response)


def road(group, receiver, rounds, prefix):
    """Per round (seconds from the POST to the Import, seconds from the
    ticket-finished event to the return package)."""
    results = []
    for number in range(rounds):
        job_id = "%s-%d" % (prefix, number)
        count = len(receiver.received("/return"))
        posted = time.monotonic()
        submit(group, job_id, return_jmf=receiver.url("/return"))
        record = harness.wait_until(lambda: group.double.import_of(harness.job_name(job_id)), 120, "the import",
                                    group.connector, interval=0.01)
        imported = time.monotonic() - posted
        finished = group.double.print_job(record.id, harness.job_name(job_id), copies=1)
        package = receiver.wait_for(count + 1, 120, "/return", group.connector)[count]
        results.append((imported, package.received - finished))
    return results


def stream(group, receiver, prefix, seconds=40):
    """One job after another for seconds (so that the close checks fall
    among them): (POST to Import, finished to return) of each."""
    runs = []
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        runs += road(group, receiver, 1, "%s-%d" % (prefix, len(runs)))
        time.sleep(0.1)
    return runs


def spread(values):
    ordered = sorted(values)
    return "median %.3f, 95%% %.3f, max %.3f s (%d)" % (statistics.median(ordered),
                                                       ordered[int(len(ordered) * 0.95)], ordered[-1], len(ordered))


class Poller:
    """A front end asking QueueStatus every second; its answer times."""

    def __init__(self, group):
        self.group = group
        self.times = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        while not self.stopping.wait(1.0):
            took, _, response = jmf(self.group, queue_status(True))
            check_queue(self.group, response, "")
            self.times.append(took)

    def stop(self):
        harness.wait_until(lambda: len(self.times) >= 5, 60, "five QueueStatus answers")
        self.stopping.set()
        self.thread.join()
        return self.times


def templates(group, receiver):
    """The entries copied: {kind: queue entry id}, with a job subscription
    each and one device-wide subscription."""
    connector = group.connector
    made = {}
    for kind in ("F", "W", "H"):
        job_id = "T" + kind
        made[kind] = submit(group, job_id, return_jmf=receiver.url("/return"), hold=kind == "H")
        connector.response(harness.jmf_document(harness.status_subscription("Q" + job_id, receiver.url("/job"),
                                                                            'JobID="%s"' % job_id)))
        if kind != "H":
            record = harness.wait_until(lambda: group.double.import_of(harness.job_name(job_id)), 60, "the import",
                                        connector)
        if kind == "F":
            group.double.print_job(record.id, harness.job_name(job_id), copies=1)
            receiver.wait_for(1, 60, "/return", connector)
    connector.response(harness.jmf_document(harness.status_subscription("QDEV", receiver.url("/device"))))
    stands = {"F": ("7", "0"), "W": ("1", "4"), "H": ("3", "1")}
    for kind, entry in made.items():
        harness.wait_until(lambda: (lambda row: row and (row["STATE"], row["JDFSENDSTATUS"]) == stands[kind])(
            group.database.ticket(entry, "STATE, JDFSENDSTATUS")), 60, "entry %s settled" % kind, connector)
    return made


def copy_entries(database, made, total):
    """Copies the template entries' rows until JDFTICKET holds total rows:
    new queue entry ids and job ids (also in the JDF and the subscription's
    query) after the ids in use, one CONTENT and one STATSSUBS row each."""
    top = {name: int(database.rows("SELECT MAX(%s) AS top FROM %s" % (key, name))[0]["top"])
           for name, key in (("JDFTICKET", "CAST(QENTRYID AS UNSIGNED)"), ("CONTENT", "CONTENTID"),
                             ("STATSSUBS", "ID"))}
    ticket_columns = [row["Field"] for row in database.rows("SHOW COLUMNS FROM JDFTICKET")]
    content_columns = [row["Field"] for row in database.rows("SHOW COLUMNS FROM CONTENT")]
    subscription_columns = [row["Field"] for row in database.rows("SHOW COLUMNS FROM STATSSUBS")]
    wanted = total - int(database.rows("SELECT COUNT(*) AS n FROM JDFTICKET")[0]["n"])
    start = 1
    statements = []
    for kind, share in SHARES:
        count = wanted * share // 10 if kind != SHARES[-1][0] else wanted - start + 1
        source = made[kind]
        job = "T" + kind
        sequence = "seq_%d_to_%d" % (start, start + count - 1)
        new_entry = "CAST(%d + seq AS CHAR)" % top["JDFTICKET"]
        new_job = "CONCAT('%s-', seq)" % job

        def select(columns, replaced):
            return ", ".join(replaced.get(column, "t.`%s`" % column) for column in columns)

        statements.append(
            "INSERT INTO JDFTICKET (%s) SELECT %s FROM JDFTICKET t JOIN %s WHERE t.QENTRYID = '%s';"
            % (", ".join("`%s`" % c for c in ticket_columns),
               select(ticket_columns, {"QENTRYID": new_entry, "JOBID": new_job,
                                       "JDF": "REPLACE(t.JDF, 'JobID=\"%s\"', CONCAT('JobID=\"', %s, '\"'))"
                                              % (job, new_job)}), sequence, source))
        statements.append(
            "INSERT INTO CONTENT (%s) SELECT %s FROM CONTENT t JOIN %s WHERE t.QENTRYID = '%s';"
            % (", ".join("`%s`" % c for c in content_columns),
               select(content_columns, {"CONTENTID": "%d + seq" % top["CONTENT"], "QENTRYID": new_entry}),
               sequence, source))
        statements.append(
            "INSERT INTO STATSSUBS (%s) SELECT %s FROM STATSSUBS t JOIN %s WHERE t.QENTRYID = '%s';"
            % (", ".join("`%s`" % c for c in subscription_columns),
               select(subscription_columns, {"ID": "%d + seq" % top["STATSSUBS"], "QENTRYID": new_entry,
                                             "JOBID": new_job, "REFID": "CONCAT('Q', %s)" % new_job,
                                             "STATSUBS": "REPLACE(t.STATSUBS, 'JobID=\"%s\"', CONCAT('JobID=\"', %s,"
                                                         " '\"'))" % (job, new_job)}), sequence, source))
        start += count
    statements.append("UPDATE MAXID SET JDFTICKET = %d, CONTENT = %d, STATSSUBS = %d;"
                      % (top["JDFTICKET"] + wanted, top["CONTENT"] + wanted, top["STATSSUBS"] + wanted))
    # Longer than the harness gives one statement: a year of rows.
    subprocess.run(database._client() + ["jdfdb"], input="\n".join(statements), text=True, check=True,
                   timeout=3600)


def counts(database):
    return {table: int(database.rows("SELECT COUNT(*) AS n FROM %s" % table)[0]["n"])
            for table in ("JDFTICKET", "CONTENT", "STATSSUBS")}


def restart(group, receiver):
    """Figures of one stop and start of jdfsvc in its folder."""
    connector = group.connector
    load = Load(group)
    before = (counts(group.database), len(group.double.imports()), len(receiver.received("/return")))
    logins = connector.log_text().count(LOGIN_LINE)
    started = time.monotonic()
    connector.stop(timeout=300)
    stopped = time.monotonic() - started
    down = load.read_database()
    started = time.monotonic()
    connector.start(timeout=300)
    figures = {"stop s": stopped, "until listening s": time.monotonic() - started}
    listening = load.read_database()
    jmf(group, KNOWN_MESSAGES)
    figures["KnownMessages answered s"] = time.monotonic() - started
    logged_in = []
    timeline = []

    def settled():
        if not logged_in and connector.log_text().count(LOGIN_LINE) > logins:
            logged_in.append(time.monotonic() - started)
        # Quiet: three half seconds in a row below 10 statements each.
        return logged_in and len(timeline) >= 3 and all(c["Questions"] < 10 for _, c in timeline[-3:])

    last = load.read()
    while not settled() and time.monotonic() - started < 300:
        time.sleep(0.5)
        now = load.read()
        timeline.append((now["time"] - started, load.difference(last, now)))
        last = now
    figures["login logged s"] = logged_in[0] if logged_in else None
    busy = [t for t, changed in timeline if changed["Questions"] >= 10]
    figures["quiet from s"] = busy[-1] if busy else (timeline[0][0] if timeline else 0.0)
    start_reads = load.difference(down, listening)
    walk = load.difference(listening, last)
    whole = load.difference(down, last)
    figures.update({
        "start: rows read": start_reads["Rows_read"],
        "start: rows scanned": start_reads["Handler_read_rnd_next"],
        "start: statements": start_reads["Questions"],
        "start: database CPU s": start_reads["database"],
        "listening to quiet: rows read": walk["Rows_read"],
        "listening to quiet: rows scanned": walk["Handler_read_rnd_next"],
        "listening to quiet: statements": walk["Questions"],
        "listening to quiet: database CPU s": walk["database"],
        "listening to quiet: jdfsvc CPU s": sum(changed["jdfsvc"] for _, changed in timeline),
        "start to quiet: rows read": whole["Rows_read"],
        "start to quiet: rows scanned": whole["Handler_read_rnd_next"],
        "start to quiet: statements": whole["Questions"],
        "start to quiet: database CPU s": whole["database"]})
    print("  statements by half second from the start: %s"
          % " ".join("%d" % changed["Questions"] for _, changed in timeline))
    time.sleep(15)
    after = (counts(group.database), len(group.double.imports()), len(receiver.received("/return")))
    if after != before:
        raise RuntimeError("the restart changed the rows, imports or returns: %s -> %s" % (before, after))
    return figures


def restarts(group, receiver, times=2):
    """The medians of figures of times restarts."""
    runs = [restart(group, receiver) for _ in range(times)]
    for number, figures in enumerate(runs, 1):
        print("restart %d: %s" % (number, ", ".join(
            "%s %s" % (k, "-" if v is None else "%.2f" % v) for k, v in figures.items())))
    return {key: (statistics.median(run[key] for run in runs) if all(run[key] is not None for run in runs)
                  else None, "") for key in runs[0]}


def measure(group, receiver, device, rounds, prefix):
    """{figure: (value, note)}."""
    load = Load(group)
    figures = load.quiet_minute()
    for what, (took, size) in answers(group, device, rounds).items():
        figures[what + " s"] = (took, "%d B" % size)
    resident, peak = load.memory()
    figures["jdfsvc resident MB after the answers"] = (resident, "")
    figures["jdfsvc peak resident MB since the start"] = (peak, "")
    runs = road(group, receiver, rounds, prefix)
    figures["POST to Import s"] = (statistics.median(r[0] for r in runs), "")
    figures["finished to return package s"] = (statistics.median(r[1] for r in runs), "")
    runs = stream(group, receiver, prefix + "-stream")
    figures["stream: POST to Import s"] = (statistics.median(r[0] for r in runs), spread(r[0] for r in runs))
    figures["stream: finished to return s"] = (statistics.median(r[1] for r in runs), spread(r[1] for r in runs))
    poller = Poller(group)
    runs = road(group, receiver, rounds, prefix + "-polled")
    polled = poller.stop()
    figures["polled: POST to Import s"] = (statistics.median(r[0] for r in runs), "")
    figures["polled: finished to return s"] = (statistics.median(r[1] for r in runs), "")
    figures["polled: QueueStatus answer s"] = (statistics.median(polled), "max %.4f" % max(polled))
    return figures


def report(base, entries, small, big):
    print("%-44s %14s %14s %8s" % ("figure", "at %d" % base, "at %d" % entries, "ratio"))
    for key, (value, note) in small.items():
        other, other_note = big[key]
        ratio = "%.2f" % (other / value) if value and other is not None else "-"
        print("%-44s %14s %14s %8s   %s" % (key, figure(value), figure(other), ratio,
                                         " | ".join(n for n in (note, other_note) if n)))


def figure(value):
    if value is None:
        return "-"
    return "%.4f" % value if abs(value) < 10 else "%.0f" % value


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run(base, entries, rounds):
    group = harness.Group("scale", settings=SETTINGS)
    group.start()
    receiver = group.recorder()
    try:
        made = templates(group, receiver)
        device = group.database.rows("SELECT DEVICEID FROM DEVICE")[0]["DEVICEID"]
        sizes = {}
        for size, prefix in ((base, "BASE"), (entries, "BIG")):
            copied = time.monotonic()
            copy_entries(group.database, made, size)
            print("%s rows copied in %.1f s (load %s)" % (counts(group.database), time.monotonic() - copied,
                                                           load_average()))
            figures = restarts(group, receiver)
            figures.update(measure(group, receiver, device, rounds, prefix))
            sizes[size] = figures
            print("measured at %d entries (load %s)" % (size, load_average()))
        report(base, entries, sizes[base], sizes[entries])
    except BaseException:
        group.failed = True
        raise
    finally:
        # The private database goes with the services: its rows are not
        # put back one by one.
        group.snapshot = None
        group.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(road_bench.ROOT, "build"))
    parser.add_argument("--entries", type=int, default=10000)
    parser.add_argument("--base", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    road_bench.with_private_services(arguments.build, "e2e-scale",
                                     lambda: run(arguments.base, arguments.entries, arguments.rounds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
