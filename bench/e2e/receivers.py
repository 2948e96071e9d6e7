"""Loopback HTTP receivers for the benchmarks, each in a process of its own.

A receiver is the end-to-end harness's Recorder run in a child process: it
notes time.monotonic() (one clock for all processes) once a request's body
has been read, and passes the request back to the benchmark's process. So
requests arriving together at many receivers never queue for one
interpreter, and their times measure the sender, not Python.

    pool = ReceiverPool(50)           # started; pool.stop() ends the children
    receiver = pool.receivers[0]
    receiver.url("/job"), receiver.port
    receiver.received("/job"), receiver.wait_for(count, timeout, "/job", connector)
    pool.cpu_seconds(), pool.request_count()   # what the receivers cost
"""
import multiprocessing
import os
import queue as queues
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "tests", "e2e"))
import harness  # noqa: E402


def _serve(index, arrivals):
    """The child: a Recorder whose port, then whose requests (harness.Request)
    go to arrivals as (index, item)."""
    recorder = harness.Recorder()
    arrivals.put((index, recorder.server.server_address[1]))
    passed = 0
    while True:
        with recorder.condition:
            recorder.condition.wait_for(lambda: len(recorder.requests) > passed)
            new = recorder.requests[passed:]
        passed += len(new)
        for request in new:
            arrivals.put((index, request))


class Receiver:
    """One child's requests as they came back, with the Recorder's readers."""

    def __init__(self, port):
        self.port = port
        self.requests = []
        self.condition = threading.Condition()

    def url(self, path="/"):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def received(self, path=None):
        """The requests so far (to path only, when given)."""
        with self.condition:
            return [r for r in self.requests if path is None or r.path == path]

    def wait_for(self, count, timeout, path=None, log_source=None):
        """The first count requests (to path, when given), once they came back."""
        found = harness.wait_until(lambda: len(self.received(path)) >= count and self.received(path), timeout,
                                   "%d request(s) at %s" % (count, self.url(path or "/")), log_source,
                                   interval=0.005)
        return found[:count]


class ReceiverPool:
    """count receivers, each in a spawned process of its own, and the thread
    that takes their requests back. stop() ends the children by their pids."""

    def __init__(self, count, timeout=60):
        context = multiprocessing.get_context("spawn")
        self._arrivals = context.Queue()
        self._processes = [context.Process(target=_serve, args=(index, self._arrivals), daemon=True)
                           for index in range(count)]
        for process in self._processes:
            process.start()
        ports = {}
        deadline = time.monotonic() + timeout
        while len(ports) < count:
            try:
                index, port = self._arrivals.get(timeout=0.5)
                ports[index] = port
            except queues.Empty:
                ended = [p.exitcode for p in self._processes if p.exitcode is not None]
                if ended or time.monotonic() >= deadline:
                    self.stop()
                    raise RuntimeError("%d of %d receivers started (%d ended)" % (len(ports), count, len(ended))) \
                        from None
        self.receivers = [Receiver(ports[index]) for index in range(count)]
        self._taker = threading.Thread(target=self._take, daemon=True)
        self._taker.start()

    def cpu_seconds(self):
        """The CPU time the receivers' processes have used so far (user and
        system), from /proc."""
        ticks = 0
        for process in self._processes:
            with open("/proc/%d/stat" % process.pid) as stat:
                # The fields after the command name, which may hold spaces.
                fields = stat.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
        return ticks / os.sysconf("SC_CLK_TCK")

    def request_count(self):
        """The requests all receivers have passed back so far."""
        return sum(len(receiver.received()) for receiver in self.receivers)

    def _take(self):
        while True:
            index, request = self._arrivals.get()
            if request is None:
                return
            receiver = self.receivers[index]
            with receiver.condition:
                receiver.requests.append(request)

    def stop(self):
        for process in self._processes:
            if process.is_alive():
                process.terminate()
        for process in self._processes:
            process.join(timeout=10)
        self._arrivals.put((0, None))
