"""A trusted peer manager, for the test that a manager counts the connections of the managers
it believes: it announces itself with 10 connections until the file named by its third
argument exists, then with none. After each announcement it asks the real manager for its
status until the answer shows the manager refusing (then accepting), and logs "refusing" and
"accepting". Bounded: 30 seconds. Arguments: the log file, the real manager's address, the
trigger file, this peer's address."""
import os
import select
import socket
import struct
import sys
import time

log_path, real, trigger, own_text = sys.argv[1:5]


def ip(text):
    return struct.unpack("!I", socket.inet_aton(text))[0]


def datagram(command, value, connections):
    record = struct.pack("<H", 1) + struct.pack("!H", 3707) + struct.pack("!I", ip(own_text))
    record += struct.pack("<iiI", connections, 0, 1 << 20) + b"PEER\0\0".ljust(100, b"\0")
    return struct.pack("<ii", command, value) + record


sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
sock.bind(("", 3709))
end = time.monotonic() + 30
with open(log_path, "a") as log:
    for busy, word in ((True, "refusing"), (False, "accepting")):
        while not busy and not os.path.exists(trigger) and time.monotonic() < end:
            time.sleep(0.01)
        while time.monotonic() < end:
            sock.sendto(datagram(1, 1, 10 if busy else 0), ("255.255.255.255", 3709))
            sock.sendto(datagram(0, 0, 0), (real, 3709))
            seen = None
            wait = time.monotonic() + 0.2
            while seen is None and time.monotonic() < wait:
                ready, _, _ = select.select([sock], [], [], 0.05)
                if not ready:
                    continue
                data, sender = sock.recvfrom(256)
                if sender[0] == real and len(data) == 128 and data[:4] == b"\0\0\0\0":
                    seen = struct.unpack("<H", data[8:10])[0]
            if seen == (0 if busy else 1):
                log.write(word + "\n")
                log.flush()
                break
