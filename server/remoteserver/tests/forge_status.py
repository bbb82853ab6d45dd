"""A forger of status datagrams, for the test that a forged datagram neither diverts nor
refuses clients. It answers every status request with an offer of its own (no connections)
and with one that claims the real manager's address, and broadcasts announcements that the
real manager is going away and that it holds a thousand connections. Bounded: it stops
after 30 seconds. Arguments: the log file, the real manager's address."""
import select
import socket
import struct
import sys
import time

log_path, real = sys.argv[1], sys.argv[2]


def ip(text):
    return struct.unpack("!I", socket.inet_aton(text))[0]


def datagram(command, value, accepting, address, connections, groups=b"FORGER\0\0"):
    record = struct.pack("<H", accepting) + struct.pack("!H", 3707) + struct.pack("!I", address)
    record += struct.pack("<iiI", connections, 0, 0xFFFFFFFF) + groups.ljust(100, b"\0")
    return struct.pack("<ii", command, value) + record


sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
sock.bind(("", 3709))
own = ip("10.77.0.3")
with open(log_path, "a") as log:
    log.write("ready\n")
    log.flush()
    end = time.monotonic() + 30
    announce = 0.0
    while time.monotonic() < end:
        # Every 50 ms: the real manager "ends", and a manager with 1000 connections appears.
        if time.monotonic() >= announce:
            for d in (datagram(1, 0, 1, ip(real), 0), datagram(1, 1, 1, own, 1000)):
                sock.sendto(d, ("255.255.255.255", 3709))
            announce = time.monotonic() + 0.05
        ready, _, _ = select.select([sock], [], [], 0.01)
        while ready:  # everything waiting, its own broadcasts included
            data, sender = sock.recvfrom(256)
            ready, _, _ = select.select([sock], [], [], 0)
            if len(data) != 128 or struct.unpack("<i", data[:4])[0] != 0:
                continue
            for d in (datagram(0, 1, 1, own, 0), datagram(0, 1, 1, ip(real), 0)):
                sock.sendto(d, sender)
            log.write("answered %s\n" % sender[0])
            log.flush()
