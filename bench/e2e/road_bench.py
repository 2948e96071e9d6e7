"""The whole connector's speed on a job's road, run by hand:

    python3 bench/e2e/road_bench.py [--build BUILD] [--jobs N] [--rounds R] [--latency-only]

1. Jobs per minute from the SubmitQueueEntry POST to the double's Import,
   with 1 and 8 submitters at once and the simulated printer off, against
   the same submissions to a connector with no print server connected
   (what the submission alone costs).
2. The time from the double's "finished printing" event (ticket finished)
   to the return package arriving at the JMF return URL, against one POST
   of the same package to the same receiver; the close check runs at its
   default pace, so the return owes it nothing.
3. The time from a printer event at the double (ticket active) to its
   JobPhase signal at a healthy subscriber, against one POST of that
   signal to a subscriber: with 1 and with 50 subscriptions to one job of
   one front end (the median subscriber and the last); and for 50 front
   ends with a job and a subscription each, whose 50 events go back to
   back from one qvdoublectl. Then the CPU time the receivers used per
   signal in the rounds of 50.

Every peer receiving a package or a signal is a compiled receiver
(receivers.py) with a thread of its own, which costs next to nothing per
request, so that requests arriving together neither queue for this
interpreter nor wait for the receivers' CPU.

It starts its own private MariaDB and omniNames under BUILD/services/
(stopped at the end), and jdfsvc groups through the end-to-end harness
(tests/e2e/harness.py) in BUILD/bench/e2e/work, with "Log/Level" 2 and no
JMF log files, as in production. Each figure is the median of R rounds;
run it on a quiet machine."""
import argparse
import http.client
import os
import random
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402
from receivers import ReceiverPool  # noqa: E402

PDF = b"%PDF-1.4\n" + b"0123456789abcdef" * 4096 + b"\n%%EOF\n"
QUIET = {"Log/Level": 2, "Log/JMF": 0}
SUBSCRIBERS = 50
FANOUT_SENDER = "Bench Fan-out"


def service(script, action, folder):
    subprocess.run(["bash", os.path.join(ROOT, "scripts", script), action, folder], check=True,
                   capture_output=True, text=True, timeout=120)


def submit_all(connector, job_ids, submitters, **command):
    """Posts one package per job id from that many threads at once (the
    command's options as `Connector.submit` takes them); the queue entry
    ids of the answers."""
    errors = []
    entries = []
    shares = [job_ids[i::submitters] for i in range(submitters)]

    def run(share):
        for job_id in share:
            try:
                response = connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                                            **command)
                if response.get("ReturnCode") != "0":
                    errors.append("%s refused" % job_id)
                else:
                    entries.append(harness.queue_entry_id(response))
            except Exception as error:  # noqa: BLE001 - reported below
                errors.append("%s: %s" % (job_id, error))

    threads = [threading.Thread(target=run, args=(share,)) for share in shares]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if errors:
        raise RuntimeError("; ".join(errors[:5]))
    return entries


def jobs_per_minute(group, submitters, jobs, prefix, until_imported):
    """Jobs per minute of one round: from the first POST to the last
    answer, or to the last Import when until_imported."""
    before = len(group.double.imports()) if until_imported else 0
    job_ids = ["%s-%d" % (prefix, n) for n in range(jobs)]
    started = time.monotonic()
    submit_all(group.connector, job_ids, submitters)
    if until_imported:
        harness.wait_until(lambda: len(group.double.imports()) >= before + jobs, 300,
                           "%d imports" % jobs, group.connector, interval=0.01)
    return jobs * 60.0 / (time.monotonic() - started)


def imported_job(group, job_id, **command):
    """Submits a printable job and waits for its Import; the import record."""
    group.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)], **command)
    return harness.wait_until(lambda: group.double.import_of(harness.job_name(job_id)), 30, "the import",
                              group.connector)


def return_latencies(group, receiver, rounds):
    """(seconds from the ticket-finished event to the package's arrival,
    seconds of one POST of the same package to the same receiver) per round."""
    results = []
    for number in range(rounds):
        job_id = "BENCH-RETURN-%d" % number
        record = imported_job(group, job_id, return_jmf=receiver.url("/return"))
        count = len(receiver.received("/return"))
        # A random pause: a round never keeps step with the close checks.
        time.sleep(random.uniform(0, 0.5))
        # Its last event, ticket finished, is sent last.
        finished = group.double.print_job(record.id, harness.job_name(job_id), copies=1)
        package = receiver.wait_for(count + 1, 60, "/return", group.connector)[count]
        results.append((package.received - finished, direct_post(receiver, package)))
    return results


def signal_fanout_latencies(group, pool, receivers, rounds):
    """Per round: (seconds from a job's ticket-active event to its JobPhase
    signal's arrival at each receiver, seconds of one POST of that signal to
    a receiver, the CPU seconds the pool's processes used per signal from
    the event to the last arrival). One front end holds one subscription to
    the job per receiver, each with a query id of its own. The connector stores one
    subscription per sender and job (a second Status query is answered
    without storing it), so the first is made by a Status query and the
    others are copies of its row written into the private database."""
    results = []
    for number in range(rounds):
        job_id = "BENCH-FANOUT-%d-%d" % (len(receivers), number)
        record = imported_job(group, job_id, sender=FANOUT_SENDER)
        query_ids = ["Q-%s-%d" % (job_id, index) for index in range(len(receivers))]
        subscribe(group, job_id, FANOUT_SENDER, query_ids[0], receivers[0].url("/job"))
        copy_subscription(group.database, query_ids[0], receivers[0].url("/job"),
                          [(query_id, receiver.url("/job")) for query_id, receiver in zip(query_ids, receivers)][1:])
        counts = [len(receiver.received("/job")) for receiver in receivers]
        time.sleep(random.uniform(0, 0.2))
        cpu = pool.cpu_seconds()
        sent = group.double.emit("TicketStateChanged", status=3, ticketId=record.id, jobId=record.id)
        arrivals = [receiver.wait_for(count + 1, 60, "/job", group.connector)[count]
                    for receiver, count in zip(receivers, counts)]
        cpu = (pool.cpu_seconds() - cpu) / len(receivers)
        for signal, query_id in zip(arrivals, query_ids):
            if ('"%s"' % query_id).encode() not in signal.body:
                raise RuntimeError("the signal for %s came without its query id" % query_id)
        results.append(([signal.received - sent for signal in arrivals], direct_post(receivers[0], arrivals[0]), cpu))
    return results


def signal_burst_latencies(group, pool, receivers, rounds):
    """Per round: (seconds from each job's ticket-active event to its
    JobPhase signal's arrival at its subscriber, seconds of one POST of that
    signal to a receiver, the CPU seconds the pool's processes used per
    signal from the first event to the last arrival, seconds from the first
    event sent to the last).
    Each receiver subscribes for a front end of its own to a job of that
    front end (a job's signals go to subscriptions of the sender that
    submitted it); the events of all their jobs go back to back from one
    qvdoublectl."""
    results = []
    for number in range(rounds):
        jobs = []
        for index, receiver in enumerate(receivers):
            sender = "Bench Subscriber %d" % index
            job_id = "BENCH-BURST-%d-%d" % (number, index)
            record = imported_job(group, job_id, sender=sender)
            subscribe(group, job_id, sender, "Q-" + job_id, receiver.url("/job"))
            jobs.append((record.id, receiver, len(receiver.received("/job"))))
        time.sleep(random.uniform(0, 0.2))
        cpu = pool.cpu_seconds()
        sent = group.double.emit_all([("TicketStateChanged", dict(status=3, ticketId=job, jobId=job))
                                      for job, _, _ in jobs])
        arrivals = [receiver.wait_for(count + 1, 60, "/job", group.connector)[count] for _, receiver, count in jobs]
        cpu = (pool.cpu_seconds() - cpu) / len(jobs)
        delays = [signal.received - at for signal, at in zip(arrivals, sent)]
        results.append((delays, direct_post(receivers[0], arrivals[0]), cpu, sent[-1] - sent[0]))
    return results


def subscribe(group, job_id, sender, query_id, url):
    """Subscribes url, for sender, to the signals of sender's job job_id."""
    answer = group.connector.response(harness.jmf_document(harness.status_subscription(
        query_id, url, 'JobID="%s"' % job_id), sender=sender))
    if answer.get("ReturnCode") != "0":
        raise RuntimeError("the subscription %s was refused" % query_id)


def copy_subscription(database, query_id, url, copies):
    """Writes copies of the STATSSUBS row of query_id (whose stored query
    names url), one per (query id, URL) of copies, with that query id and
    URL in the row and its stored query; raises the id counter past them."""
    if not copies:
        return
    columns = ("LASTSIG, LASTUPDATE, DEVDETLEVEL, JOBDETAIL, QUEUEINFO, EMPLOYEINFO, DEVICEID, QENTRYID, JOBID,"
               " JOBPARTID, REPEATSTEP, REPEATTIME, RESPONSE, SENDERID, LASTSIGSENDSTATUS")
    top = int(database.rows("SELECT MAX(ID) AS top FROM STATSSUBS")[0]["top"])
    text = harness.sql_text
    statements = [
        "INSERT INTO STATSSUBS (ID, REFID, URL, STATSUBS, %s) SELECT %d, '%s', '%s',"
        " REPLACE(REPLACE(STATSUBS, '\"%s\"', '\"%s\"'), '\"%s\"', '\"%s\"'), %s FROM STATSSUBS WHERE REFID = '%s';"
        % (columns, top + offset, text(copy_id), text(copy_url), text(query_id), text(copy_id), text(url),
           text(copy_url), columns, text(query_id))
        for offset, (copy_id, copy_url) in enumerate(copies, 1)]
    statements.append("UPDATE MAXID SET STATSSUBS = GREATEST(STATSSUBS, %d);" % (top + len(copies)))
    database.run("\n".join(statements))


def direct_post(receiver, request):
    """Seconds of one POST of a received request, as it came, to the same
    receiver (at "/direct"), until the receiver has read its body."""
    count = len(receiver.received("/direct"))
    posted = time.monotonic()
    connection = http.client.HTTPConnection("127.0.0.1", receiver.port, timeout=30)
    try:
        connection.request("POST", "/direct", body=request.body,
                           headers={"Content-Type": request.headers["content-type"]})
        connection.getresponse().read()
    finally:
        connection.close()
    return receiver.wait_for(count + 1, 30, "/direct")[count].received - posted


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--jobs", type=int, default=40, help="jobs per round and submitter count")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--latency-only", action="store_true", help="only the return and signal figures")
    arguments = parser.parse_args()
    with_private_services(arguments.build, "e2e-bench",
                          lambda: run(arguments.jobs, arguments.rounds, not arguments.latency_only))
    return 0


def with_private_services(build, name, work):
    """Runs work (its result) against jdfsvc of the build, with a fresh
    private MariaDB and omniNames under BUILD/services/ (folders named after
    name), stopped at the end."""
    build = os.path.abspath(build)
    harness.BUILD_BIN = os.path.join(build, "bin")
    harness.WORK_BASE = os.path.join(build, "bench", "e2e", "work")
    services = os.path.join(build, "services")
    database, names = os.path.join(services, "mariadb-" + name), os.path.join(services, "omninames-" + name)
    os.environ.update(JOBSTORE_DB_DIR=database, QVORB_NAMES_DIR=names,
                      OMNIORB_CONFIG=os.path.join(names, "omniORB.cfg"),
                      # The double's list of thousands of imports is one reply.
                      ORBgiopMaxMsgSize=str(256 << 20))
    service("mariadb.sh", "fresh", database)
    service("omninames.sh", "fresh", names)
    try:
        return work()
    finally:
        service("omninames.sh", "stop", names)
        service("mariadb.sh", "stop", database)


def run(jobs, rounds, throughput):
    if throughput:
        print_throughput(jobs, rounds)
    print_latencies(rounds)


def print_throughput(jobs, rounds):
    printing = harness.Group("bench-printer", settings=QUIET)
    # No job server is bound under this name: no print server connects.
    alone = harness.Group("bench-alone", settings=dict(QUIET, **{"Corba/JobServerName": "E2EBenchNoJobServer"}))
    figures = {}
    for submitters in (1, 8):
        for group, label, until_imported in ((printing, "to import", True), (alone, "submission alone", False)):
            group.start()
            try:
                jobs_per_minute(group, submitters, max(8, jobs // 4), "WARM-%d" % submitters, until_imported)
                figures[(submitters, label)] = [
                    jobs_per_minute(group, submitters, jobs, "B%d-%d" % (submitters, r), until_imported)
                    for r in range(rounds)]
            finally:
                group.stop()
    for submitters in (1, 8):
        imported = statistics.median(figures[(submitters, "to import")])
        submitted = statistics.median(figures[(submitters, "submission alone")])
        print("%d submitter(s): %.0f jobs/min to import, %.0f jobs/min submission alone, ratio %.2f"
              % (submitters, imported, submitted, imported / submitted))


def print_latencies(rounds):
    receivers = ReceiverPool(SUBSCRIBERS)
    # The close check at its default pace: the return must not wait for it.
    returning = harness.Group("bench-return", settings=dict(QUIET, **{"Controller/CloseCheckSeconds": 10}))
    try:
        returning.start()
        latencies = return_latencies(returning, receivers.receivers[0], max(rounds, 20))
        signal_rounds = max(rounds, 10)
        fanouts = {count: signal_fanout_latencies(returning, receivers, receivers.receivers[:count], signal_rounds)
                   for count in (1, SUBSCRIBERS)}
        burst = signal_burst_latencies(returning, receivers, receivers.receivers, signal_rounds)
    finally:
        returning.stop()
        receivers.stop()
    road = statistics.median(r for r, _ in latencies)
    direct = statistics.median(d for _, d in latencies)
    print("finished printing to return package: median %.4f s (close check every %d s); one POST of the package:"
          " median %.4f s; ratio %.1f" % (road, returning.connector.settings["Controller/CloseCheckSeconds"],
                                          direct, road / direct))
    for count, rounds_of in fanouts.items():
        print_signal_line("%d subscriber(s) of one event" % count, rounds_of)
    print_signal_line("%d front ends, one event each, sent back to back (over a median %.4f s)"
                      % (SUBSCRIBERS, statistics.median(figures[-1] for figures in burst)), burst)
    print_receiver_cost(fanouts[SUBSCRIBERS] + burst)


def print_signal_line(what, rounds_of):
    """One signal figure: the median delay of every subscriber and of each
    round's last, against the median of the rounds' POSTs of the signal."""
    every = statistics.median(d for delays, *_ in rounds_of for d in delays)
    last = statistics.median(max(delays) for delays, *_ in rounds_of)
    direct = statistics.median(figures[1] for figures in rounds_of)
    print("printer event to JobPhase signal, %s: median %.4f s (last subscriber: median %.4f s);"
          " one POST of the signal: median %.4f s; ratio %.1f (last subscriber %.1f)"
          % (what, every, last, direct, every / direct, last / direct))


def print_receiver_cost(rounds_of):
    """What the receivers cost per signal in rounds of many signals at once
    (their CPU time is counted in clock ticks, so only the sum over many
    signals tells): what they take from jdfsvc's cores."""
    signals = sum(len(figures[0]) for figures in rounds_of)
    cpu = sum(figures[2] * len(figures[0]) for figures in rounds_of) / signals
    print("the receivers used %.3f ms of CPU per signal in the rounds of %d" % (cpu * 1000, SUBSCRIBERS))


if __name__ == "__main__":
    sys.exit(main())
