"""The whole connector's speed on a job's road, run by hand:

    python3 bench/e2e/road_bench.py [--build BUILD] [--jobs N] [--rounds R]

1. Jobs per minute from the SubmitQueueEntry POST to the double's Import,
   with 1 and 8 submitters at once and the simulated printer off, against
   the same submissions to a connector with no print server connected
   (what the submission alone costs).
2. The time from the double's "finished printing" event (ticket finished)
   to the return package arriving at the JMF return URL, against one POST
   of the same package to the same receiver.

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


def return_latencies(group, rounds):
    """(seconds from the ticket-finished event to the package's arrival,
    seconds of one POST of the same package to the same receiver) per round."""
    receiver = group.recorder()
    results = []
    for number in range(rounds):
        job_id = "BENCH-RETURN-%d" % number
        group.connector.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)],
                               return_jmf=receiver.url("/return"))
        record = harness.wait_until(lambda: group.double.import_of(harness.job_name(job_id)), 30, "the import",
                                    group.connector)
        count = len(receiver.received("/return"))
        # Rounds start right after a close check returned the last job: a
        # random pause keeps them from keeping step with the checks.
        time.sleep(random.uniform(0, group.connector.settings["Controller/CloseCheckSeconds"]))
        # Its last event, ticket finished, is asked for last.
        group.double.print_job(record.id, harness.job_name(job_id), copies=1)
        finished = time.monotonic()
        package = receiver.wait_for(count + 1, 60, "/return", group.connector)[-1]
        road = package.received - finished

        posted = time.monotonic()
        post_to(receiver, package)
        direct = receiver.received("/return")[-1].received - posted
        results.append((road, direct))
    return results


def post_to(receiver, package):
    """Posts a received package again, as it came, to its receiver."""
    connection = http.client.HTTPConnection("127.0.0.1", receiver.server.server_address[1], timeout=30)
    try:
        connection.request("POST", package.path, body=package.body,
                           headers={"Content-Type": package.headers["content-type"]})
        connection.getresponse().read()
    finally:
        connection.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--jobs", type=int, default=40, help="jobs per round and submitter count")
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    with_private_services(arguments.build, "e2e-bench", lambda: run(arguments.jobs, arguments.rounds))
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
                      OMNIORB_CONFIG=os.path.join(names, "omniORB.cfg"))
    service("mariadb.sh", "fresh", database)
    service("omninames.sh", "fresh", names)
    try:
        return work()
    finally:
        service("omninames.sh", "stop", names)
        service("mariadb.sh", "stop", database)


def run(jobs, rounds):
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

    returning = harness.Group("bench-return", settings=QUIET)
    returning.start()
    try:
        latencies = return_latencies(returning, max(rounds, 20))
    finally:
        returning.stop()
    road = statistics.median(r for r, _ in latencies)
    direct = statistics.median(d for _, d in latencies)
    print("finished printing to return package: median %.3f s (close check every %d s); one POST of the package:"
          " median %.4f s; ratio %.0f" % (road, returning.connector.settings["Controller/CloseCheckSeconds"],
                                          direct, road / direct))


if __name__ == "__main__":
    sys.exit(main())
