"""What jdfsvc's memory keeps per queue entry, run by hand (not a CI test):

    python3 bench/soak/memory_per_entry.py [--build build] [--scenarios printed,deleted]
                                           [--files 1] [--remove] [--heaptrack] N1 N2 ...

The real jdfsvc with the job-server double printing, and a private MariaDB
and omniNames of their own under BUILD/services/. Front ends submit entries
of one shape (FILES MIME parts, a subscription to the job's signals, a
JMF return URL) until N1 were submitted, wait until every entry ended and was
returned (and, with --remove, was removed), then go on to N2, and so on.
The double plays the scenarios (see tests/qvjobserver/README.md) in turn:
"deleted" takes the job off the printer, the others leave it there.

At each checkpoint it prints jdfsvc's resident memory and malloc's totals
(malloc_stats through gdb, which stops jdfsvc for a moment): the bytes in
use between two checkpoints, divided by the entries between them, is what
each entry left in the heap. With --heaptrack, heaptrack is attached at the
second checkpoint and jdfsvc killed at the last, so that heaptrack's leaks
(heaptrack_print --print-leaks) are the allocations made between the two
and still live, by call stack."""
import argparse
import os
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "bench", "e2e"))
import harness  # noqa: E402
import peers  # noqa: E402
import road_bench  # noqa: E402

PDF = b"%PDF-1.4\n" + b"memory per entry\n" * 200 + b"%%EOF\n"
COMPLETED, ABORTED = "7", "8"


def proc_status(pid, field):
    for line in open("/proc/%d/status" % pid):
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return None


def malloc_totals(pid, log_path):
    """(bytes from the system, bytes in use) of malloc_stats, which jdfsvc
    prints into its log when gdb calls it."""
    before = os.path.getsize(log_path)
    subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "call (void)malloc_stats()",
                    "-ex", "call (int)fflush(0)"], capture_output=True, timeout=120)
    with open(log_path, "rb") as f:
        f.seek(before)
        lines = f.read().decode("utf-8", "replace").splitlines()
    for i, line in enumerate(lines):
        if line.startswith("Total (incl. mmap):"):
            return int(lines[i + 1].split("=")[1]), int(lines[i + 2].split("=")[1])
    return None, None


class Driver:
    def __init__(self, group, scenarios, files, front_ends, remove):
        self.group = group
        self.connector = group.connector
        self.scenarios = scenarios
        self.names = ["part-%d.pdf" % n for n in range(files)]
        self.front_ends = front_ends
        self.remove = remove
        self.returns = group.recorder()
        self.subscriber = group.recorder()
        self.lock = threading.Lock()
        self.count = 0
        self.entries = []
        self.removed = 0
        # Entries whose job the printer deletes: removed once returned.
        self.deleted_on_printer = set()
        for n, kind in enumerate(scenarios):
            group.double.control("scenario", "match", harness.job_name("MEM-%d-*" % n), kind, "files=%d" % files)

    def front_end(self, total):
        while True:
            with self.lock:
                if self.count >= total:
                    return
                self.count += 1
                number = self.count
            job_id = "MEM-%d-%05d" % (number % len(self.scenarios), number)
            response = self.connector.submit(harness.printable_job(job_id, self.names),
                                             [(name, PDF) for name in self.names],
                                             return_jmf=self.returns.url("/return"))
            if response.get("ReturnCode") != "0":
                print("%s refused: %s" % (job_id, response.get("ReturnCode")), flush=True)
                continue
            self.connector.response(harness.jmf_document(harness.status_subscription(
                "Q-" + job_id, self.subscriber.url("/" + job_id), 'JobID="%s"' % job_id)))
            with self.lock:
                self.entries.append(harness.queue_entry_id(response))
                if self.scenarios[number % len(self.scenarios)] == "deleted":
                    self.deleted_on_printer.add(self.entries[-1])

    def ended(self):
        """True once every entry ended and was returned: its row is
        finished, or gone where the entry goes once returned (removed by
        the driver, or its job deleted on the printer)."""
        rows = self.group.database.rows("SELECT QENTRYID, STATE, JDFSENDSTATUS FROM JDFTICKET")
        with self.lock:
            kept = [e for e in self.entries[self.removed:] if e not in self.deleted_on_printer]
        return sorted(r["QENTRYID"] for r in rows) == sorted(kept) and all(
            r["STATE"] in (COMPLETED, ABORTED) and r["JDFSENDSTATUS"] in ("0", None) for r in rows)

    def run_to(self, total):
        threads = [threading.Thread(target=self.front_end, args=(total,)) for _ in range(self.front_ends)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.group.wait_until(self.ended, 600, "every entry ended and returned")
        if self.remove:
            for entry in self.entries[self.removed:]:
                self.connector.response(harness.jmf_document(peers.queue_entry_command("RemoveQueueEntry", entry)))
            self.removed = len(self.entries)
            self.group.wait_until(self.ended, 600, "every entry removed")
        # Posts and closes still under way settle.
        time.sleep(3)

    def report(self, started):
        pid = self.connector.process.pid
        system, in_use = malloc_totals(pid, self.connector.log_path)
        print("N=%5d  %5.0f s  VmRSS %6d kB  malloc: from the system %9s B, in use %9s B  threads %d"
              % (len(self.entries), time.monotonic() - started, proc_status(pid, "VmRSS"), system, in_use,
                 proc_status(pid, "Threads")), flush=True)

    def measure(self, checkpoints, with_heaptrack):
        """Reports at each checkpoint; with heaptrack, attached at the
        second and jdfsvc killed at the last, so that what heaptrack saw
        allocated and not freed was live then."""
        started = time.monotonic()
        heaptrack = None
        for n, checkpoint in enumerate(checkpoints):
            self.run_to(checkpoint)
            self.report(started)
            if with_heaptrack and n == 1:
                output = os.path.join(self.group.folder, "heaptrack")
                print("heaptrack attached, its file: %s.zst" % output, flush=True)
                heaptrack = subprocess.Popen(["heaptrack", "-o", output, "-p", str(self.connector.process.pid)],
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                # Attaching takes a while; what it misses meanwhile is not counted.
                time.sleep(8)
        if heaptrack is not None:
            self.connector.kill()
            heaptrack.wait(timeout=300)
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("checkpoints", type=int, nargs="+")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--scenarios", default="printed")
    parser.add_argument("--files", type=int, default=1)
    parser.add_argument("--front-ends", type=int, default=3)
    parser.add_argument("--remove", action="store_true")
    parser.add_argument("--heaptrack", action="store_true")
    arguments = parser.parse_args()

    def work():
        group = harness.Group("memory", auto_print=True, pause_ms=10,
                              settings={"Log/Level": 1, "Corba/CallTimeoutMs": 10000})
        group.start()
        # The working folder (and the heaptrack file) stays for a look.
        group.failed = True
        try:
            driver = Driver(group, arguments.scenarios.split(","), arguments.files, arguments.front_ends,
                            arguments.remove)
            return driver.measure(arguments.checkpoints, arguments.heaptrack)
        finally:
            group.stop()

    return road_bench.with_private_services(arguments.build, "memory", work)


if __name__ == "__main__":
    sys.exit(main())
