#!/usr/bin/python3
"""A TCP proxy on 127.0.0.1 that adds a round-trip time and nothing else.

    latency_proxy.py --rtt 20 [--listen PORT] [--target-host 127.0.0.1] TARGET_PORT

Every connection accepted is forwarded to the target. Each chunk read from either side is written
to the other side half a round trip (RTT/2) after the moment it was read, in the order read; there
is no pacing and no throughput limit beyond that (a chunk is whatever one recv returned, up to
256 KiB). An end of stream or a reset on one side reaches the other side after the same delay, as
a half close, so a server's close after QUIT arrives where a real network would bring it.

As a module:

    with LatencyProxy(target_port, rtt_ms=20) as proxy:
        ...connect to 127.0.0.1:proxy.port...
"""

import argparse
import collections
import socket
import sys
import threading
import time

CHUNK = 256 * 1024


class _Direction:
    """One way of one connection: a reader that stamps each chunk with its due time and a writer
    that sends it then. Two threads so that a slow writer never delays the reading."""

    def __init__(self, src, dst, delay, on_done):
        self.src, self.dst, self.delay, self.on_done = src, dst, delay, on_done
        self.queue = collections.deque()
        self.ready = threading.Condition()
        self.threads = [threading.Thread(target=self._read, daemon=True),
                        threading.Thread(target=self._write, daemon=True)]

    def start(self):
        for t in self.threads:
            t.start()

    def _put(self, item):
        with self.ready:
            self.queue.append((time.monotonic() + self.delay, item))
            self.ready.notify()

    def _read(self):
        try:
            while True:
                data = self.src.recv(CHUNK)
                if not data:
                    break
                self._put(data)
        except OSError:
            pass
        self._put(None)  # the end of the stream travels with the same delay as the data

    def _write(self):
        try:
            while True:
                with self.ready:
                    while not self.queue:
                        self.ready.wait()
                    due, data = self.queue.popleft()
                wait = due - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                if data is None:
                    self.dst.shutdown(socket.SHUT_WR)
                    break
                self.dst.sendall(data)
        except OSError:
            # The receiving side is gone: stop reading from the sending side too.
            try:
                self.src.shutdown(socket.SHUT_RD)
            except OSError:
                pass
        self.on_done()

    def join(self, timeout=None):
        for t in self.threads:
            t.join(timeout)


class _Connection:
    def __init__(self, client, server, delay):
        self.client, self.server = client, server
        self.lock = threading.Lock()
        self.open_directions = 2
        self.directions = [_Direction(client, server, delay, self._direction_done),
                           _Direction(server, client, delay, self._direction_done)]

    def start(self):
        for d in self.directions:
            d.start()

    def _direction_done(self):
        with self.lock:
            self.open_directions -= 1
            last = self.open_directions == 0
        if last:
            self.close()

    def close(self):
        for s in (self.client, self.server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


class LatencyProxy:
    def __init__(self, target_port, rtt_ms, target_host="127.0.0.1", listen_port=0, listen_host="127.0.0.1"):
        self.target = (target_host, target_port)
        self.delay = rtt_ms / 2000.0
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((listen_host, listen_port))
        self.port = self.listener.getsockname()[1]
        self.connections = []
        self.failures = 0  # accepted connections the target refused
        self._thread = None
        self._stopping = False

    def start(self):
        self.listener.listen(16)
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()
        return self

    def _accept(self):
        while not self._stopping:
            try:
                client, _ = self.listener.accept()
            except OSError:
                break
            try:
                server = socket.create_connection(self.target, timeout=10)
                server.settimeout(None)
            except OSError:
                self.failures += 1
                client.close()
                continue
            for s in (client, server):
                # Small writes such as POP3 commands must leave at once, not wait for Nagle.
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            conn = _Connection(client, server, self.delay)
            self.connections.append(conn)
            conn.start()

    def stop(self):
        self._stopping = True
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        if self._thread:
            self._thread.join(5)
        for conn in self.connections:
            conn.close()
        for conn in self.connections:
            for d in conn.directions:
                d.join(1)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("target_port", type=int, help="the port forwarded to")
    ap.add_argument("--target-host", default="127.0.0.1")
    ap.add_argument("--rtt", type=float, required=True, help="round-trip time to add, milliseconds")
    ap.add_argument("--listen", type=int, default=0, help="port to listen on, 127.0.0.1 (default: a free one)")
    args = ap.parse_args(argv[1:])
    with LatencyProxy(args.target_port, args.rtt, args.target_host, args.listen) as proxy:
        print("127.0.0.1:%d -> %s:%d, round trip +%g ms; Ctrl-C stops it"
              % (proxy.port, args.target_host, args.target_port, args.rtt), flush=True)
        try:
            while True:
                time.sleep(1)
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
