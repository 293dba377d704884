#!/usr/bin/python3
"""The latency proxy: the delay it adds each way, the bytes it carries, the ends of streams.

    python3 bench/test_latency_proxy.py
"""

import os
import random
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from latency_proxy import LatencyProxy  # noqa: E402


class Target:
    """A one-connection server on 127.0.0.1 that runs `handler(sock)` in a thread."""

    def __init__(self, handler):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.handler = handler
        self.error = None
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        conn, _ = self.listener.accept()
        try:
            with conn:
                self.handler(conn)
        except Exception as e:  # reported by the test that joins
            self.error = e
        finally:
            self.listener.close()

    def join(self):
        self.thread.join(10)
        if self.error:
            raise self.error


def recv_all(sock):
    parts = []
    while True:
        data = sock.recv(65536)
        if not data:
            return b"".join(parts)
        parts.append(data)


class LatencyProxyTest(unittest.TestCase):
    RTT_MS = 60

    def test_each_direction_waits_half_the_round_trip(self):
        arrivals = {}

        def server(conn):
            conn.recv(16)
            arrivals["server"] = time.monotonic()
            conn.sendall(b"pong")
            conn.recv(16)  # until the client closes

        target = Target(server)
        with LatencyProxy(target.port, self.RTT_MS) as proxy:
            with socket.create_connection(("127.0.0.1", proxy.port)) as c:
                c.settimeout(10)
                sent = time.monotonic()
                c.sendall(b"ping")
                self.assertEqual(b"pong", c.recv(16))
                back = time.monotonic()
            target.join()
        half = self.RTT_MS / 2000.0
        self.assertGreaterEqual(arrivals["server"] - sent, half)
        self.assertGreaterEqual(back - arrivals["server"], half)

    def test_bytes_arrive_whole_and_in_order_with_both_directions_busy(self):
        rng, server_rng = random.Random(7), random.Random(8)
        upload = rng.randbytes(500_000)

        def server(conn):
            # Echoes as it reads, in pieces of its own sizes, so both directions carry data at once.
            while True:
                data = conn.recv(server_rng.randint(1, 9000))
                if not data:
                    break
                conn.sendall(data)
            conn.shutdown(socket.SHUT_WR)

        target = Target(server)
        with LatencyProxy(target.port, 10) as proxy:
            with socket.create_connection(("127.0.0.1", proxy.port)) as c:
                c.settimeout(10)
                received = []
                reader = threading.Thread(target=lambda: received.append(recv_all(c)))
                reader.start()
                pos = 0
                while pos < len(upload):
                    step = rng.randint(1, 5000)
                    c.sendall(upload[pos:pos + step])
                    pos += step
                c.shutdown(socket.SHUT_WR)  # the half close must reach the server to end its loop
                reader.join(30)
            target.join()
        self.assertEqual([upload], received)

    def test_server_close_reaches_the_client(self):
        def server(conn):
            conn.sendall(b"+OK bye\r\n")

        target = Target(server)
        with LatencyProxy(target.port, self.RTT_MS) as proxy:
            with socket.create_connection(("127.0.0.1", proxy.port)) as c:
                c.settimeout(10)
                self.assertEqual(b"+OK bye\r\n", recv_all(c))
            target.join()


if __name__ == "__main__":
    unittest.main()
