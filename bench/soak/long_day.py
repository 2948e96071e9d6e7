"""A long day at the printer, run by hand (not a CI test):

    python3 bench/soak/long_day.py [--build build] [--minutes 6] [--front-ends 3] [--seed 1]

The real jdfsvc, the job-server double as a simulated printer and the
end-to-end harness's peers (tests/e2e/harness.py), with a private MariaDB
and omniNames of their own under BUILD/services/ (stopped at the end), for
MINUTES of a busy day:

- front ends submitting jobs of one, two or three files (MIME parts, files
  fetched over HTTP, or both), some held, each subscribed to its job's
  signals and returned to a JMF return URL of its own front end;
- the printer printing, failing jobs (import failed, print error, canceled,
  deleted on the printer), pausing and resuming;
- subscribers and return receivers that answer 500 for a while, or go away
  (their port closed) and come back;
- an operator resuming held entries, holding, aborting and removing some;
- the job server stopped and killed and started again, and jdfsvc stopped
  with SIGTERM and started again, each while no job is on the printer (the
  double drops the events of a connector that is not listening).

At the end it waits for every entry to end and checks that each ended once
as the printer said, was returned once (one return answered 200, none
after), that of each subscriber's signals of an entry at most one is a
final phase, the entry's and the last (a post that failed is not made
again), with a PercentCompleted that never goes back, that QueueStatus agrees with
the rows, and that removed entries (and those whose only printer job the
printer deleted, once returned) left no cache or download files. It
prints jdfsvc's open files, threads and resident memory of the first and the
last quarter of the run (within the last process's life when jdfsvc was
restarted). It ends 1 when a check failed."""
import argparse
import collections
import http.server
import os
import random
import statistics
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "bench", "e2e"))
import harness  # noqa: E402
import peers  # noqa: E402
import road_bench  # noqa: E402
from harness import jdf  # noqa: E402

PDF = b"%PDF-1.4\n" + b"a long day at the printer\n" * 200 + b"%%EOF\n"
RUNNING, WAITING, HELD, COMPLETED, ABORTED = 1, 2, 3, 7, 8
FINAL = {COMPLETED: "Completed", ABORTED: "Aborted"}
# Outcome code in a job id, the double's scenario and how the entry ends.
OUTCOMES = (("OK", "printed", COMPLETED, 55), ("PA", "paused", COMPLETED, 10), ("PE", "print-error", ABORTED, 10),
            ("CA", "canceled", ABORTED, 8), ("DE", "deleted", ABORTED, 8), ("IF", "import-failed", ABORTED, 9))
FETCHED = ["fetched-%d.pdf" % n for n in range(4)]


class Peer:
    """A harness Recorder that notes the status of each answer it gave and
    can go away (its port closed) and come back on the same port."""

    def __init__(self, group):
        self.recorder = group.recorder()
        self.port = self.recorder.server.server_address[1]
        self.answered = []
        self.away = False
        base = self.recorder.server.RequestHandlerClass
        peer = self

        class Noting(base):
            def read_body(self):
                self.soak_body = base.read_body(self)
                return self.soak_body

            def send_response(self, code, message=None):
                with peer.recorder.condition:
                    peer.answered.append((self.path, self.soak_body, code))
                base.send_response(self, code, message)

        self.recorder.server.RequestHandlerClass = Noting
        self.handler = Noting

    def url(self, path):
        return self.recorder.url(path)

    def go_away(self):
        self.recorder.server.shutdown()
        self.recorder.server.server_close()
        self.away = True

    def come_back(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", self.port), self.handler)
        server.daemon_threads = True
        self.recorder.server = server
        self.recorder.thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05},
                                                daemon=True)
        self.recorder.thread.start()
        self.away = False

    def accepted(self, path=None):
        """(path, body) of each request answered 200, in answer order."""
        with self.recorder.condition:
            return [(p, b) for p, b, code in self.answered if code == 200 and (path is None or p == path)]


class Sampler:
    """jdfsvc's open files, threads and resident memory (kB) once a second,
    with its pid."""

    def __init__(self, connector):
        self.connector = connector
        self.samples = []
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done.wait(1.0):
            process = self.connector.process
            if process is None:
                continue
            try:
                fds = len(os.listdir("/proc/%d/fd" % process.pid))
                status = dict(line.split(":", 1) for line in open("/proc/%d/status" % process.pid))
                self.samples.append((time.monotonic(), process.pid, fds, int(status["Threads"]),
                                     int(status["VmRSS"].split()[0])))
            except (OSError, KeyError, ValueError):
                pass

    def stop(self):
        self.done.set()
        self.thread.join()


class Day:
    def __init__(self, group, minutes, front_ends, rng):
        self.group = group
        self.connector = group.connector
        self.double = group.double
        self.rng = rng
        self.end = time.monotonic() + minutes * 60
        self.start_time = time.monotonic()
        self.lock = threading.Lock()
        self.open = threading.Event()
        self.open.set()
        self.entries = {}          # queue entry id -> dict(job, expected, front, files, subscriber)
        self.refused = []
        self.commands = collections.Counter()
        self.removed = {}          # queue entry id -> cached paths
        self.events = []
        self.last_printer_id = 0
        self.content = peers.GatedContent({name: PDF for name in FETCHED})
        self.content.release_all()
        self.fronts = [("Soak Front End %d" % n, Peer(group), Peer(group)) for n in range(front_ends)]
        self.sampler = Sampler(self.connector)

    def note(self, text):
        line = "%7.1f s  %s" % (time.monotonic() - self.start_time, text)
        self.events.append(line)
        print(line, flush=True)

    def scenarios(self):
        for code, kind, _, _ in OUTCOMES:
            for files in (1, 2, 3):
                extra = ["files=%d" % files] if files > 1 else []
                self.double.control("scenario", "match", harness.job_name("SOAK-*-%s-F%d" % (code, files)), kind,
                                    *extra)

    # --- front ends -------------------------------------------------------

    def job(self, index, number):
        codes = [o for o in OUTCOMES for _ in range(o[3])]
        code, _, expected, _ = self.rng.choice(codes)
        files = self.rng.choice((1, 1, 1, 2, 3))
        fetched = self.rng.random() < 0.3
        job_id = "SOAK-%d-%04d-%s-F%d" % (index, number, code, files)
        names = ["part-%d.pdf" % n for n in range(files)]
        jdf_bytes = harness.printable_job(job_id, names)
        contents = [(name, PDF) for name in names]
        if fetched:
            # The last file (or the only one) fetched over HTTP.
            url = self.content.url(self.rng.choice(FETCHED)).encode()
            jdf_bytes = jdf_bytes.replace(("cid:" + names[-1]).encode(), url)
            contents = contents[:-1]
        return job_id, jdf_bytes, contents, expected

    def front_end(self, index):
        sender, subscriber, returns = self.fronts[index]
        number = 0
        while time.monotonic() < self.end:
            if not self.open.wait(1):
                continue
            number += 1
            job_id, jdf_bytes, contents, expected = self.job(index, number)
            hold = self.rng.random() < 0.15
            try:
                response = self.connector.submit(jdf_bytes, contents, sender=sender, hold=hold,
                                                 return_jmf=returns.url("/return"))
            except Exception as error:  # noqa: BLE001 - counted below
                self.refused.append((job_id, str(error)[:300]))
                self.note("submission of %s failed: %s" % (job_id, str(error)[:300]))
                time.sleep(1)
                continue
            if response.get("ReturnCode") != "0":
                self.refused.append((job_id, response.get("ReturnCode")))
                self.note("submission of %s refused: %s" % (job_id, response.get("ReturnCode")))
                continue
            entry = harness.queue_entry_id(response)
            with self.lock:
                self.entries[entry] = dict(job=job_id, expected=expected, sender=sender, subscriber=subscriber,
                                           returns=returns, held=hold)
            try:
                self.connector.response(harness.jmf_document(harness.status_subscription(
                    "Q-" + job_id, subscriber.url("/" + job_id), 'JobID="%s"' % job_id), sender))
            except Exception as error:  # noqa: BLE001 - noted
                self.note("subscription of %s failed: %s" % (job_id, str(error)[:200]))
            time.sleep(self.rng.uniform(0.2, 1.2))

    # --- the operator -----------------------------------------------------

    def command(self, kind, entry):
        try:
            answer = self.connector.response(harness.jmf_document(peers.queue_entry_command(kind, entry)))
            code = answer.get("ReturnCode")
        except Exception as error:  # noqa: BLE001 - noted
            code = "error %s" % str(error)[:100]
        self.commands[(kind, code)] += 1
        return code

    def rows(self):
        """{queue entry id: {column: int or None}} of STATE, STATUS and JDFSENDSTATUS."""
        found = {}
        for row in self.group.database.rows("SELECT QENTRYID, STATE, STATUS, JDFSENDSTATUS FROM JDFTICKET"):
            found[row.pop("QENTRYID")] = {k: None if v in (None, "NULL") else int(v) for k, v in row.items()}
        return found

    def operator(self):
        while time.monotonic() < self.end:
            time.sleep(self.rng.uniform(2, 5))
            if not self.open.is_set():
                continue
            rows = self.rows()
            with self.lock:
                entries = dict(self.entries)
            held = [e for e, row in rows.items() if row["STATE"] == HELD and e in entries]
            for entry in held:
                if self.rng.random() < 0.15:
                    if self.command("AbortQueueEntry", entry) == "0":
                        entries[entry]["expected"] = ABORTED
                        entries[entry]["aborted"] = True
                elif self.rng.random() < 0.6:
                    self.command("ResumeQueueEntry", entry)
            waiting = [e for e, row in rows.items() if row["STATE"] in (WAITING, RUNNING) and e in entries]
            for entry in self.rng.sample(waiting, min(2, len(waiting))):
                if self.command("HoldQueueEntry", entry) == "0":
                    time.sleep(0.3)
                    self.command("ResumeQueueEntry", entry)
            finished = [e for e, row in rows.items() if row["STATE"] in FINAL and row["JDFSENDSTATUS"] == 0
                        and e in entries and e not in self.removed]
            for entry in self.rng.sample(finished, min(1, len(finished))):
                cached = [row["CACFILEPATH"] for row in self.group.database.rows(
                    "SELECT CACFILEPATH FROM CONTENT WHERE QENTRYID='%s'" % entry) if row["CACFILEPATH"]]
                if self.command("RemoveQueueEntry", entry) == "0":
                    self.removed[entry] = cached

    # --- peers' bad moments -------------------------------------------------

    def troubled_peers(self):
        while time.monotonic() < self.end - 20:
            time.sleep(self.rng.uniform(3, 8))
            _, subscriber, returns = self.rng.choice(self.fronts)
            peer = self.rng.choice((subscriber, returns))
            name = "subscriber" if peer is subscriber else "return receiver"
            if self.rng.random() < 0.5:
                self.note("a %s at %d answers 500" % (name, peer.port))
                peer.recorder.answer_with(500)
                time.sleep(self.rng.uniform(2, 6))
                peer.recorder.answer_with(200)
            else:
                self.note("a %s at %d goes away" % (name, peer.port))
                peer.go_away()
                time.sleep(self.rng.uniform(2, 6))
                peer.come_back()
            self.note("the %s at %d is back" % (name, peer.port))

    # --- the printer and jdfsvc going away ----------------------------------

    def quiet(self, timeout=30):
        """Closes the front ends' door and waits until no entry is on the
        printer or in its processing."""
        self.open.clear()
        deadline = time.monotonic() + timeout
        calm = 0
        while time.monotonic() < deadline:
            busy = [e for e, row in self.rows().items() if row["STATE"] in (RUNNING, WAITING)]
            calm = calm + 1 if not busy else 0
            if calm >= 3:
                return True
            time.sleep(0.5)
        self.note("still busy after %d s: %s" % (timeout, busy[:5]))
        return False

    def interruptions(self):
        # jdfsvc's restarts first: its last life sees the printer's troubles.
        plan = ["jdfsvc-term", "printer-stop", "jdfsvc-term", "printer-kill", "printer-pause"]
        at = [self.start_time + (n + 1) * (self.end - self.start_time) / (len(plan) + 1) for n in range(len(plan))]
        for when, what in zip(at, plan):
            while time.monotonic() < when:
                time.sleep(0.5)
            self.quiet()
            self.note("interruption: %s" % what)
            if what == "jdfsvc-term":
                code = self.connector.stop()
                self.note("jdfsvc ended with %s" % code)
                self.connector.start()
                self.open.set()
            elif what == "printer-pause":
                self.double.control("connected", "off")
                self.open.set()
                time.sleep(6)
                self.double.control("connected", "on")
            else:
                # A job server started again counts its job ids on, as the
                # printer's own does: the double would start from 1 again.
                self.last_printer_id = max([self.last_printer_id] + [r.id for r in self.double.imports()])
                if what == "printer-stop":
                    self.double.stop()
                else:
                    self.double.kill()
                # The front ends wait too: a job the double takes before it
                # has its scenarios again would be printed as a plain job.
                time.sleep(6)
                self.double.start()
                self.double.control("import-ids", self.last_printer_id + 1)
                self.scenarios()
                self.open.set()
            self.note("interruption over: %s" % what)

    # --- the day ------------------------------------------------------------

    def run(self, front_ends):
        self.scenarios()
        threads = [threading.Thread(target=self.front_end, args=(n,), daemon=True) for n in range(front_ends)]
        threads += [threading.Thread(target=target, daemon=True) for target in (self.operator, self.troubled_peers)]
        for thread in threads:
            thread.start()
        # Here, not in a thread: jdfsvc and the double end with the thread
        # that started them.
        self.interruptions()
        for thread in threads:
            thread.join()
        self.open.clear()
        run_seconds = time.monotonic() - self.start_time
        self.note("the day is over: %d entries, %d refused" % (len(self.entries), len(self.refused)))
        for front in self.fronts:
            for peer in front[1:]:
                if peer.away:
                    peer.come_back()
                peer.recorder.answer_with(200)
        # Held entries are given back so that everything ends.
        for entry, row in self.rows().items():
            if row["STATE"] == HELD:
                self.command("ResumeQueueEntry", entry)
        deadline = time.monotonic() + 180
        while time.monotonic() < deadline:
            rows = self.rows()
            if all(row["STATE"] in FINAL and row["JDFSENDSTATUS"] == 0 for row in rows.values()):
                break
            time.sleep(1)
        time.sleep(5)
        self.sampler.stop()
        return run_seconds


def phases_of(bodies):
    """(Status, PercentCompleted) of the JobPhase of each signal body."""
    found = []
    for body in bodies:
        phase = harness.parse_xml(body).find(".//" + jdf("JobPhase"))
        if phase is not None:
            found.append((phase.get("Status"), float(phase.get("PercentCompleted", "0"))))
    return found


def returns_by_entry(peer):
    counts = collections.Counter()
    for path, body in peer.accepted("/return"):
        # The answered list holds the body; its MIME type is that of every return.
        request = [r for r in peer.recorder.received("/return") if r.body == body][0]
        jmf_part = harness.parse_mime(body, request.headers["content-type"])[0]
        params = harness.parse_xml(jmf_part.get_payload(decode=True)).find(".//" + jdf("ReturnQueueEntryParams"))
        node = "Completed" if params.get("Completed") else "Aborted" if params.get("Aborted") else "?"
        counts[(params.get("QueueEntryID"), node)] += 1
    return counts


def check(day, run_seconds):
    problems = []
    rows = day.rows()
    entries = day.entries
    returned = collections.Counter()
    for _, subscriber, returns in day.fronts:
        returned.update(returns_by_entry(returns))
    finished = collections.Counter(row["STATE"] for row in rows.values())
    print("\nentries %d, rows %d (%s), removed %d, refused submissions %d"
          % (len(entries), len(rows), dict(finished), len(day.removed), len(day.refused)))
    for job, why in day.refused[:10]:
        problems.append("submission of %s refused: %s" % (job, why))
    for entry, info in sorted(entries.items()):
        row = rows.get(entry)
        # The printer deleted the only job of a one-file entry: it goes once
        # returned.
        gone_with_printer_job = "-DE-F1" in info["job"]
        if row is None and entry not in day.removed and not gone_with_printer_job:
            problems.append("%s (%s) has no row and was not removed" % (entry, info["job"]))
            continue
        if row is not None:
            if row["STATE"] not in FINAL:
                problems.append("%s (%s) did not end: STATE %s" % (entry, info["job"], row["STATE"]))
                continue
            if row["STATE"] != info["expected"]:
                problems.append("%s (%s) ended %s, expected %s (STATUS %s)" % (entry, info["job"], row["STATE"],
                                                                                info["expected"], row["STATUS"]))
        final = FINAL.get(row["STATE"] if row else info["expected"])
        got = {node: n for (e, node), n in returned.items() if e == entry}
        if got != {final: 1}:
            problems.append("%s (%s) returns answered 200: %s, expected one %s" % (entry, info["job"], got, final))
        phases = phases_of(b for _, b in info["subscriber"].accepted("/" + info["job"]))
        statuses = [s for s, _ in phases]
        finals = [s for s in statuses if s in ("Completed", "Aborted")]
        # A signal whose post fails is not posted again: a final phase the
        # subscriber refused or missed while away is not owed.
        if len(finals) > 1 or (finals and (statuses[-1] != final or finals[0] != final)):
            tried = [(harness.parse_xml(b).find(".//" + jdf("JobPhase")).get("Status"), code)
                     for p, b, code in info["subscriber"].answered if p == "/" + info["job"]]
            problems.append("%s (%s) signals accepted end %s; every try (phase, answer): %s"
                            % (entry, info["job"], statuses[-6:], tried[-8:]))
        percents = [p for _, p in phases]
        if any(b < a for a, b in zip(percents, percents[1:])):
            problems.append("%s (%s) PercentCompleted went back: %s" % (entry, info["job"], percents))
    queue = peers.queue_entries(day.connector.response(harness.jmf_document(peers.queue_status_query())))
    for entry, row in rows.items():
        if FINAL.get(row["STATE"]) != queue.get(entry):
            problems.append("QueueStatus lists %s as %s, its row is STATE %s" % (entry, queue.get(entry),
                                                                                row["STATE"]))
    for entry in set(queue) - set(rows):
        problems.append("QueueStatus lists %s, which has no row" % entry)
    for entry, cached in day.removed.items():
        for path in cached:
            if os.path.exists(path):
                problems.append("removed %s left %s" % (entry, path))
    known = {row["CACFILEPATH"] for row in day.group.database.rows("SELECT CACFILEPATH FROM CONTENT")}
    for sub in ("cache", "download"):
        folder = os.path.join(day.connector.folder, sub)
        for base, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(base, name)
                if path not in known:
                    problems.append("%s holds %s, named by no content row" % (sub, os.path.relpath(path, folder)))
    figures(day.sampler.samples, run_seconds, len(entries))
    print("queue commands: %s" % dict(day.commands))
    for problem in problems:
        print("FAULT: " + problem)
    print("%d problem(s)" % len(problems))
    return 1 if problems else 0


def figures(samples, run_seconds, jobs):
    """First against last quarter, of the run and of each jdfsvc's life."""
    print("jobs %d in %.1f minutes; %d samples" % (jobs, run_seconds / 60, len(samples)))
    lives = [("whole run", samples)]
    for pid in sorted({s[1] for s in samples}, key=lambda pid: [s[1] for s in samples].index(pid)):
        life = [s for s in samples if s[1] == pid]
        lives.append(("pid %d (%.0f s)" % (pid, life[-1][0] - life[0][0]), life))
    for label, chosen in lives:
        quarter = max(1, len(chosen) // 4)
        first, last = chosen[:quarter], chosen[-quarter:]
        for index, name in ((2, "fds"), (3, "threads"), (4, "VmRSS kB")):
            print("%-18s %-9s first quarter median %8.0f max %8d | last quarter median %8.0f max %8d"
                  % (label, name, statistics.median(s[index] for s in first), max(s[index] for s in first),
                     statistics.median(s[index] for s in last), max(s[index] for s in last)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--minutes", type=float, default=6)
    parser.add_argument("--front-ends", type=int, default=3)
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()

    def work():
        group = harness.Group("soak", auto_print=True, pause_ms=60,
                              settings={"Log/Level": 4, "Corba/CallTimeoutMs": 10000})
        group.start()
        try:
            day = Day(group, arguments.minutes, arguments.front_ends, random.Random(arguments.seed))
            seconds = day.run(arguments.front_ends)
            return check(day, seconds)
        except BaseException:
            group.failed = True
            raise
        finally:
            group.failed = True
            group.stop()

    return road_bench.with_private_services(arguments.build, "soak", work)


if __name__ == "__main__":
    sys.exit(main())
