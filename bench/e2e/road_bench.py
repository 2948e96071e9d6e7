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
   JobPhase signal at a healthy subscriber, with 1 and with 50 subscribers
   (front ends of their own, each with a job whose event goes at the same
   time), against one POST of that signal to a subscriber.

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

PDF = b"%PDF-1.4\n" + b"0123456789abcdef" * 4096 + b"\n%%EOF\n"
QUIET = {"Log/Level": 2, "Log/JMF": 0}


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


def return_latencies(group, rounds):
    """(seconds from the ticket-finished event to the package's arrival,
    seconds of one POST of the same package to the same receiver) per round."""
    receiver = group.recorder()
    results = []
    for number in range(rounds):
        job_id = "BENCH-RETURN-%d" % number
        record = imported_job(group, job_id, return_jmf=receiver.url("/return"))
        count = len(receiver.received("/return"))
        # A random pause: a round never keeps step with the close checks.
        time.sleep(random.uniform(0, 0.5))
        # Its last event, ticket finished, is sent last.
        finished = group.double.print_job(record.id, harness.job_name(job_id), copies=1)
        package = receiver.wait_for(count + 1, 60, "/return", group.connector)[-1]
        road = package.received - finished

        posted = time.monotonic()
        post_to(receiver, package)
        direct = receiver.received("/return")[-1].received - posted
        results.append((road, direct))
    return results


def signal_latencies(group, subscribers, rounds):
    """Per round: (seconds from each job's ticket-active event to its
    JobPhase signal's arrival at its subscriber, seconds of one POST of that
    signal to a subscriber). A job's signals go to subscriptions of the
    sender that submitted it, so each subscriber is a front end of its own
    with a job of its own, and the events of all their jobs go at once."""
    recorders = [group.recorder() for _ in range(subscribers)]
    results = []
    for number in range(rounds):
        jobs = []
        for index, recorder in enumerate(recorders):
            sender = "Bench Subscriber %d" % index
            job_id = "BENCH-SIGNAL-%d-%d-%d" % (subscribers, number, index)
            record = imported_job(group, job_id, sender=sender)
            answer = group.connector.response(harness.jmf_document(harness.status_subscription(
                "Q-" + job_id, recorder.url("/job"), 'JobID="%s"' % job_id), sender=sender))
            if answer.get("ReturnCode") != "0":
                raise RuntimeError("the subscription of %s was refused" % job_id)
            jobs.append((record.id, recorder, len(recorder.received("/job"))))
        time.sleep(random.uniform(0, 0.2))
        sent = [0.0] * len(jobs)

        def emit(index):
            job = jobs[index][0]
            sent[index] = group.double.emit("TicketStateChanged", status=3, ticketId=job, jobId=job)

        emitters = [threading.Thread(target=emit, args=(index,)) for index in range(len(jobs))]
        for emitter in emitters:
            emitter.start()
        for emitter in emitters:
            emitter.join()
        arrivals = [recorder.wait_for(count + 1, 60, "/job", group.connector)[count] for _, recorder, count in jobs]
        delays = [signal.received - at for signal, at in zip(arrivals, sent)]

        posted = time.monotonic()
        post_to(recorders[0], arrivals[0], "/direct")
        direct = recorders[0].received("/direct")[-1].received - posted
        results.append((delays, direct))
    return results


def post_to(receiver, package, path=None):
    """Posts a received package again, as it came, to its receiver (at its
    own path unless path is given)."""
    connection = http.client.HTTPConnection("127.0.0.1", receiver.server.server_address[1], timeout=30)
    try:
        connection.request("POST", path or package.path, body=package.body,
                           headers={"Content-Type": package.headers["content-type"]})
        connection.getresponse().read()
    finally:
        connection.close()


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
    # The close check at its default pace: the return must not wait for it.
    returning = harness.Group("bench-return", settings=dict(QUIET, **{"Controller/CloseCheckSeconds": 10}))
    returning.start()
    try:
        latencies = return_latencies(returning, max(rounds, 20))
        signals = {count: signal_latencies(returning, count, max(rounds, 10)) for count in (1, 50)}
    finally:
        returning.stop()
    road = statistics.median(r for r, _ in latencies)
    direct = statistics.median(d for _, d in latencies)
    print("finished printing to return package: median %.4f s (close check every %d s); one POST of the package:"
          " median %.4f s; ratio %.1f" % (road, returning.connector.settings["Controller/CloseCheckSeconds"],
                                          direct, road / direct))
    for count, rounds_of in signals.items():
        every = statistics.median(d for delays, _ in rounds_of for d in delays)
        last = statistics.median(max(delays) for delays, _ in rounds_of)
        direct = statistics.median(d for _, d in rounds_of)
        print("printer event to JobPhase signal, %d subscriber(s): median %.4f s (last subscriber: median %.4f s);"
              " one POST of the signal: median %.4f s; ratio %.1f (last subscriber %.1f)"
              % (count, every, last, direct, every / direct, last / direct))


if __name__ == "__main__":
    sys.exit(main())
