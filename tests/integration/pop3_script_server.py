#!/usr/bin/python3
"""A scripted POP3 server on 127.0.0.1 for driving a mail checker through chosen replies.

Library use:

    server = ScriptServer([
        Session(greeting=Reply(b"+OK ready\r\n"), rules=[
            Rule("USER u", Reply(b"+OK\r\n")),
            Rule(re.compile(r"PASS .*"), Reply(b"+OK\r\n")),
            Rule("STAT", Reply(b"+OK 1 10\r\n", b"", pieces=[3, 7])),   # sent in chosen pieces
            Rule("UIDL", Reply(b"+OK\r\n1 a\r\n", close=True)),         # close mid-listing
            Rule("TOP 1 0", SILENCE),                                   # never answer
        ]),
        ...                                                             # one Session per connection
    ])
    server.start(); port = server.port; ...; server.stop()
    server.commands(0)   # every command line the first connection received, CR LF removed

TLS: ScriptServer(sessions, tls=context) wraps every connection in TLS from its first byte (an
ssl.SSLContext of the server side); Reply(b"+OK\r\n", start_tls=context) starts TLS on the
connection right after that reply, as a server does after STLS.

A command matches the first rule whose text equals it (or whose compiled pattern fullmatches it)
and that still has uses left; a command that matches no rule gets "-ERR". Connections are served
in the order they arrive: connection i plays session i; connections beyond the script get a
session that refuses everything.

Command line: pop3_script_server.py SCENARIO.json prints "PORT <n>" and serves until killed.
SCENARIO.json: {"sessions": [{"greeting": R, "rules": [{"match": "USER u", "reply": R}, ...]}]}
where R is {"text": "...", "pieces": [sizes], "pause": seconds, "close": bool} or
{"silence": true}; "match_re" instead of "match" takes a pattern; "text" is sent as UTF-8
unless "hex" gives the bytes.
"""

import json
import re
import signal
import socket
import ssl
import sys
import threading
import time


class Reply:
    """Bytes to send, optionally cut into pieces of the given sizes with a pause between them,
    optionally followed by closing the connection (close=True), resetting it (reset=True) or a
    TLS handshake as the server (start_tls=an ssl.SSLContext)."""

    def __init__(self, data=b"", pieces=None, pause=0.05, close=False, reset=False, start_tls=None):
        self.data = data if isinstance(data, bytes) else data.encode("utf-8")
        self.pieces = pieces
        self.pause = pause
        self.close = close
        self.reset = reset
        self.start_tls = start_tls

    def chunks(self):
        if not self.pieces:
            return [self.data] if self.data else []
        out, pos = [], 0
        for size in self.pieces:
            out.append(self.data[pos:pos + size])
            pos += size
        if pos < len(self.data):
            out.append(self.data[pos:])
        return [c for c in out if c]


class Flood:
    """A reply that never ends: `head`, then `chunk` again and again (every `pause` seconds, or as
    fast as the client reads) until the client goes away or the server stops."""

    def __init__(self, head, chunk, pause=0.0):
        self.head = head
        self.chunk = chunk
        self.pause = pause
        self.sent = 0


class _Silence:
    def __repr__(self):
        return "SILENCE"


SILENCE = _Silence()


class Rule:
    """match: exact command text (without CR LF), a compiled pattern, or a callable(command) -> bool.
    action: a Reply, SILENCE, or a callable(command) -> Reply/SILENCE. uses: None = unlimited."""

    def __init__(self, match, action, uses=None):
        self.match = match
        self.action = action
        self.uses = uses

    def matches(self, command):
        if self.uses is not None and self.uses <= 0:
            return False
        if isinstance(self.match, str):
            return command == self.match
        if isinstance(self.match, re.Pattern):
            return self.match.fullmatch(command) is not None
        return bool(self.match(command))


class Session:
    def __init__(self, greeting, rules=(), unknown=b"-ERR unknown command\r\n"):
        self.greeting = greeting
        self.rules = list(rules)
        self.unknown = unknown


REFUSE_ALL = Session(Reply(b"-ERR no session scripted for this connection\r\n"))


def top_reply(message, lines):
    """The reply to TOP n lines for a message of CR LF lines: the header, the blank line, at most
    that many body lines, dot-stuffed and terminated."""
    head, _, body = message.partition(b"\r\n\r\n")
    body_lines = body.split(b"\r\n")[:-1] if body else []
    kept = head.split(b"\r\n") + [b""] + body_lines[:lines]
    return b"+OK\r\n" + b"".join((b"." + p if p.startswith(b".") else p) + b"\r\n" for p in kept) + b".\r\n"


def mailbox_rules(messages, uids=None, deleted=None, stat_reply=None):
    """Rules of a small well-behaved mailbox: STAT, UIDL, TOP n k, DELE n, QUIT.
    messages: list of bytes (CR LF lines, without the terminating dot line).
    deleted: a list that receives the numbers of DELE commands."""
    uids = uids or ["uid-%04d" % (i + 1) for i in range(len(messages))]
    size = sum(len(m) for m in messages)
    listing = b"".join(b"%d %s\r\n" % (i + 1, u.encode()) for i, u in enumerate(uids))

    def top(command):
        n, lines = (int(x) for x in command.split()[1:3])
        if not 1 <= n <= len(messages):
            return Reply(b"-ERR no such message\r\n")
        return Reply(top_reply(messages[n - 1], lines))

    def dele(command):
        if deleted is not None:
            deleted.append(int(command.split()[1]))
        return Reply(b"+OK deleted\r\n")

    return [
        Rule("STAT", Reply(stat_reply or b"+OK %d %d\r\n" % (len(messages), size))),
        Rule("UIDL", Reply(b"+OK\r\n" + listing + b".\r\n")),
        Rule(re.compile(r"TOP \d+ \d+"), top),
        Rule(re.compile(r"DELE \d+"), dele),
        Rule("QUIT", Reply(b"+OK bye\r\n", close=True)),
    ]


class ScriptServer:
    def __init__(self, sessions, port=0, tls=None):
        self.sessions = list(sessions)
        self.tls = tls
        self._commands = []          # per connection: list of command texts
        self._early = []             # per connection: commands that came before the reply to the last one was complete
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._threads = []
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", port))
        self._listener.listen(16)
        self._listener.settimeout(0.2)
        self.port = self._listener.getsockname()[1]

    def start(self):
        t = threading.Thread(target=self._accept_loop, daemon=True)
        t.start()
        self._threads.append(t)
        return self

    def stop(self):
        self._stop.set()
        for t in self._threads:
            t.join(timeout=5)
        self._listener.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def connection_count(self):
        with self._lock:
            return len(self._commands)

    def early(self, index):
        """Commands of connection index whose reply in pieces the client did not wait for: its next
        command had come before the last piece was sent."""
        with self._lock:
            return list(self._early[index]) if index < len(self._early) else []

    def commands(self, index):
        """Commands received on connection index (0-based), CR LF removed; [] if it never came."""
        with self._lock:
            return list(self._commands[index]) if index < len(self._commands) else []

    def _accept_loop(self):
        while not self._stop.is_set():
            try:
                conn, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            with self._lock:
                index = len(self._commands)
                self._commands.append([])
                self._early.append([])
            session = self.sessions[index] if index < len(self.sessions) else REFUSE_ALL
            t = threading.Thread(target=self._serve, args=(conn, index, session), daemon=True)
            t.start()
            self._threads.append(t)

    def _waiting(self, conn):
        if isinstance(conn, ssl.SSLSocket):
            return conn.pending() > 0  # a TLS socket takes no recv flags
        try:
            return bool(conn.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT))
        except (BlockingIOError, socket.timeout):
            return False

    def _flood(self, conn, action):
        conn.sendall(action.head)
        action.sent += len(action.head)
        while not self._stop.is_set():
            if action.pause:
                time.sleep(action.pause)
            conn.sendall(action.chunk)
            action.sent += len(action.chunk)

    def _send(self, conn, action, index=None, pending=b""):
        """Plays one action; returns False when the connection is finished."""
        if action is SILENCE:
            return True
        if isinstance(action, Flood):
            self._flood(conn, action)
            return False
        chunks = action.chunks()
        for i, chunk in enumerate(chunks):
            if i:
                time.sleep(action.pause)
            if i and i == len(chunks) - 1 and index is not None and (pending or self._waiting(conn)):
                # A client that waits for each reply cannot have sent anything yet.
                with self._lock:
                    self._early[index].append(self._commands[index][-1])
            conn.sendall(chunk)
        if action.reset:
            # SO_LINGER 0 makes close() send RST instead of FIN.
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            return False
        if action.close:
            conn.shutdown(socket.SHUT_WR)
            return False
        return True

    @staticmethod
    def _secure(conn, context):
        """The TLS handshake as the server; a client that gives up ends the session (OSError)."""
        conn.settimeout(10)
        conn = context.wrap_socket(conn, server_side=True)
        conn.settimeout(0.2)
        return conn

    def _serve(self, conn, index, session):
        pending = b""
        try:
            if self.tls is not None:
                conn = self._secure(conn, self.tls)
            conn.settimeout(0.2)
            if not self._send(conn, session.greeting):
                return
            while not self._stop.is_set():
                try:
                    data = conn.recv(4096)
                except socket.timeout:
                    continue
                if not data:
                    return
                pending += data
                while b"\r\n" in pending:
                    line, pending = pending.split(b"\r\n", 1)
                    command = line.decode("latin-1")
                    with self._lock:
                        self._commands[index].append(command)
                    action = self._action_for(session, command)
                    if not self._send(conn, action, index, pending):
                        return
                    if isinstance(action, Reply) and action.start_tls is not None:
                        conn = self._secure(conn, action.start_tls)
        except OSError:
            return
        finally:
            conn.close()

    @staticmethod
    def _action_for(session, command):
        for rule in session.rules:
            if rule.matches(command):
                if rule.uses is not None:
                    rule.uses -= 1
                action = rule.action
                return action(command) if callable(action) and not isinstance(action, Reply) else action
        return Reply(session.unknown)


def _reply_from_json(item):
    if item.get("silence"):
        return SILENCE
    data = bytes.fromhex(item["hex"]) if "hex" in item else item.get("text", "").encode("utf-8")
    return Reply(data, pieces=item.get("pieces"), pause=item.get("pause", 0.05),
                 close=item.get("close", False), reset=item.get("reset", False))


def sessions_from_json(doc):
    sessions = []
    for s in doc["sessions"]:
        rules = []
        for r in s.get("rules", []):
            match = re.compile(r["match_re"]) if "match_re" in r else r["match"]
            rules.append(Rule(match, _reply_from_json(r["reply"]), r.get("uses")))
        sessions.append(Session(_reply_from_json(s["greeting"]), rules))
    return sessions


def main(argv):
    if len(argv) != 2:
        print("usage: pop3_script_server.py SCENARIO.json", file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        server = ScriptServer(sessions_from_json(json.load(f)))
    server.start()
    print("PORT %d" % server.port, flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        while True:
            time.sleep(1)
    except KeyboardInterrupt:
        pass
    finally:
        # Counts only: the commands may hold passwords.
        for i in range(server.connection_count()):
            print("connection %d: %d commands" % (i, len(server.commands(i))), flush=True)
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
