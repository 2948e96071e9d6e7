"""Short polling waits for the program tests written in Python."""

import socket
import time


def wait_for(condition, seconds=20.0):
    """True once condition() is; polls every 50 ms for at most seconds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def listening(port):
    """True when something accepts connections on 127.0.0.1:port."""
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0
