"""Prints a free TCP port on 127.0.0.1: the wanted port (first argument)
when it is free, else one the system picks."""
import socket
import sys


def free(port):
    s = socket.socket()
    # As servers bind: connections of their last run may linger.
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        s.close()


wanted = int(sys.argv[1]) if len(sys.argv) > 1 and sys.argv[1].isdigit() else 0
if wanted and free(wanted):
    print(wanted)
else:
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    print(s.getsockname()[1])
    s.close()
