#!/usr/bin/env python3
"""A reference client of the report-server protocol, written from the packet layout alone
(struct, big-endian): int32 length of the rest, int32 operation, the arguments (the server
supplies the session handle itself); the reply an int32 length and its content. It prints one job and writes the file the server returns.

  reference_client.py job --port P [--source ADDR] --form F --pages N --file-mode M --out PATH
                          [--spool NAME] [--size N]
  reference_client.py raw --port P [--source ADDR] --hex BYTES   (sends bytes, prints the reply)
"""
import argparse
import json
import socket
import struct
import sys

FILE_OPS = (2, 15, 57, 66)


def i32(v):
    return ('i', v)


def s(v):
    return ('s', v)


def encode(op, args):
    body = struct.pack('>i', op)
    for kind, v in args:
        if kind == 'i':
            body += struct.pack('>i', v)
        elif kind == 'd':
            body += struct.pack('>d', v)
        elif v is None:
            body += struct.pack('>i', -1)
        else:
            b = v.encode('cp932') if isinstance(v, str) else v
            body += struct.pack('>i', len(b)) + b
    return struct.pack('>i', len(body)) + body


class Client:
    def __init__(self, port, source=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.settimeout(60)
        if source:
            self.sock.bind((source, 0))
        self.sock.connect(('127.0.0.1', port))

    def read_exact(self, n):
        out = bytearray()
        while len(out) < n:
            chunk = self.sock.recv(min(n - len(out), 1 << 20))
            if not chunk:
                raise EOFError('connection closed after %d of %d bytes' % (len(out), n))
            out += chunk
        return bytes(out)

    def reply(self):
        (length,) = struct.unpack('>i', self.read_exact(4))
        return self.read_exact(length)

    def call(self, op, *args, out=None):
        """The status; for the file operations the returned file is written to out."""
        self.sock.sendall(encode(op, args))
        body = self.reply()
        (status,) = struct.unpack('>i', body[:4])
        rest = body[4:]
        if op in FILE_OPS and rest:
            (size,) = struct.unpack('>i', rest[:4])
            rest = rest[4:]
            if size == -1:
                hi, lo = struct.unpack('>iI', rest[:8])
                size = (hi << 32) | lo
                rest = rest[8:]
            if len(rest) == size:
                data_chunks = [rest]
                streamed = False
            elif len(rest) == 0:
                data_chunks = None
                streamed = True
            else:
                raise ValueError('broken reply: %d bytes for a file of %d' % (len(rest), size))
            if size and out:
                with open(out, 'wb') as f:
                    if streamed:
                        left = size
                        while left:
                            chunk = self.read_exact(min(left, 1 << 20))
                            f.write(chunk)
                            left -= len(chunk)
                    else:
                        f.write(data_chunks[0])
            self.last_file = {'size': size, 'streamed': streamed}
        return status


def job(a):
    c = Client(a.port, a.source)
    st = {}
    h = c.call(1)
    st['init'] = h
    if a.spool:
        st['spool'] = c.call(51, s(a.spool))
    st['form'] = c.call(3, s(a.form), i32(1))
    pages = []
    for p in range(1, a.pages + 1):
        if a.size is not None:
            pages.append(c.call(5, s('SIZE'), s(str(a.size))))
        pages.append(c.call(5, s('TITLE'), s('Report server page')))
        pages.append(c.call(5, s('PAGENO'), s('%d / %d' % (p, a.pages))))
        pages.append(c.call(4))
    st['pages'] = pages
    c.last_file = None
    if a.file_mode is None:
        st['quit'] = c.call(2, out=a.out)
    else:
        st['quit'] = c.call(2, i32(a.file_mode), out=a.out)
    st['file'] = c.last_file
    print(json.dumps(st))


def raw(a):
    c = Client(a.port, a.source)
    c.sock.sendall(bytes.fromhex(a.hex))
    try:
        print(c.reply().hex())
    except EOFError:
        print('closed')


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest='cmd', required=True)
    j = sub.add_parser('job')
    r = sub.add_parser('raw')
    for q in (j, r):
        q.add_argument('--port', type=int, required=True)
        q.add_argument('--source')
    j.add_argument('--form', required=True)
    j.add_argument('--pages', type=int, default=3)
    j.add_argument('--file-mode', type=int)
    j.add_argument('--out')
    j.add_argument('--spool')
    j.add_argument('--size', type=int)
    r.add_argument('--hex', required=True)
    a = p.parse_args()
    job(a) if a.cmd == 'job' else raw(a)


if __name__ == '__main__':
    sys.exit(main())
