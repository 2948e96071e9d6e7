"""Loopback FTP server for transfer tests: serves the folder given as the
first argument on 127.0.0.1, prints its port and runs until killed.
Accounts: anonymous (read only), alice/secret and bob/tolvexirb (read and
write).

A second argument makes the server misbehave as a broken or hung peer does:
  silent-after-CMD  never answers the command CMD (USER, PASS, PASV, RETR...)
  stalled-in-file   sends the first half of a retrieved file, then nothing
                    while keeping the data connection open
  stalled-in-listing  sends the first half of a name listing (NLST), then
                    nothing while keeping the data connection open
  endless-listing   answers a name listing (NLST) with names that never end
  cut-file          sends the first half of a retrieved file, closes the data
                    connection and answers 426
  refuse-pasv       answers PASV with 425
  refuse-stor       answers STOR with 553
  cut-stor          closes the data connection of a STOR after its first
                    bytes and answers 426
Where it begins to hang, the server writes the file ".stalled" into the
served folder, so a test knows the client is waiting."""
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

ROOT = sys.argv[1]
FAULT = sys.argv[2] if len(sys.argv) > 2 else ""


def mark_stalled():
    with open(os.path.join(ROOT, ".stalled"), "w") as marker:
        marker.write(FAULT)


def hang():
    """Blocks the server for good: every connection of it stays silent."""
    mark_stalled()
    threading.Event().wait()


class HalfProducer:
    """The first half of some data, then the end (cut) or a hang (stalled)."""

    def __init__(self, data, stall):
        self.data = data
        self.stall = stall
        self.sent = False

    def more(self):
        if not self.sent:
            self.sent = True
            return self.data[: max(1, len(self.data) // 2)]
        if self.stall:
            hang()
        return b""


class EndlessProducer:
    """The same lines for ever."""

    def more(self):
        return b"job.jdf\r\n" * 1000


class FaultyDTPHandler(DTPHandler):
    def handle_read(self):
        if FAULT == "cut-stor" and self.receive and self.get_transmitted_bytes() > 0:
            self._resp = ("426 Connection closed; transfer aborted.", logging.debug)
            self.close()
            return
        super().handle_read()

    # pyftpdlib calls its read handler under this name too.
    handle_read_event = handle_read

    def close(self):
        if FAULT == "cut-file" and self.cmd == "RETR" and not self._closed:
            self._resp = ("426 Connection closed; transfer aborted.", logging.debug)
        super().close()


class FaultyFTPHandler(FTPHandler):
    dtp_handler = FaultyDTPHandler

    def process_command(self, cmd, *args, **kwargs):
        if FAULT == "silent-after-" + cmd:
            mark_stalled()
            return
        if FAULT == "refuse-pasv" and cmd == "PASV":
            self.respond("425 Cannot open passive connection.")
            return
        if FAULT == "refuse-stor" and cmd == "STOR":
            self.respond("553 Could not create file.")
            return
        super().process_command(cmd, *args, **kwargs)

    def ftp_RETR(self, file):
        if FAULT not in ("stalled-in-file", "cut-file"):
            return super().ftp_RETR(file)
        try:
            fd = self.run_as_current_user(self.fs.open, file, "rb")
        except OSError as err:
            self.respond("550 %s." % err.strerror)
            return None
        with fd:
            data = fd.read()
        self.push_dtp_data(HalfProducer(data, FAULT == "stalled-in-file"), isproducer=True, cmd="RETR")
        return file

    def ftp_NLST(self, path):
        if FAULT == "endless-listing":
            self.push_dtp_data(EndlessProducer(), isproducer=True, cmd="NLST")
            return path
        if FAULT != "stalled-in-listing":
            return super().ftp_NLST(path)
        listing = "\r\n".join(sorted(self.run_as_current_user(self.fs.listdir, ROOT))) + "\r\n"
        self.push_dtp_data(HalfProducer(listing.encode(), True), isproducer=True, cmd="NLST")
        return path


def main():
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(ROOT)
    authorizer.add_user("alice", "secret", ROOT, perm="elradfmw")
    authorizer.add_user("bob", "tolvexirb", ROOT, perm="elradfmw")
    handler = FaultyFTPHandler if FAULT else FTPHandler
    handler.authorizer = authorizer
    logging.basicConfig(level=logging.ERROR)
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


main()
