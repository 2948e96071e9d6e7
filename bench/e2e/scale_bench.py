"""The connector on a database a busy shop leaves behind, run by hand:

    python3 bench/e2e/scale_bench.py [--build BUILD] [--entries N] [--rounds R]

A few entries are made through jdfsvc and the job-server double: one
printed and returned, one imported and on the printer, one held, each with
a job subscription of its front end, and one device-wide subscription.
Their rows are then copied in the private database until it holds N
entries (7 in 10 finished and returned, 2 on the printer, 1 held), each
with its CONTENT row and its job's STATSSUBS row. Measured on the small
database first and on the big one after:

- the close check ("Controller/CloseCheckSeconds" 10): jdfsvc's CPU time
  and the database's statements per second over a quiet minute;
- QueueStatus at the connector's URL (without a QueueFilter element and
  with an empty one), at the device's URL, a Status query with
  JobDetails="Full" for one job, and KnownDevices: seconds and bytes of
  the answer; every answer is read and checked (QueueStatus lists every
  entry with the status its row stands for);
- the seconds from a SubmitQueueEntry POST to the double's Import, and
  from the double's ticket-finished event to the return package's arrival;
  the same while a front end asks QueueStatus every second;
- on the big database, jdfsvc stopped with SIGTERM and started again
  (twice): seconds until it listens, answers KnownMessages and QueueStatus,
  logs its login to the printer and until its statements per second fall
  back to the quiet pace (the login's check of every stored job ended); no
  entry, subscription or content row lost, nothing imported or returned
  again.

It starts its own private MariaDB and omniNames under BUILD/services/
(stopped at the end) and one group of the end-to-end harness in
BUILD/bench/e2e/work with "Log/Level" 2 and no JMF log files. Figures are
medians of R rounds; run it on a quiet machine."""
import argparse
import os
import statistics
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


class Load:
    """jdfsvc's CPU seconds and the database's statement count, read
    together."""

    def __init__(self, group):
        self.group = group

    def read(self):
        with open("/proc/%d/stat" % self.group.connector.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        statements = int(self.group.database.rows("SHOW GLOBAL STATUS LIKE 'Questions'")[0]["Value"])
        return time.monotonic(), cpu, statements

    def quiet_minute(self, seconds=60):
        """(jdfsvc CPU share, statements per second) over seconds of nothing
        asked; the reading's own statements are taken off."""
        start = self.read()
        time.sleep(seconds)
        end = self.read()
        elapsed = end[0] - start[0]
        return (end[1] - start[1]) / elapsed, (end[2] - start[2] - 2) / elapsed

    def timeline(self, started, until, step=0.5):
        """[(seconds since started, CPU share, statements per second)] per
        step until until() is true or 300 s passed."""
        points = []
        last = self.read()
        while not until() and time.monotonic() - started < 300:
            time.sleep(step)
            now = self.read()
            elapsed = now[0] - last[0]
            points.append((now[0] - started, (now[1] - last[1]) / elapsed, (now[2] - last[2] - 1) / elapsed))
            last = now
        return points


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
    database.run("\n".join(statements))


def counts(database):
    return {table: int(database.rows("SELECT COUNT(*) AS n FROM %s" % table)[0]["n"])
            for table in ("JDFTICKET", "CONTENT", "STATSSUBS")}


def restart(group, receiver):
    """Figures of one stop and start of jdfsvc in its folder."""
    connector = group.connector
    before = (counts(group.database), len(group.double.imports()), len(receiver.received("/return")))
    logins = connector.log_text().count(LOGIN_LINE)
    started = time.monotonic()
    connector.stop(timeout=300)
    stopped = time.monotonic() - started
    started = time.monotonic()
    connector.start(timeout=300)
    figures = {"stop": stopped, "listening": time.monotonic() - started}
    jmf(group, KNOWN_MESSAGES)
    figures["KnownMessages answered"] = time.monotonic() - started
    jmf(group, queue_status(True))
    figures["QueueStatus answered"] = time.monotonic() - started
    load = Load(group)
    logged_in = []

    def login_seen():
        if not logged_in and connector.log_text().count(LOGIN_LINE) > logins:
            logged_in.append(time.monotonic() - started)
        return False

    timeline = load.timeline(started, lambda: login_seen() or (
        logged_in and time.monotonic() - started > logged_in[0] + 40))
    figures["login logged"] = logged_in[0] if logged_in else None
    busy = [t for t, _, rate in timeline if rate > 50]
    figures["last second with >50 statements/s"] = busy[-1] if busy else None
    figures["statements from start"] = sum(rate * 0.5 for _, _, rate in timeline)
    figures["jdfsvc CPU s from start"] = sum(cpu * 0.5 for _, cpu, _ in timeline)
    print("  statements/s by half second from the start: %s" % " ".join("%.0f" % rate for _, _, rate in timeline))
    time.sleep(15)
    after = (counts(group.database), len(group.double.imports()), len(receiver.received("/return")))
    if after != before:
        raise RuntimeError("the restart changed the rows, imports or returns: %s -> %s" % (before, after))
    return figures


def report(label, small, big):
    print(label)
    for key in small:
        print("  %-32s small: %s\n  %-32s big:   %s" % (key, small[key], "", big[key]))


def measure(group, receiver, device, rounds, prefix):
    figures = {}
    load = Load(group)
    cpu, rate = load.quiet_minute()
    figures["quiet: jdfsvc CPU share"] = "%.4f" % cpu
    figures["quiet: statements/s"] = "%.1f" % rate
    for what, (took, size) in answers(group, device, rounds).items():
        figures[what] = "%.4f s %d B" % (took, size)
    runs = road(group, receiver, rounds, prefix)
    figures["POST to Import"] = "%.3f s" % statistics.median(r[0] for r in runs)
    figures["finished to return package"] = "%.3f s" % statistics.median(r[1] for r in runs)
    runs = stream(group, receiver, prefix + "-stream")
    figures["stream: POST to Import"] = spread(r[0] for r in runs)
    figures["stream: finished to return"] = spread(r[1] for r in runs)
    poller = Poller(group)
    runs = road(group, receiver, rounds, prefix + "-polled")
    polled = poller.stop()
    figures["polled: POST to Import"] = "%.3f s" % statistics.median(r[0] for r in runs)
    figures["polled: finished to return"] = "%.3f s" % statistics.median(r[1] for r in runs)
    figures["polled: QueueStatus answer"] = "%.4f s (max %.4f)" % (statistics.median(polled), max(polled))
    return figures


def run(entries, rounds):
    group = harness.Group("scale", settings=SETTINGS)
    group.start()
    receiver = group.recorder()
    try:
        made = templates(group, receiver)
        device = group.database.rows("SELECT DEVICEID FROM DEVICE")[0]["DEVICEID"]
        small = measure(group, receiver, device, rounds, "SMALL")
        copied = time.monotonic()
        copy_entries(group.database, made, entries)
        print("%s rows copied in %.1f s" % (counts(group.database), time.monotonic() - copied))
        restarts = [restart(group, receiver) for _ in range(2)]
        for number, figures in enumerate(restarts, 1):
            print("restart %d: %s" % (number, ", ".join(
                "%s %s" % (k, "-" if v is None else "%.1f" % v) for k, v in figures.items())))
        big = measure(group, receiver, device, rounds, "BIG")
        report("%d entries" % entries, small, big)
    except BaseException:
        group.failed = True
        raise
    finally:
        group.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(road_bench.ROOT, "build"))
    parser.add_argument("--entries", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    road_bench.with_private_services(arguments.build, "e2e-scale", lambda: run(arguments.entries, arguments.rounds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
