"""Loopback peers and JMF texts that several files of end-to-end cases
use besides the harness's own: a content server whose answers wait for the
test, queue-entry and queue commands, QueueStatus and KnownDevices queries,
the return packages a recorder received, printer events as the double's
emit_all takes them.
Python's standard library only."""

import collections
import http.client
import http.server
import os
import re
import selectors
import socket
import threading
import time

import harness

Fetch = collections.namedtuple("Fetch", "path received")


class GatedContent:
    """A loopback HTTP server that answers GET /NAME with the bytes given for
    NAME (404 for None) only once `release(NAME)` (or `release_all`) was
    called, so an entry whose run list names its URL stays in processing,
    Waiting, for as long as the test wants. Every wait is bounded: an answer
    goes out after hold_seconds in any case. Other names get 404 at once."""

    def __init__(self, files, hold_seconds=60):
        self.files = dict(files)
        self.gates = {name: threading.Event() for name in self.files}
        self.fetches = []
        self.lock = threading.Lock()
        peer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *arguments):
                pass

            def do_GET(self):
                name = self.path.lstrip("/")
                with peer.lock:
                    peer.fetches.append(Fetch(self.path, time.monotonic()))
                if name not in peer.files:
                    self.send_error(404)
                    return
                peer.gates[name].wait(hold_seconds)
                body = peer.files[name]
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/pdf")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05},
                                       daemon=True)
        self.thread.start()

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.server.server_address[1], name)

    def fetched(self, name):
        """How many times NAME was asked for."""
        with self.lock:
            return sum(1 for fetch in self.fetches if fetch.path == "/" + name)

    def release(self, name):
        self.gates[name].set()

    def release_all(self):
        for gate in self.gates.values():
            gate.set()

    def stop(self):
        self.release_all()
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=5)


class SilentListener:
    """A loopback peer that takes every connection, reads what comes and
    never answers; it notes when each connection came and when the other
    end closed it."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(256)
        self.listener.setblocking(False)
        self.lock = threading.Lock()
        # [opened, closed or None] per connection, in the order they came.
        self.connections = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def url(self, path="/"):
        return "http://127.0.0.1:%d%s" % (self.listener.getsockname()[1], path)

    def run(self):
        selector = selectors.DefaultSelector()
        selector.register(self.listener, selectors.EVENT_READ)
        while not self.stopping.is_set():
            for key, _ in selector.select(timeout=0.05):
                if key.fileobj is self.listener:
                    try:
                        peer, _ = self.listener.accept()
                    except BlockingIOError:
                        continue
                    peer.setblocking(False)
                    times = [time.monotonic(), None]
                    with self.lock:
                        self.connections.append(times)
                    selector.register(peer, selectors.EVENT_READ, times)
                    continue
                try:
                    data = key.fileobj.recv(65536)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""
                if not data:
                    with self.lock:
                        key.data[1] = time.monotonic()
                    selector.unregister(key.fileobj)
                    key.fileobj.close()
        for key in list(selector.get_map().values()):
            key.fileobj.close()
        selector.close()

    def closed_since(self, since):
        """When each connection that came after since was closed by its sender."""
        with self.lock:
            return [closed for opened, closed in self.connections if opened >= since and closed is not None]

    def most_open_since(self, since):
        """The most connections open at once among those that came after since."""
        with self.lock:
            spans = [(opened, closed) for opened, closed in self.connections if opened >= since]
        moments = sorted([(opened, 1) for opened, _ in spans] +
                         [(closed, -1) for _, closed in spans if closed is not None])
        most = open_now = 0
        for _, change in moments:
            open_now += change
            most = max(most, open_now)
        return most

    def stop(self):
        self.stopping.set()
        self.thread.join(timeout=5)


def job_fetching(job_id, url, **options):
    """printable_job(job_id) whose one run list file is url instead of a
    MIME part."""
    return harness.printable_job(job_id, ["fetched.pdf"], **options).replace(b"cid:fetched.pdf", url.encode())


def submit_fetching(connector, job_id, url):
    """Submits job_fetching(job_id, url) as a package of the JDF alone; the
    queue entry id."""
    body, content_type = harness.mime_package(harness.jmf_document(harness.submit_queue_entry()),
                                              job_fetching(job_id, url))
    return harness.queue_entry_id(connector.response(body, content_type))


def imports_of(double, job_id):
    """The double's imports of printable_job(job_id), in order."""
    name = harness.job_name(job_id)
    return [record for record in double.imports() if ("JobName", name) in record.properties]


# What the print-server monitor logs when the printer's connection is lost.
RESET_LINES = ("Connection with Server Got Reset", "Uninitializing Server Monitor", "Server Monitor Unitialized",
               "Initializing Server Monitor")


def lose_connection(case):
    """Turns the case's double's connection off until the case ends and waits
    for the monitor's reset lines."""
    log_before = len(case.connector.log_text())
    case.double.control("connected", "off")
    case.addCleanup(case.double.control, "connected", "on")
    case.wait_until(lambda: all(line in case.connector.log_text()[log_before:] for line in RESET_LINES), 20,
                    "the monitor's reset lines")


def state_of(device_info):
    """(DeviceStatus, DeviceCondition, StatusDetails) of a DeviceInfo."""
    return device_info.get("DeviceStatus"), device_info.get("DeviceCondition"), device_info.get("StatusDetails")


def device_state(connector, device):
    """state_of the DeviceInfo that a Status query to the device answers."""
    response = connector.response(harness.jmf_document(
        '<Query ID="Q-DEVICE-STATE" Type="Status" xsi:type="QueryStatus">'
        '<StatusQuParams DeviceDetails="Brief"/></Query>'), path="/" + device)
    return state_of(response.find(harness.jdf("DeviceInfo")))


def signalled_states(subscriber, path, before):
    """state_of the DeviceInfo of each Status signal the subscriber received
    at path after the first before."""
    return [state_of(harness.parse_xml(request.body).find(harness.jdf("Signal")).find(harness.jdf("DeviceInfo")))
            for request in subscriber.received(path)[before:]]


def queue_entry_command(kind, queue_entry_id, command_id=None):
    """The text of a queue-entry command (HoldQueueEntry, ResumeQueueEntry,
    AbortQueueEntry, RemoveQueueEntry, ...) for one entry."""
    return ('<Command ID="%s" Type="%s" xsi:type="Command%s"><QueueEntryDef QueueEntryID="%s"/></Command>'
            % (command_id or "C_" + kind, kind, kind, queue_entry_id))


def resubmission_command(queue_entry_id):
    """The text of a ResubmitQueueEntry whose new JDF is the package's
    "job.jdf" part."""
    return ('<Command ID="C_RESUBMIT" Type="ResubmitQueueEntry" xsi:type="CommandResubmitQueueEntry">'
            '<ResubmissionParams QueueEntryID="%s" URL="cid:job.jdf"/></Command>' % queue_entry_id)


def queue_command(kind, command_id=None):
    """The text of HoldQueue or ResumeQueue."""
    return ('<Command ID="%s" Type="%s" xsi:type="Command%s"><QueueFilter/></Command>'
            % (command_id or "C_" + kind, kind, kind))


def queue_status_query(query_id="Q_QUEUESTATUS"):
    return ('<Query ID="%s" Type="QueueStatus" xsi:type="QueryQueueStatus"><QueueFilter/></Query>' % query_id)


def known_devices_query(query_id):
    return ('<Query ID="%s" Type="KnownDevices" xsi:type="QueryKnownDevices"><DeviceFilter DeviceDetails="Full"/>'
            '</Query>' % query_id)


def with_jdf_prefix(jdf_bytes):
    """The JDF or JMF with the JDF namespace written with the prefix "jdf"
    instead of as the default namespace."""
    text = re.sub(r"<(/?)(?![?!]|ZQL:)", r"<\1jdf:", jdf_bytes.decode())
    return text.replace('xmlns="%s"' % harness.JDF_NS, 'xmlns:jdf="%s"' % harness.JDF_NS, 1).encode()


def queue_entries(response):
    """{QueueEntryID: Status} of the QueueEntry elements in a Response's Queue."""
    queue = response.find(harness.jdf("Queue"))
    if queue is None:
        return {}
    return {entry.get("QueueEntryID"): entry.get("Status") for entry in queue.findall(harness.jdf("QueueEntry"))}


def returns_of(recorder, job_id):
    """(JMF Command, JDF root) of each return package of job_id the
    recorder received at "/return"."""
    found = []
    for request, document in harness.returned_tickets(recorder, job_id):
        jmf_part = harness.parse_mime(request.body, request.headers["content-type"])[0]
        found.append((harness.parse_xml(jmf_part.get_payload(decode=True)).find(harness.jdf("Command")), document))
    return found


def assert_returned_once(case, recorder, job_id, completed):
    """Waits for job_id's return package at the recorder and for its entry
    to be marked returned, after which no close check returns it again, and
    checks that it came once naming its node Completed (or Aborted); the
    returned JDF root."""
    case.wait_until(lambda: returns_of(recorder, job_id), 30, "the return of %s" % job_id)
    params = returns_of(recorder, job_id)[0][0].find(harness.jdf("ReturnQueueEntryParams"))
    case.ticket_reaches(params.get("QueueEntryID"), timeout=30, JDFSENDSTATUS=0)
    returned = returns_of(recorder, job_id)
    case.assertEqual(len(returned), 1, "returned once")
    node = returned[0][1].get("ID")
    case.assertEqual((params.get("Completed", ""), params.get("Aborted", "")),
                     (node, "") if completed else ("", node))
    return returned[0][1]


def percentage_event(job, job_id, percent):
    """A printer job's percentage, for the double's emit_all."""
    return ("PrintingJobPercentageChanged", dict(jobId=job, jobName=harness.job_name(job_id),
                                                 percentComplete=percent, totalPercentComplete=percent,
                                                 copyCurrent=1, copyTarget=1))


def image_event(job, job_id, inks, media_printed=7.5):
    """One completed image of one copy on 54-inch web media."""
    return ("PrintingImageComplete", dict(
        jobId=job, jobName=harness.job_name(job_id), printFunction=1, copiesPrinted=1, totalCopies=1,
        completed="true", canceled="false", timeStarted="2026-12-14 10:00:01", timeDuration=30,
        timeUnits="seconds", imageWidth=50, imageLength=20, mediaLength=20, printsPerJob=1, mediaName="Vinyl",
        mediaIntegrationId="Vinyl-54", mediaType="Web", mediaWidth=54, mediaPrinted=media_printed,
        mediaUnits="inches", ink=inks))


def ticket_event(job, status):
    """A printer job's ticket state (3 active, 0 finished)."""
    return ("TicketStateChanged", dict(status=status, ticketId=job, jobId=job))


# Where a removal is cut short, in its order (the statement that waits, and
# which of its rows): as the Removed state is written; as the subscription
# is removed; as the content row is (its file went already); as the row is
# (its content went already).
REMOVAL_POINTS = (
    ("state", "BEFORE UPDATE ON JDFTICKET", "NEW.QENTRYID = '%s' AND NEW.STATE = 4"),
    ("subscription", "BEFORE DELETE ON STATSSUBS", "OLD.QENTRYID = '%s'"),
    ("content", "BEFORE DELETE ON CONTENT", "OLD.QENTRYID = '%s'"),
    ("row", "BEFORE DELETE ON JDFTICKET", "OLD.QENTRYID = '%s'"),
)


def remove_in_background(connector, queue_entry_id):
    """Posts a RemoveQueueEntry from a thread of its own, which a kill of
    the connector may cut off; the thread."""
    def post():
        try:
            connector.post(harness.jmf_document(queue_entry_command("RemoveQueueEntry", queue_entry_id)))
        except (OSError, http.client.HTTPException):
            pass
    sender = threading.Thread(target=post)
    sender.start()
    return sender


def removal_remains(database, queue_entry_id, cache_file):
    """What is left of an entry: its row's STATE (None without one), its
    content rows, its subscriptions, whether its cache file is there."""
    row = database.ticket(queue_entry_id, "STATE")
    return (row["STATE"] if row else None,
            len(database.rows("SELECT CONTENTID FROM CONTENT WHERE QENTRYID = '%s'" % queue_entry_id)),
            len(database.rows("SELECT ID FROM STATSSUBS WHERE QENTRYID = '%s'" % queue_entry_id)),
            os.path.exists(cache_file))
