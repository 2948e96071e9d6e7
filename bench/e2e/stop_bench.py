"""The stop's time with a subscriber that never answers, by hand:

    python3 bench/e2e/stop_bench.py [--build BUILD] [--rounds 3] [--signals 20]

Each round starts jdfsvc with the job-server double (one group of the
end-to-end harness), subscribes a loopback peer that takes every
connection, reads what comes and never answers, makes SIGNALS device
signals queue to it (printer state changes), waits until its first post
is under way, sends SIGTERM and measures the seconds until jdfsvc ended.
It prints each round and the median, with the machine's load average, and
the drain's bound ("Signals/StopDrainSeconds") and the post time-out
("Socket/PostTimeout") in force.

It starts its own private MariaDB and omniNames under BUILD/services/
(stopped at the end) and runs in BUILD/bench/e2e/work with "Log/Level" 2
and no JMF log files. Run it on a quiet machine."""
import argparse
import os
import signal
import statistics
import sys
import time

import road_bench

harness = road_bench.harness
sys.path.insert(0, os.path.join(road_bench.ROOT, "tests", "e2e"))
import peers  # noqa: E402

PRINTING = {"state": 3, "detail": "Printing"}
READY = {"state": 1, "detail": "Ready"}


def one_stop(signals, settings):
    """Seconds from SIGTERM to the end of jdfsvc, with signals queued to a
    subscriber that never answers."""
    group = harness.Group("stop-bench", settings=settings)
    group.start()
    silent = peers.SilentListener()
    try:
        answer = group.connector.response(harness.jmf_document(harness.status_subscription(
            "Q-BENCH-SILENT", silent.url("/signals"), 'DeviceDetails="Brief"')))
        if answer.get("ReturnCode") != "0":
            raise RuntimeError("the subscription was refused")
        since = time.monotonic()
        for number in range(signals):
            group.double.emit("PrinterStateChanged", **(PRINTING if number % 2 == 0 else READY))
        harness.wait_until(lambda: silent.most_open_since(since) >= 1, 30, "the first silent post", group.connector)
        process = group.connector.process
        stopped = time.monotonic()
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=300)
        took = time.monotonic() - stopped
        group.connector.process = None
        return took
    finally:
        silent.stop()
        group.stop()


def run(rounds, signals, settings):
    times = []
    for number in range(rounds):
        took = one_stop(signals, settings)
        times.append(took)
        print("round %d: the stop took %.2f s (load average %.2f)" % (number + 1, took, os.getloadavg()[0]),
              flush=True)
    print("median of %d rounds: %.2f s from SIGTERM to jdfsvc's end, %d signals queued to a subscriber that "
          "never answers; drain bound %s s, post time-out %s s; load average %.2f %.2f %.2f"
          % (rounds, statistics.median(times), signals, settings.get("Signals/StopDrainSeconds", "5 (default)"),
             settings.get("Socket/PostTimeout", "10 (default)"), *os.getloadavg()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(road_bench.ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--signals", type=int, default=20)
    parser.add_argument("--drain", type=int, help="Signals/StopDrainSeconds (its default when left out)")
    arguments = parser.parse_args()
    settings = dict(road_bench.QUIET)
    if arguments.drain:
        settings["Signals/StopDrainSeconds"] = arguments.drain
    road_bench.with_private_services(arguments.build, "stop-bench",
                                     lambda: run(arguments.rounds, arguments.signals, settings))
    return 0


if __name__ == "__main__":
    sys.exit(main())
