"""Loopback HTTP receivers for the benchmarks, served by the compiled
loopback_receivers (LoopbackReceivers.cpp): a thread per port, which notes
the monotonic clock (time.monotonic's) once a request's body has been read
and answers 200 at once. Reading a request costs it a few microseconds, so
requests arriving together at many receivers neither queue for an
interpreter nor wait for the receivers' CPU: their times measure the sender.

    pool = ReceiverPool(50)           # started; pool.stop() ends it
    receiver = pool.receivers[0]
    receiver.url("/job"), receiver.port
    receiver.received("/job"), receiver.wait_for(count, timeout, "/job", connector)
    pool.cpu_seconds(), pool.request_count()   # what the receivers cost
"""
import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "tests", "e2e"))
import harness  # noqa: E402


class Receiver:
    """One port's requests (harness.Request) as they came back."""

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
    """count receivers in one loopback_receivers process of the build
    (harness.BUILD_BIN), and the thread that reads their requests back."""

    def __init__(self, count):
        self._process = subprocess.Popen([os.path.join(harness.BUILD_BIN, "loopback_receivers"), str(count)],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        words = self._process.stdout.readline().split()
        if len(words) != count + 1 or words[0] != b"ports":
            self.stop()
            raise RuntimeError("loopback_receivers did not start %d receivers" % count)
        self.receivers = [Receiver(int(port)) for port in words[1:]]
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def cpu_seconds(self):
        """The CPU time the receivers have used so far (user and system),
        from /proc."""
        with open("/proc/%d/stat" % self._process.pid) as stat:
            # The fields after the command name, which may hold spaces.
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def request_count(self):
        """The requests all receivers have passed back so far."""
        return sum(len(receiver.received()) for receiver in self.receivers)

    def _read(self):
        for line in self._process.stdout:
            _, index, received, method, path, content_type, body = line.decode("ascii").split()
            request = harness.Request(method, path, {"content-type": self._bytes(content_type).decode("latin-1")},
                                      self._bytes(body), float(received))
            receiver = self.receivers[int(index)]
            with receiver.condition:
                receiver.requests.append(request)

    @staticmethod
    def _bytes(hex_text):
        return b"" if hex_text == "-" else bytes.fromhex(hex_text)

    def stop(self):
        self._process.stdin.close()
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
