"""Harness of the end-to-end tests of the whole connector.

A test file builds one `Group` per set of cases that share a connector:

    GROUP = harness.Group("road", auto_print=False)
    setUpModule, tearDownModule = GROUP.start, GROUP.stop

    class Submission(harness.ConnectorTestCase):
        group = GROUP
        def test_...(self):
            answer = self.group.connector.submit(harness.printable_job("J1", ["page.pdf"]), ...)

A group owns, while it runs:
- a working folder of its own, made with mkdtemp below the test's work
  folder, holding "configuration.xml" (free ports, "Log/Level" 5,
  "Log/JMF" 1, short poll and close-check intervals), "jdfproc.xml"
  naming the built step plug-ins (linked into the folder) and the
  connector's folders;
- its own naming service (`PrivateNamingService`, an omniNames) and its
  own job-server double (`JobServerDouble`) bound there, in scripted or
  simulated-printer mode, driven with qvdoublectl and stopped with SIGTERM
  by its pid;
- one jdfsvc (`Connector`) started in that folder and stopped with
  SIGTERM by its pid;
- the private database's rows as they were before (`DatabaseSnapshot`):
  the tables start empty for the group and get back what they held once
  the group stops, so the group removes only what it made.

Loopback HTTP peers (`Recorder`) stand in for subscribers, upload URLs and
JMF return URLs. JMF and JDF are read with xml.etree, MIME packages built
and read with Python's email package. Every wait is bounded (`wait_until`)
and a wait that runs out fails with the tail of the connector's log.

Run by CTest as `python3 FILE.py BUILD_BIN WORK_BASE [unittest options]`,
with the fixture of a private MariaDB (its folder in JOBSTORE_DB_DIR; its
lock keeps the groups that share it apart). Python's standard library only,
and util-linux's setpriv."""

import collections
import email
import email.encoders
import email.mime.application
import email.mime.multipart
import email.policy
import glob
import http.client
import http.server
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree

JDF_NS = "http://www.CIP4.org/JDFSchema_1_1"
ZQL_NS = "http://www.zql-printers.example/JDFExtensions_1_0"
XSI_NS = "http://www.w3.org/2001/XMLSchema-instance"
JMF_TYPE = "application/vnd.cip4-jmf+xml"
JDF_TYPE = "application/vnd.cip4-jdf+xml"
# The connector's own device id for connector-wide subscriptions.
CONNECTOR_DEVICE = "ZQL DOR Urezizezo"
# The key the groups' configuration sets for "Register" bodies: signs that
# URLs and query ids never hold, so no character scrambles to a NUL.
REGISTRATION_KEY = "#*+;=?@[]^`{|}~!$#*+;=?"

# Set by run_tests from the command line.
BUILD_BIN = None
WORK_BASE = None
SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STEP_PLUGINS = ("libintentmap.so", "libgroupmapper.so", "libproofinghandler.so", "librunlistchecker.so")


def jdf(tag):
    """The qualified name of a JDF/JMF element or attribute for xml.etree."""
    return "{%s}%s" % (JDF_NS, tag)


def zql(tag):
    """The qualified name of one of the printer maker's extensions."""
    return "{%s}%s" % (ZQL_NS, tag)


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on right now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def sanitizer_runtimes(program):
    """The paths of the sanitizer runtime libraries program links (a build
    with gcc's sanitizers); none otherwise."""
    listing = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    return re.findall(r"^\s*lib(?:asan|ubsan)\.so\S* => (\S+)", listing, re.M)


# The first line of a sanitizer's report in a program's output.
SANITIZER_REPORT = re.compile(r"^==\d+==ERROR: \w+Sanitizer.*$|^.*: runtime error: .*$", re.M)


def sanitizer_log_prefixes(environment=None):
    """The log_path values ASAN_OPTIONS and UBSAN_OPTIONS name (the last of
    each wins, as in the sanitizers): a sanitized program writes its reports
    to PREFIX.PID or PREFIX.PROGRAM.PID instead of its standard error."""
    environment = os.environ if environment is None else environment
    prefixes = []
    for variable in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        paths = [option[len("log_path="):] for option in re.split(r"[:\s]+", environment.get(variable, ""))
                 if option.startswith("log_path=")]
        if paths and paths[-1] not in ("stderr", "stdout"):
            prefixes.append(paths[-1])
    return prefixes


def sanitizer_reports(pids, output_path, environment=None):
    """What the sanitizers reported of the processes pids, whose standard
    error went to output_path: the first line of each report there and the
    names of their report files; empty when there is none."""
    found = []
    if os.path.exists(output_path):
        with open(output_path, "rb") as f:
            found += SANITIZER_REPORT.findall(f.read().decode("utf-8", "replace"))
    endings = tuple(".%d" % pid for pid in pids)
    for prefix in sanitizer_log_prefixes(environment):
        found += ["report file %s" % path for path in sorted(glob.glob(glob.escape(prefix) + ".*"))
                  if path.endswith(endings)]
    return found


def ending_with_test(command):
    """command run so that it gets SIGTERM when the test process ends
    (setpriv of util-linux execs it with a parent-death signal), so nothing
    a test started outlives a test killed on a time-out; its pid stays the
    program's own."""
    return ["setpriv", "--pdeathsig", "TERM", "--"] + command


def stop_process(process, timeout):
    """SIGTERM to a started process's pid and its exit status once it
    ended; SIGKILL and a failure after timeout seconds."""
    if process is None:
        return None
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=10)
        raise AssertionError("pid %d did not end within %d s of SIGTERM" % (process.pid, timeout))


def kill_process(process):
    """SIGKILL to a started process's pid, as a crash; waits until it
    ended."""
    process.kill()
    process.wait(timeout=30)


class WaitTimeout(AssertionError):
    pass


def wait_until(predicate, timeout, what, log_source=None, interval=0.05):
    """Polls predicate until it returns a true value and returns that value.
    Fails after timeout seconds with what, and the tail of the log of
    log_source (a Connector) when given."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            message = "waited %.1f s in vain for %s" % (timeout, what)
            if log_source is not None:
                message += "\n--- tail of the connector's log ---\n" + log_source.log_tail()
            raise WaitTimeout(message)
        time.sleep(interval)


def remove_own_folder(folder):
    """Removes a folder this harness made with mkdtemp below WORK_BASE, and
    nothing else: any other path is refused."""
    base = os.path.realpath(WORK_BASE)
    real = os.path.realpath(folder)
    if os.path.dirname(real) != base or not os.path.basename(real).startswith("e2e-"):
        raise RuntimeError("refusing to remove %r: not a folder of this harness" % folder)
    shutil.rmtree(real)


# --- XML -------------------------------------------------------------------

def parse_xml(data):
    """An ElementTree element from JMF or JDF bytes or text."""
    return ElementTree.fromstring(data.encode() if isinstance(data, str) else data)


def jmf_document(messages, sender="E2E Front End", device=None):
    """A JMF document (bytes) around the text of its message elements."""
    attributes = ' SenderID="%s"' % sender if sender else ""
    attributes += ' DeviceID="%s"' % device if device else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<JMF xmlns="%s" xmlns:xsi="%s"%s TimeStamp="2026-12-14T09:15:00+01:00" Version="1.3">%s</JMF>\n'
            % (JDF_NS, XSI_NS, attributes, messages)).encode()


def submit_queue_entry(jdf_url="cid:job.jdf", return_jmf=None, return_url=None, hold=False, command_id="C_SUBMIT"):
    """The text of a SubmitQueueEntry command."""
    attributes = 'URL="%s"' % jdf_url
    if return_jmf:
        attributes += ' ReturnJMF="%s"' % return_jmf
    if return_url:
        attributes += ' ReturnURL="%s"' % return_url
    if hold:
        attributes += ' Hold="true"'
    return ('<Command ID="%s" Type="SubmitQueueEntry" xsi:type="CommandSubmitQueueEntry">'
            '<QueueSubmissionParams %s/></Command>' % (command_id, attributes))


def status_subscription(query_id, url, params=""):
    """The text of a Status query with a Subscription to url; params are
    StatusQuParams attributes (JobID="..." for a job, none for a device)."""
    return ('<Query ID="%s" Type="Status" xsi:type="QueryStatus"><Subscription URL="%s"/>'
            '<StatusQuParams %s/></Query>' % (query_id, url, params))


MARLO_OPTIONS = {"FullBleed": "1", "Mirror": "0", "Center": "1", "PrintDirection": "unidirectional",
                 "InterlaceMode": "MULTIPASS ULTRA", "Smoothing": "heavy", "ShutterMode": "LeadingAndTrailing",
                 "GlossMode": "satin", "CarriageSpeed": "Standard HR", "Curing": "max", "AddHeader": "0",
                 "AddFooter": "1", "Workspace": "Production"}


def job_name(job_id):
    """The DescriptiveName printable_job gives job_id, which the printer
    job carries as its JobName."""
    return "End-to-end " + job_id


def printable_job(job_id, content_ids, amount=2, options=None, job_part_id="P1"):
    """A JDF (bytes): a DigitalPrinting node with a "ZQL:MarloProp" element
    of options (MARLO_OPTIONS by default), a linked Media (product id
    "Vinyl-54"), Ink and its ColorPool (Cyan, Magenta, Yellow, Black), an
    output Component link with amount and a RunList naming each content id
    as "cid:<id>"."""
    marlo = " ".join('%s="%s"' % item for item in (options or MARLO_OPTIONS).items())
    files = "".join('<RunList Run="%d"><LayoutElement><FileSpec URL="cid:%s"/></LayoutElement></RunList>'
                    % (number, content_id) for number, content_id in enumerate(content_ids))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<JDF xmlns="{jdf}" xmlns:ZQL="{zql}" ID="n1" Type="DigitalPrinting" JobID="{job}" JobPartID="{part}"'
            ' Status="Waiting" Version="1.3" DescriptiveName="{name}">'
            '<ResourcePool>'
            '<Media ID="m1" Class="Consumable" Status="Available" ProductID="Vinyl-54" MediaUnit="Roll"'
            ' Dimension="3888 0"/>'
            '<Component ID="c1" Class="Quantity" Status="Unavailable" ComponentType="FinalProduct"'
            ' Dimensions="720 360 0"/>'
            '<Ink ID="i1" Class="Consumable" Status="Available"/>'
            '<ColorPool ID="cp1" Class="Parameter" Status="Available">'
            '<Color Name="Cyan"/><Color Name="Magenta"/><Color Name="Yellow"/><Color Name="Black"/></ColorPool>'
            '<RunList ID="r1" Class="Parameter" Status="Available" PartIDKeys="Run">{files}</RunList>'
            '</ResourcePool>'
            '<ResourceLinkPool>'
            '<RunListLink rRef="r1" Usage="Input"/>'
            '<MediaLink rRef="m1" Usage="Input"/>'
            '<InkLink rRef="i1" Usage="Input"/>'
            '<ComponentLink rRef="c1" Usage="Output" Amount="{amount}"/>'
            '</ResourceLinkPool>'
            '<ZQL:MarloProp {marlo}/>'
            '</JDF>\n').format(jdf=JDF_NS, zql=ZQL_NS, job=job_id, name=job_name(job_id), part=job_part_id,
                               files=files, amount=amount, marlo=marlo).encode()


# --- MIME --------------------------------------------------------------------

def mime_package(jmf, jdf_bytes=None, contents=(), jdf_id="job.jdf"):
    """A multipart/related package: the JMF first, the JDF (Content-ID
    jdf_id) second, then one part per (content id, bytes). Returns the body
    and its Content-Type header."""
    package = email.mime.multipart.MIMEMultipart("related", type=JMF_TYPE)
    parts = [(jmf, "vnd.cip4-jmf+xml", "message.jmf")]
    if jdf_bytes is not None:
        parts.append((jdf_bytes, "vnd.cip4-jdf+xml", jdf_id))
    parts += [(body, "pdf", content_id) for content_id, body in contents]
    for body, subtype, content_id in parts:
        part = email.mime.application.MIMEApplication(body, subtype, email.encoders.encode_base64)
        part.add_header("Content-ID", "<%s>" % content_id)
        package.attach(part)
    body = package.as_bytes(policy=email.policy.HTTP).partition(b"\r\n\r\n")[2]
    return body, package["Content-Type"]


def parse_mime(body, content_type):
    """The parts of a MIME package as email.message.Message objects (read
    the bytes with get_payload(decode=True))."""
    message = email.message_from_bytes(b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body,
                                       policy=email.policy.HTTP)
    if not message.is_multipart():
        raise AssertionError("not a MIME package: %s" % content_type)
    return list(message.iter_parts())


# --- Database ----------------------------------------------------------------

def _unescape_batch(text):
    """A field of the mariadb client's batch output as it was stored."""
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t", "0": "\0", "\\": "\\"}.get(m.group(1), m.group(1)),
                  text)


class Database:
    """The private MariaDB's "jdfdb", as its root through the socket that
    the fixture's folder (JOBSTORE_DB_DIR) links to."""

    TABLES = ("JDFTICKET", "CONTENT", "STATSSUBS", "SERVER", "DEVICE", "MAXID")

    def __init__(self):
        self.folder = os.environ["JOBSTORE_DB_DIR"]

    def _client(self, program="mariadb"):
        return [program, "--no-defaults", "--socket=" + os.path.realpath(os.path.join(self.folder, "socket")), "-uroot"]

    def host(self):
        """The "DB/IP" text of the server."""
        with open(os.path.join(self.folder, "port")) as f:
            return "tcp://127.0.0.1:" + f.read().strip()

    def run(self, statements):
        """Runs SQL statements; values in them must be the test's own literals."""
        subprocess.run(self._client() + ["jdfdb"], input=statements, text=True, check=True, timeout=60)

    def rows(self, query):
        """The rows of a query as dictionaries by column name (NULL as None)."""
        result = subprocess.run(self._client() + ["jdfdb", "--batch", "-e", query], check=True,
                                capture_output=True, text=True, timeout=60)
        lines = result.stdout.split("\n")
        if not lines or not lines[0]:
            return []
        columns = lines[0].split("\t")
        return [dict(zip(columns, [None if v == "NULL" else _unescape_batch(v) for v in line.split("\t")]))
                for line in lines[1:] if line]

    def ticket(self, queue_entry_id, columns="*"):
        """The JDFTICKET row of a queue entry, or None."""
        found = self.rows("SELECT %s FROM JDFTICKET WHERE QENTRYID='%s'" % (columns, sql_text(queue_entry_id)))
        return found[0] if found else None

    def dump(self):
        """The data of the connector's tables as SQL text."""
        result = subprocess.run(self._client("mariadb-dump") + ["--no-create-info", "--skip-triggers",
                                                                "--skip-extended-insert", "jdfdb"]
                                + list(self.TABLES), check=True, capture_output=True, text=True, timeout=60)
        return result.stdout

    def empty_tables(self):
        """Deletes the rows of the connector's tables (MAXID keeps its row)."""
        self.run("".join("DELETE FROM `%s`;" % t for t in self.TABLES if t != "MAXID"))


def sql_text(text):
    """A test's own literal made safe inside single quotes."""
    return text.replace("\\", "\\\\").replace("'", "''")


class DatabaseSnapshot:
    """The tables' rows as a group found them: `take` keeps them and empties
    the tables, `restore` deletes whatever the group left and loads them
    back, so a group removes only what it made."""

    def __init__(self, database):
        self.database = database
        self.saved = None

    def take(self):
        self.saved = self.database.dump()
        self.database.empty_tables()

    def restore(self):
        if self.saved is None:
            return
        self.database.run("DELETE FROM MAXID;")
        self.database.empty_tables()
        self.database.run(self.saved)
        self.saved = None


class PrivateDatabase:
    """A MariaDB of a group's own through scripts/mariadb.sh, in a folder
    made with mkdtemp below the work folder; a restart keeps its port."""

    SCRIPT = os.path.join(SOURCE_ROOT, "scripts", "mariadb.sh")

    def __init__(self, name):
        self.folder = tempfile.mkdtemp(prefix="e2e-%s-db-" % name, dir=WORK_BASE)

    def _script(self, action):
        subprocess.run(["bash", self.SCRIPT, action, self.folder], check=True, capture_output=True, timeout=180,
                       env=dict(os.environ, MARIADB_BUFFER_POOL="32M"))

    def start(self):
        self._script("start")

    def stop(self):
        self._script("stop")

    def remove(self):
        self.stop()
        remove_own_folder(self.folder)


class PrivateNamingService:
    """An omniNames of a group's own through scripts/omninames.sh, in a
    folder made with mkdtemp below the work folder: `script("fresh")`
    starts it with new data; "stop", then "start" (data kept) or "wipe"
    (data lost), take it away and bring it back on the same port."""

    SCRIPT = os.path.join(SOURCE_ROOT, "scripts", "omninames.sh")

    def __init__(self, name):
        self.folder = tempfile.mkdtemp(prefix="e2e-%s-names-" % name, dir=WORK_BASE)

    def script(self, action):
        subprocess.run(["bash", self.SCRIPT, action, self.folder], check=True, capture_output=True, timeout=120)

    def port(self):
        with open(os.path.join(self.folder, "port")) as f:
            return f.read().strip()

    def environment(self):
        """The variables of its clients: its empty omniORB configuration."""
        return {"OMNIORB_CONFIG": os.path.join(self.folder, "omniORB.cfg")}

    def remove(self):
        self.script("stop")
        remove_own_folder(self.folder)


# Held sessions and gates not yet closed: a group's stop closes those a
# failed case left, so that no lock of theirs blocks the restore of the
# database the next group finds.
LEFT_OPEN = []


def close_left_open():
    while LEFT_OPEN:
        LEFT_OPEN[-1].close()


class HeldSession:
    """A session of the database's root kept open between steps, as a probe
    that holds locks: `run` sends statements and returns their output lines
    once they ran (a statement that waits makes run wait)."""

    def __init__(self, database):
        LEFT_OPEN.append(self)
        self.process = subprocess.Popen(database._client() + ["jdfdb", "--batch", "--skip-column-names",
                                                              "--unbuffered", "--force"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, bufsize=1)
        self.lines = queue.Queue()
        self.count = 0
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def run(self, statements, timeout=60):
        self.count += 1
        marker = "held-session-%d" % self.count
        self.process.stdin.write("%s\nSELECT '%s';\n" % (statements, marker))
        self.process.stdin.flush()
        output = []
        end = time.time() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, end - time.time()))
            except queue.Empty:
                raise WaitTimeout("statements of the held session still running after %ds: %s"
                                  % (timeout, statements)) from None
            if line == marker:
                return output
            output.append(line)

    def close(self):
        if self not in LEFT_OPEN:
            return
        LEFT_OPEN.remove(self)
        self.process.stdin.close()
        stop_process(self.process, 30)
        self.reader.join(30)
        self.process.stdout.close()


class NamedLockGate:
    """Statements of the connector that meet a trigger's condition wait for
    a named lock the case holds, until `let_go`. The process list shows such
    a wait ('User lock'); InnoDB's lists of lock waits do not always show a
    statement that waits for a row. `close` lets go and drops the trigger;
    name names both."""

    def __init__(self, database, name, trigger, condition):
        self.database = database
        self.name = name
        database.run("DELIMITER //\n"
                     "CREATE TRIGGER %s %s FOR EACH ROW\n"
                     "  IF %s THEN\n"
                     "    SET @gate = GET_LOCK('%s', 600);\n"
                     "    SET @gate = RELEASE_LOCK('%s');\n"
                     "  END IF //\n"
                     "DELIMITER ;\n" % (name, trigger, condition, name, name))
        LEFT_OPEN.append(self)
        self.session = HeldSession(database)
        if self.session.run("SELECT GET_LOCK('%s', 0);" % name) != ["1"]:
            self.close()
            raise AssertionError("the lock %s is held by another session" % name)

    def waiting(self):
        """The MariaDB thread ids of the sessions that wait at the gate."""
        return [row["ID"] for row in self.database.rows(
            "SELECT ID FROM information_schema.PROCESSLIST WHERE STATE = 'User lock'")]

    def end_waiting(self):
        """Ends the waiting sessions; what they did is rolled back. A session
        may have ended by itself already, with its client gone."""
        for thread in self.waiting():
            try:
                self.database.run("KILL %d;" % int(thread))
            except subprocess.CalledProcessError:
                pass

    def let_go(self):
        """The waiting statements go on; later ones pass at once."""
        self.session.close()

    def close(self):
        if self not in LEFT_OPEN:
            return
        LEFT_OPEN.remove(self)
        self.let_go()
        self.database.run("DROP TRIGGER IF EXISTS %s;" % self.name)


# --- Job-server double ---------------------------------------------------------

ImportRecord = collections.namedtuple("ImportRecord", "id properties drops")


class JobServerDouble:
    """A qvjobserverd of the group's own, bound as name in the naming
    service names (a PrivateNamingService; its output in folder/log),
    stopped by its pid and driven with qvdoublectl. auto_print starts it in
    simulated-printer mode."""

    def __init__(self, folder, name, names, auto_print=False, pause_ms=100):
        self.folder = folder
        self.name = name
        self.names = names
        self.auto_print = auto_print
        self.pause_ms = pause_ms
        self.process = None
        # Every pid the double ran under.
        self.pids = []
        self.log_path = os.path.join(folder, "log")

    def start(self, timeout=30):
        """Starts the double and waits until it has bound its names."""
        os.makedirs(self.folder, exist_ok=True)
        # A restart's "ready" follows those of the earlier starts in the log.
        readies = self.readies()
        options = ["--names-port", self.names.port(), "--name", self.name]
        if self.auto_print:
            options += ["--auto-print", "--auto-print-pause-ms", str(self.pause_ms)]
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen(ending_with_test([os.path.join(BUILD_BIN, "qvjobserverd")] + options),
                                            stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                            env=dict(os.environ, **self.names.environment()))
        self.pids.append(self.process.pid)
        wait_until(lambda: self.readies() > readies or self.process.poll() is not None, timeout,
                   "the double %s to bind its names" % self.name)
        if self.process.poll() is not None:
            raise AssertionError("the double ended with %d while starting" % self.process.returncode)

    def readies(self):
        """How often the double's log says it bound its names."""
        if not os.path.exists(self.log_path):
            return 0
        with open(self.log_path, "rb") as f:
            return f.read().count(b"ready\n")

    def stop(self, timeout=20):
        """SIGTERM to the double's pid (SIGKILL and a failure after timeout
        seconds); fails unless it ended with 0, as after a sanitizer's
        report."""
        code = stop_process(self.process, timeout)
        self.process = None
        if code not in (0, None):
            raise AssertionError("the double ended with %d" % code)

    def kill(self):
        """SIGKILL to the double's pid, as a job server that crashed; waits
        until it ended. Its names stay bound."""
        kill_process(self.process)
        self.process = None

    def control(self, *arguments, timeout=30):
        """Runs qvdoublectl with the arguments and returns its output, read
        as UTF-8; bytes that are no UTF-8 (texts the connector sent in
        another encoding) stay as surrogate escapes."""
        result = subprocess.run([os.path.join(BUILD_BIN, "qvdoublectl"), "--names-port", self.names.port(),
                                 "--name", self.name] + [str(a) for a in arguments],
                                capture_output=True, encoding="utf-8", errors="surrogateescape", timeout=timeout,
                                env=dict(os.environ, **self.names.environment()))
        if result.returncode != 0:
            raise AssertionError("qvdoublectl %s failed (%d): %s" % (" ".join(map(str, arguments)),
                                                                      result.returncode, result.stderr))
        return result.stdout

    def imports(self):
        """Every Import the double took, as ImportRecord(id, [(name, value)], drops text)."""
        records = []
        lines = []
        # A value with line ends in it continues its record on further lines.
        for line in self.control("imports").split("\n"):
            if line.startswith("id=") or not lines:
                lines.append(line)
            else:
                lines[-1] += "\n" + line
        for line in filter(None, lines):
            fields = line.split("\t")
            properties = [tuple(field.split("=", 1)) for field in fields[1:-1]]
            records.append(ImportRecord(int(fields[0][len("id="):]), properties, fields[-1][len("drops="):]))
        return records

    def calls(self):
        """initialize, StagingBegun, UpdatePercentageRTLDownloaded and
        MoveRTLInPlace in call order, as (operation, arguments)."""
        return [tuple(line.split("\t", 1)) for line in self.control("calls").splitlines()]

    def emit(self, kind, **fields):
        """Publishes one event; fields are its IDL field names (a list value
        gives the field once per item, as "ink" does). The time.monotonic()
        at which it went."""
        return self.emit_all([(kind, fields)])[0]

    def emit_all(self, events):
        """Publishes events, (kind, fields as emit takes them) each, back to
        back from one qvdoublectl; the time.monotonic() at which each went."""
        words = []
        for kind, fields in events:
            words += ["--", kind] if words else [kind]
            for name, value in fields.items():
                for item in (value if isinstance(value, list) else [value]):
                    words.append("%s=%s" % (name, item))
        output = self.control("emit", *words)
        return [float(line[len("sent="):]) for line in output.splitlines() if line.startswith("sent=")]

    def set_auto_print(self, on):
        self.control("auto-print", "on" if on else "off")

    # What print_job's images use, per image: media printed (square feet),
    # media length (inches) and ink consumption (ml) by ink name.
    IMAGE_MEDIA_PRINTED = 7.5
    IMAGE_MEDIA_LENGTH = 20.0
    IMAGE_INKS = (("C", 0.25), ("M", 0.5), ("Y", 0.75), ("K", 1.0))
    IMAGE_SECONDS = 30

    def print_job(self, job_id, job_name, copies=2, media_product_id="Vinyl-54"):
        """Plays a printed job as the printer reports it: ticket active, one
        completed image per copy (54-inch web media, the IMAGE_ amounts,
        started one second apart from 2026-12-14 10:00:01) and ticket
        finished; the time.monotonic() at which that last event went."""
        self.emit("TicketStateChanged", status=3, ticketId=job_id, jobId=job_id)
        for copy in range(1, copies + 1):
            self.print_image(job_id, job_name, copy, copies, media_product_id)
        return self.emit("TicketStateChanged", status=0, ticketId=job_id, jobId=job_id)

    def print_image(self, job_id, job_name, copy, copies, media_product_id="Vinyl-54"):
        """The completed image of one copy of print_job's."""
        self.emit("PrintingImageComplete", jobId=job_id, jobName=job_name, printFunction=1,
                  copiesPrinted=copy, totalCopies=copies, completed="true", canceled="false",
                  timeStarted="2026-12-14 10:00:%02d" % copy, timeDuration=self.IMAGE_SECONDS,
                  timeUnits="seconds", imageWidth=50, imageLength=self.IMAGE_MEDIA_LENGTH,
                  mediaLength=self.IMAGE_MEDIA_LENGTH, printsPerJob=1, mediaName="Vinyl",
                  mediaIntegrationId=media_product_id, mediaType="Web", mediaWidth=54,
                  mediaPrinted=self.IMAGE_MEDIA_PRINTED, mediaUnits="inches",
                  ink=["%s:%s:ml" % ink for ink in self.IMAGE_INKS])

    def import_of(self, job_name):
        """The one Import whose JobName is job_name, or None (fails when
        there are several)."""
        found = [r for r in self.imports() if ("JobName", job_name) in r.properties]
        if len(found) > 1:
            raise AssertionError("%d imports of %s" % (len(found), job_name))
        return found[0] if found else None


# --- Loopback HTTP peers ----------------------------------------------------------

Request = collections.namedtuple("Request", "method path headers body received")


class Recorder:
    """A loopback HTTP/1.1 peer that records every request it receives
    (method, path, headers with lower-case names, de-chunked body, arrival
    time) and answers each with the status set by `answer_with` (200 at
    first) and a short text body; with without_length, as an HTTP/1.0
    server that ends the body by closing the connection."""

    # How long a held answer waits at most for release_answers.
    HOLD_SECONDS = 60

    def __init__(self, status=200, without_length=False):
        self.status = status
        self.requests = []
        self.condition = threading.Condition()
        # Cleared by hold_answers: requests are recorded but not answered.
        self.answering = threading.Event()
        self.answering.set()
        recorder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0" if without_length else "HTTP/1.1"

            def log_message(self, *arguments):
                pass

            def read_body(self):
                if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
                    body = b""
                    while True:
                        size = int(self.rfile.readline().split(b";")[0].strip(), 16)
                        if size == 0:
                            while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                                pass
                            return body
                        body += self.rfile.read(size)
                        self.rfile.readline()
                return self.rfile.read(int(self.headers.get("Content-Length", "0")))

            def handle_any(self):
                body = self.read_body()
                received = time.monotonic()
                headers = {name.lower(): value for name, value in self.headers.items()}
                with recorder.condition:
                    recorder.requests.append(Request(self.command, self.path, headers, body, received))
                    recorder.condition.notify_all()
                recorder.answering.wait(recorder.HOLD_SECONDS)
                with recorder.condition:
                    status = recorder.status
                answer = b"recorded"
                try:
                    self.send_response(status)
                    self.send_header("Content-Type", "text/plain")
                    if not without_length:
                        self.send_header("Content-Length", str(len(answer)))
                    self.end_headers()
                    self.wfile.write(answer)
                except (BrokenPipeError, ConnectionResetError):
                    # The sender ended while its request was held.
                    pass

            do_POST = do_GET = do_PUT = handle_any

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05},
                                       daemon=True)
        self.thread.start()

    def url(self, path="/"):
        return "http://127.0.0.1:%d%s" % (self.server.server_address[1], path)

    def answer_with(self, status):
        """Answers the requests from now on with status; how many came
        before."""
        with self.condition:
            self.status = status
            return len(self.requests)

    def hold_answers(self):
        """Records the requests from now on but answers none until
        release_answers (or HOLD_SECONDS)."""
        self.answering.clear()

    def release_answers(self):
        self.answering.set()

    def received(self, path=None):
        """The requests so far (to path only, when given)."""
        with self.condition:
            return [r for r in self.requests if path is None or r.path == path]

    def wait_for(self, count, timeout, path=None, log_source=None):
        """The first count requests (to path, when given), once they arrived."""
        found = wait_until(lambda: len(self.received(path)) >= count and self.received(path), timeout,
                           "%d request(s) at %s" % (count, self.url(path or "/")), log_source)
        return found[:count]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=5)


# --- The connector ----------------------------------------------------------------

def configuration_text(settings):
    """A "configuration.xml" of {"Section/Key": value} (int or text)."""
    sections = collections.OrderedDict()
    for key, value in settings.items():
        section, name = key.split("/", 1)
        sections.setdefault(section, []).append((name, value))
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<ticket>"]
    for section, entries in sections.items():
        lines.append("\t<%s>" % section)
        for name, value in entries:
            kind = "int" if isinstance(value, int) else "string"
            text = str(value).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            lines.append('\t\t<%s type="%s">%s</%s>' % (name, kind, text, name))
        lines.append("\t</%s>" % section)
    lines.append("</ticket>")
    return "\n".join(lines) + "\n"


class Connector:
    """One jdfsvc in folder (which must exist): `start` writes its
    configuration and step list there and waits until it serves; `stop`
    sends SIGTERM to its pid and waits for it to end."""

    def __init__(self, folder, database_host, names, job_server_name, settings=None, environment=None):
        self.folder = folder
        self.port = free_port()
        self.process = None
        # Every pid jdfsvc ran under.
        self.pids = []
        # Variables added to jdfsvc's environment.
        self.environment = dict(names.environment(), **(environment or {}))
        self.log_path = os.path.join(folder, "jdfsvc.log")
        self.settings = collections.OrderedDict([
            ("DB/IP", database_host),
            ("Listener/Port", self.port),
            ("Listener/FileCacheFolder", os.path.join(folder, "cache")),
            ("Listener/SleepTimeBetweenReads", 0),
            ("Listener/RegistrationKey", REGISTRATION_KEY),
            ("DownloadPath/Path", os.path.join(folder, "download")),
            ("LogPath/Path", os.path.join(folder, "log")),
            ("Temp/Path", os.path.join(folder, "temp")),
            ("Log/Level", 5),
            ("Log/JMF", 1),
            ("PrintServer/PollIntervalMs", 200),
            ("Controller/CloseCheckSeconds", 1),
            ("Corba/NameService", "corbaname::127.0.0.1:%s" % names.port()),
            ("Corba/JobServerName", job_server_name),
            ("Corba/CallTimeoutMs", 5000),
            ("Host/AddressInterfaces", "lo"),
            ("Host/HardwareInterface", "lo"),
        ])
        self.settings.update(settings or {})

    def write_files(self):
        for sub in ("cache", "download", "log", "temp"):
            os.makedirs(os.path.join(self.folder, sub), exist_ok=True)
        path = os.path.join(self.folder, "configuration.xml")
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(configuration_text(self.settings))
        modules = []
        for step in STEP_PLUGINS:
            built = os.path.join(BUILD_BIN, step)
            if os.path.exists(built):
                link = os.path.join(self.folder, step)
                if not os.path.lexists(link):
                    os.symlink(built, link)
                modules.append('  <Module Name="%s"/>' % step)
        with open(os.path.join(self.folder, "jdfproc.xml"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<JDFProcessors>\n%s\n</JDFProcessors>\n'
                    % "\n".join(modules))

    def start(self, timeout=60):
        """Starts jdfsvc once more in its folder (the log file grows) and
        waits until it listens on its JMF port, which it opens last."""
        self.write_files()
        # A library to preload goes to jdfsvc only, through env after
        # setpriv: a sanitized one cannot load into those programs. The
        # sanitizer runtimes jdfsvc links (a sanitized build) load first.
        environment = dict(self.environment)
        command = [os.path.join(BUILD_BIN, "jdfsvc")]
        preload = environment.pop("LD_PRELOAD", None)
        if preload:
            command = ["env", "LD_PRELOAD=" + " ".join(sanitizer_runtimes(command[0]) + [preload])] + command
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen(ending_with_test(command), cwd=self.folder,
                                            stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                            env=dict(os.environ, **environment))
        self.pids.append(self.process.pid)
        wait_until(lambda: self.listening() or self.process.poll() is not None, timeout,
                   "jdfsvc listening on port %d" % self.port, self)
        if self.process.poll() is not None:
            raise AssertionError("jdfsvc ended with %d while starting\n%s" % (self.process.returncode,
                                                                               self.log_tail()))

    def listening(self):
        """True when the JMF port takes a connection."""
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def stop(self, timeout=60):
        """SIGTERM to jdfsvc's pid; its exit status once it ended (SIGKILL
        and a failure after timeout seconds)."""
        try:
            code = stop_process(self.process, timeout)
        except AssertionError as error:
            raise AssertionError("jdfsvc: %s\n%s" % (error, self.log_tail()))
        self.process = None
        return code

    def kill(self):
        """SIGKILL to jdfsvc's pid, as a crash; waits until it ended."""
        kill_process(self.process)
        self.process = None

    def log_text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def log_tail(self, lines=80):
        try:
            return "\n".join(self.log_text().splitlines()[-lines:])
        except OSError as error:
            return "(no log: %s)" % error

    def url(self, path="/"):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def post(self, body, content_type=JMF_TYPE, path="/", timeout=60):
        """Posts body; returns (status, headers with lower-case names, body)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.request("POST", path, body=body, headers={"Content-Type": content_type})
            answer = connection.getresponse()
            return answer.status, {k.lower(): v for k, v in answer.getheaders()}, answer.read()
        finally:
            connection.close()

    def post_jmf(self, body, content_type=JMF_TYPE, path="/"):
        """Posts a JMF or a package and returns the answered JMF's root;
        fails with the log tail unless the answer is 200 with a JMF."""
        status, headers, answer = self.post(body, content_type, path)
        if status != 200 or not headers.get("content-type", "").startswith(JMF_TYPE):
            raise AssertionError("answer %d %s: %r\n%s" % (status, headers.get("content-type"), answer[:2000],
                                                           self.log_tail()))
        return parse_xml(answer)

    def response(self, body, content_type=JMF_TYPE, path="/"):
        """The one Response of the answer to a one-message JMF or package."""
        responses = self.post_jmf(body, content_type, path).findall(jdf("Response"))
        if len(responses) != 1:
            raise AssertionError("%d Responses in the answer" % len(responses))
        return responses[0]

    def submit(self, jdf_bytes, contents=(), sender="E2E Front End", **command):
        """Submits a job as a MIME package (SubmitQueueEntry with command's
        attributes: return_jmf, return_url, hold) and returns the Response."""
        body, content_type = mime_package(jmf_document(submit_queue_entry(**command), sender), jdf_bytes,
                                          contents)
        return self.response(body, content_type)

    def register_recipient(self, url, query_id):
        """Registers url as a JMF recipient with a "Register" body."""
        plain = "%s_QueryID:%s" % (url, query_id)
        scrambled = "".join(chr(ord(c) ^ ord(REGISTRATION_KEY[i % len(REGISTRATION_KEY)]))
                            for i, c in enumerate(plain))
        if "\0" in scrambled:
            raise ValueError("pick another registration text: it scrambles to a NUL")
        status, _, answer = self.post(b"Register" + scrambled.encode("latin-1"), "text/plain")
        if (status, answer) != (200, b"Registerd"):
            raise AssertionError("registration answered %d %r\n%s" % (status, answer, self.log_tail()))


def queue_entry_id(response):
    """The QueueEntryID of a Response's QueueEntry."""
    entry = response.find(jdf("QueueEntry"))
    if entry is None:
        raise AssertionError("no QueueEntry in %s" % ElementTree.tostring(response, encoding="unicode"))
    return entry.get("QueueEntryID")


# --- Groups ---------------------------------------------------------------------------

class Group:
    """What a set of cases shares: a working folder, a database snapshot, a
    naming service, a job-server double and one jdfsvc. `start` and `stop`
    fit setUpModule and tearDownModule (or setUpClass and tearDownClass)."""

    def __init__(self, name, auto_print=False, pause_ms=100, settings=None, environment=None):
        self.name = name
        self.auto_print = auto_print
        self.pause_ms = pause_ms
        self.extra_settings = settings or {}
        self.environment = environment or {}
        self.folder = None
        self.database = None
        self.snapshot = None
        self.names = None
        self.double = None
        self.connector = None
        self.recorders = []
        self.failed = False

    def start(self):
        os.makedirs(WORK_BASE, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix="e2e-%s-" % self.name, dir=WORK_BASE)
        self.database = Database()
        self.snapshot = DatabaseSnapshot(self.database)
        try:
            self.snapshot.take()
            self.names = PrivateNamingService(self.name)
            self.names.script("fresh")
            # A name of its own, so that a group's double is never taken for
            # another's, also in a naming service kept from an earlier start.
            self.double = JobServerDouble(os.path.join(self.folder, "double"),
                                          "E2E%s%d" % (re.sub("[^A-Za-z0-9]", "", self.name), os.getpid()),
                                          self.names, self.auto_print, self.pause_ms)
            self.double.start()
            work = os.path.join(self.folder, "connector")
            os.makedirs(work)
            self.connector = Connector(work, self.database.host(), self.names, self.double.name,
                                       self.extra_settings, self.environment)
            self.connector.start()
        except BaseException:
            self.failed = True
            self.stop()
            raise

    def recorder(self, status=200, without_length=False):
        """A new loopback peer, stopped with the group."""
        peer = Recorder(status, without_length)
        self.recorders.append(peer)
        return peer

    def wait_until(self, predicate, timeout, what):
        """wait_until with the connector's log on failure."""
        return wait_until(predicate, timeout, what, self.connector)

    def stop(self):
        problems = []
        if self.connector is not None:
            try:
                code = self.connector.stop()
                if code not in (0, None):
                    problems.append("jdfsvc ended with %d\n%s" % (code, self.connector.log_tail()))
            except AssertionError as error:
                problems.append(str(error))
        for peer in self.recorders:
            peer.stop()
        if self.names is not None:
            try:
                # Up again for the double's stop, after a case that took it away.
                self.names.script("start")
            except subprocess.SubprocessError as error:
                problems.append("the naming service: %s" % error)
        if self.double is not None:
            try:
                self.double.stop()
            except AssertionError as error:
                problems.append("the double: %s" % error)
        for what, program in (("jdfsvc", self.connector), ("the double", self.double)):
            reports = sanitizer_reports(program.pids, program.log_path) if program is not None else []
            if reports:
                problems.append("sanitizer reports of %s:\n%s" % (what, "\n".join(reports)))
        if self.names is not None:
            self.names.remove()
        close_left_open()
        if self.snapshot is not None:
            self.snapshot.restore()
        if self.folder is not None:
            if self.failed or problems:
                sys.stderr.write("e2e: kept %s for a look\n" % self.folder)
            else:
                remove_own_folder(self.folder)
        if problems:
            raise AssertionError("\n".join(problems))


class PrivateDatabaseGroup(Group):
    """A group whose connector and harness use a MariaDB of its own
    (`private`), which its cases may stop, start or reconfigure; the
    fixture's shared server is never touched. `globals` are SET GLOBAL
    assignments made before the connector starts."""

    def __init__(self, name, globals=(), **options):
        super().__init__(name, **options)
        self.globals = list(globals)
        self.private = None
        self.saved_folder = None

    def start(self):
        os.makedirs(WORK_BASE, exist_ok=True)
        self.private = PrivateDatabase(self.name)
        try:
            self.private.start()
        except BaseException:
            self.private.remove()
            raise
        # Database reaches the server of JOBSTORE_DB_DIR: this process's own
        # variable, pointed at the private folder.
        self.saved_folder = os.environ.get("JOBSTORE_DB_DIR")
        os.environ["JOBSTORE_DB_DIR"] = self.private.folder
        if self.globals:
            Database().run("".join("SET GLOBAL %s;" % assignment for assignment in self.globals))
        super().start()

    def stop(self):
        try:
            if self.private is not None:
                # Up again for the snapshot's restore, after a failed case.
                self.private.start()
            super().stop()
        finally:
            if self.saved_folder is not None:
                os.environ["JOBSTORE_DB_DIR"] = self.saved_folder
            if self.private is not None:
                self.private.remove()


def kept_events(connector):
    """(queue entry id, status) of each event that waits in the connector's
    kept-events files, in order: the printer's events that wait for the job
    database. A file is a journal of kept events, each marked once applied;
    a record being appended is left for the next look."""
    events = []
    for path in glob.glob(os.path.join(connector.folder, "KeptJobEvents*.xml")):
        with open(path, "rb") as f:
            data = f.read()
        data = data[:data.rfind(b"\n") + 1]
        if not data.strip():
            continue
        if not data.rstrip().endswith(b"</KeptJobEvents>"):
            data += b"</KeptJobEvents>"
        waiting = {}
        for number, record in enumerate(parse_xml(data)):
            seq = record.get("Seq", str(number))
            if record.tag == "Event":
                waiting[seq] = (record.get("QueueEntryID"), record.get("Status"))
            elif record.tag == "Applied":
                waiting.pop(seq, None)
        events += list(waiting.values())
    return events


def returned_tickets(recorder, job_id, path="/return"):
    """(request, JDF root) of each return package of job_id the recorder
    received."""
    found = []
    for request in recorder.received(path):
        parts = parse_mime(request.body, request.headers["content-type"])
        document = parse_xml(parts[1].get_payload(decode=True))
        if document.get("JobID") == job_id:
            found.append((request, document))
    return found


def returned_entries(recorder, path="/return"):
    """The queue entry id of each ReturnQueueEntry the recorder received."""
    found = []
    for request in recorder.received(path):
        jmf_part = parse_mime(request.body, request.headers["content-type"])[0]
        params = parse_xml(jmf_part.get_payload(decode=True)).find(".//" + jdf("ReturnQueueEntryParams"))
        found.append(params.get("QueueEntryID"))
    return found


class ConnectorTestCase(unittest.TestCase):
    """Cases of one group (class attribute group); a failing case keeps the
    group's folder and prints the tail of the connector's log."""
    group = None

    def run(self, result=None):
        result = result or self.defaultTestResult()
        problems_before = len(result.failures) + len(result.errors)
        super().run(result)
        if len(result.failures) + len(result.errors) > problems_before and self.group is not None:
            self.group.failed = True
            if self.group.connector is not None:
                sys.stderr.write("\n--- %s: tail of the connector's log ---\n%s\n"
                                 % (self.id(), self.group.connector.log_tail()))
        return result

    @property
    def connector(self):
        return self.group.connector

    @property
    def double(self):
        return self.group.double

    @property
    def database(self):
        return self.group.database

    def wait_until(self, predicate, timeout, what):
        return self.group.wait_until(predicate, timeout, what)

    def ticket_reaches(self, queue_entry_id, timeout=20, **columns):
        """The entry's JDFTICKET row once its columns hold the values given."""
        wanted = {name: str(value) for name, value in columns.items()}

        def matches():
            row = self.database.ticket(queue_entry_id)
            return row if row and all(row[name] == value for name, value in wanted.items()) else None

        return self.wait_until(matches, timeout, "entry %s with %s" % (queue_entry_id, wanted))

    def imported(self, job_id, timeout=20):
        """The double's one Import of printable_job(job_id), once it arrived."""
        return self.wait_until(lambda: self.double.import_of(job_name(job_id)), timeout,
                               "the import of %s" % job_id)


class OwnGroupTestCase(ConnectorTestCase):
    """Cases of a class with a group of its own (class attribute group),
    started before its first case and stopped after its last."""

    @classmethod
    def setUpClass(cls):
        cls.group.start()

    @classmethod
    def tearDownClass(cls):
        cls.group.stop()


def run_tests(argv=None):
    """Reads BUILD_BIN and WORK_BASE from the command line and runs the
    calling module's tests."""
    global BUILD_BIN, WORK_BASE
    argv = list(sys.argv if argv is None else argv)
    if len(argv) < 3:
        sys.stderr.write("usage: %s BUILD_BIN WORK_BASE [unittest options]\n" % argv[0])
        return 2
    BUILD_BIN, WORK_BASE = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    os.makedirs(WORK_BASE, exist_ok=True)
    program = unittest.main(module="__main__", argv=[argv[0]] + argv[3:], verbosity=2, exit=False)
    return 0 if program.result.wasSuccessful() else 1
