"""Loopback FTP server for transfer tests: serves the folder given as the
first argument on 127.0.0.1, prints its port and runs until killed.
Accounts: anonymous (read only), alice/secret and bob/tolvexirb (read and
write)."""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root = sys.argv[1]
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root)
    authorizer.add_user("alice", "secret", root, perm="elradfmw")
    authorizer.add_user("bob", "tolvexirb", root, perm="elradfmw")
    handler = FTPHandler
    handler.authorizer = authorizer
    logging.basicConfig(level=logging.ERROR)
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


main()
