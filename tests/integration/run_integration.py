#!/usr/bin/python3
"""Integration scenarios for larkcheck over real sockets.

    run_integration.py [--suite scripted|timeout|dovecot|hostile|tls|pipeline|all] PATH/TO/larkcheck[.exe]

A path ending in .exe runs under wine (the caller sets up WINEPREFIX and the wineserver).
Suites:
  scripted  one check cycle over many accounts of a scripted server: refusals at every step,
            replies cut into pieces, deletion of advertising mail, target addresses; CLI errors
  timeout   four cycles in parallel that each end by the 30 s reply time-out: a close in
            mid-listing, a silent server, an unresolvable host, a refused connection
  dovecot   a private Dovecot: USER/PASS and APOP, 200 ISO-2022-JP messages, nothing new on
            the second check, advertising mail deleted on the server and copied to Erased.txt,
            the headers of today's mailers (UTF-8, Q-encoded Latin-1, Shift_JIS, cut ISO-2022-JP)
  hostile   a flood, a trickle, a connect that never completes, replies in small pieces
  tls       POP3S and STLS against Dovecot with a test CA's certificate; a refused STLS; a
            certificate for another name, of an unknown issuer, expired; a pinned self-signed
            one and a changed one (certificates made for the run with the openssl command)
  pipeline  a first check of 3,000 messages on Dovecot, TOPs pipelined, and the same mailbox
            behind a proxy that hides PIPELINING: the same rows and seen files
Exit status 0 when every check passed, 1 otherwise.
"""

import argparse
import base64
import difflib
import hashlib
import json
import os
import poplib
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from pop3_script_server import SILENCE, Flood, Reply, Rule, ScriptServer, Session, mailbox_rules, top_reply  # noqa: E402
from dovecot_rig import DovecotRig, RigError, encoded_word  # noqa: E402
from tls_pki import Pki, PkiError  # noqa: E402

ADVERT = "未承諾広告※"
TIMEOUT_S = 30  # the smallest CfgTimeout the program accepts


# ------------------------------------------------------------------------------------------
# Checks and reporting


class Checks:
    """Collects failures of one scenario; hides every registered secret in what it prints."""

    def __init__(self, scenario, secrets=()):
        self.scenario = scenario
        self.secrets = [s for s in secrets if s]
        self.failures = []

    def hide(self, text):
        for s in self.secrets:
            text = text.replace(s, "*****")
        return text

    def fail(self, what, detail=""):
        msg = "FAIL [%s] %s" % (self.scenario, what)
        if detail:
            msg += "\n" + "\n".join("    " + line for line in self.hide(detail).splitlines())
        self.failures.append(msg)
        print(msg, flush=True)

    def true(self, cond, what, detail=""):
        if not cond:
            self.fail(what, detail)
        return cond

    def equal(self, what, expected, actual):
        if expected != actual:
            self.fail(what, "expected: %r\nactual:   %r" % (expected, actual))
            return False
        return True

    def lines(self, what, expected, actual):
        """Compares two lists of printable lines and shows a diff."""
        if expected == actual:
            return True
        diff = difflib.unified_diff([repr(x) for x in expected], [repr(x) for x in actual],
                                    "expected", "actual", lineterm="", n=2)
        self.fail(what, "\n".join(diff))
        return False

    def commands(self, what, expected, actual):
        """Commands on the wire; a PASS is compared but never printed."""
        def show(cmds, reference):
            out = []
            for i, c in enumerate(cmds):
                if c.startswith("PASS "):
                    same = i < len(reference) and reference[i] == c
                    c = "PASS ***** (%s)" % ("as expected" if same else "not the expected password")
                out.append(c)
            return out
        if expected != actual:
            self.lines(what, show(expected, actual), show(actual, expected))
            if show(expected, actual) == show(actual, expected):
                self.fail(what + ": a password differs")
            return False
        return True


# ------------------------------------------------------------------------------------------
# The program under test


class Outcome:
    def __init__(self, cmd, rc, out, err, timed_out=False):
        self.cmd, self.rc, self.out, self.err, self.timed_out = cmd, rc, out, err, timed_out
        self.rows, self.log, self.problems = [], [], []
        try:
            text = out.decode("utf-8")
        except UnicodeDecodeError as e:
            self.problems.append("standard output is not UTF-8: %s" % e)
            text = out.decode("utf-8", "replace")
        self.err_text = err.decode("utf-8", "replace")
        lines = text.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        lines = [l[:-1] if l.endswith("\r") else l for l in lines]
        if "--" in lines:
            at = lines.index("--")
            lines, self.log = lines[:at], lines[at + 1:]
        for line in lines:
            parts = line.split("\t")
            if len(parts) != 3:
                self.problems.append("row without three tab-separated texts: %r" % line)
                continue
            m = re.fullmatch(r"([01]\d|2[0-3]):[0-5]\d  (.*)", parts[0], re.S)
            if not m:
                self.problems.append("row whose content does not start with 'HH:MM  ': %r" % line)
                continue
            self.rows.append((m.group(2), parts[1], parts[2]))

    def summary(self):
        return "command: %s\nexit status: %s%s\nstdout:\n%s\nstderr:\n%s" % (
            " ".join(self.cmd), self.rc, " (killed after the test's own time limit)" if self.timed_out else "",
            self.out.decode("utf-8", "replace")[:6000], self.err_text[:3000])


class Program:
    def __init__(self, path):
        self.path = os.path.abspath(path)
        self.wine = path.lower().endswith(".exe")
        self.eol = b"\r\n" if self.wine else b"\n"  # text-mode line end of the program's files

    def dir_arg(self, path):
        return "Z:" + os.path.abspath(path).replace("/", "\\") if self.wine else os.path.abspath(path)

    def run(self, args, cwd, limit=180, env=None):
        cmd = (["wine", self.path] if self.wine else [self.path]) + args
        env = dict(os.environ, **(env or {}))
        env.setdefault("WINEDEBUG", "-all")
        # Files, not pipes: a Wine helper started by a socket call inherits the handles and
        # would hold a pipe open until every other Wine process of the prefix has ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            p = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            try:
                rc, timed_out = p.wait(timeout=limit), False
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
                rc, timed_out = None, True
            out.seek(0)
            err.seek(0)
            return Outcome(cmd, rc, out.read(), err.read(), timed_out)

    def check(self, settings_dir, cwd, log=False, limit=180, env=None):
        return self.run(["check"] + (["--log"] if log else []) + [self.dir_arg(settings_dir)], cwd, limit, env)


def check_outcome(ck, outcome, expected_rc):
    """Common checks of every run: exit status, well-formed output, no sanitizer report,
    no password anywhere in the output."""
    ok = ck.true(not outcome.timed_out, "larkcheck did not finish", outcome.summary())
    ok = ok and ck.equal("exit status", expected_rc, outcome.rc)
    for p in outcome.problems:
        ck.fail(p)
    for marker in ("AddressSanitizer", "LeakSanitizer", "runtime error:"):
        ck.true(marker not in outcome.err_text, "sanitizer report on standard error", outcome.err_text[:4000])
    for s in ck.secrets:
        ck.true(s.encode() not in outcome.out and s.encode() not in outcome.err,
                "a password appears in larkcheck's output")
    if not ok:
        ck.fail("details of the run", outcome.summary())


# ------------------------------------------------------------------------------------------
# Settings files (CP932, CR LF, as the Windows profile functions write them)


class Account:
    def __init__(self, name, port, user="user", password="", apop=False, addr="127.0.0.1",
                 use=True, all_=False, addresses=(), secure=0, cert_hash=""):
        self.name, self.port, self.user, self.password = name, port, user, password
        self.apop, self.addr, self.use, self.all, self.addresses = apop, addr, use, all_, list(addresses)
        self.secure, self.cert_hash = secure, cert_hash  # SvrSecure: 0 plain, 1 TLS, 2 STLS


def ini(sections):
    out = b""
    for name, items in sections:
        out += b"[" + name.encode("cp932") + b"]\r\n"
        for key, value in items:
            if isinstance(value, bool):
                value = int(value)
            if isinstance(value, int):
                value = str(value)
            if isinstance(value, str):
                value = value.encode("cp932")
            out += key.encode("ascii") + b"=" + value + b"\r\n"
    return out


def write_settings(d, accounts, **options):
    servers = [("SvrIndex", [("SvrCount", len(accounts))])]
    for i, a in enumerate(accounts):
        servers.append(("SvrIndex_%02d" % i, [
            ("SvrName", a.name), ("SvrAddr", a.addr), ("SvrApop", a.apop), ("SvrUser", a.user),
            ("SvrPswd", bytes(b ^ 0xFF for b in a.password.encode("cp932"))),
            ("SvrWave", ""), ("SvrWaveUse", 0), ("SvrAll", a.all), ("SvrUse", a.use), ("SvrPort", a.port)]
            # Written only when set, as the program itself writes them.
            + ([("SvrSecure", a.secure)] if a.secure else []) + ([("SvrCertHash", a.cert_hash)] if a.cert_hash else [])))
    mail = []
    for i, a in enumerate(accounts):
        mail.append(("MainIndexCount_%02d" % i, [("MailCount", len(a.addresses))]))
        for j, (mname, maddr, muse) in enumerate(a.addresses):
            mail.append(("MailIndex_%02d_%02d" % (i, j),
                         [("MailName", mname), ("MailAddr", maddr), ("MailWave", ""), ("MailUse", muse)]))
    config = dict(CfgBeep=0, CfgWave=0, CfgMsg=0, CfgErrMsg=0, CfgTimer=0, CfgTiming=15, CfgVerChk=0,
                  CfgProtLog=1, CfgUnconsent=0, CfgSaveCM=0, CfgTimeout=TIMEOUT_S)
    config.update(options)
    conf = [("Information", [("VerInfo", "Larkwhistler224")]),
            ("Congig", list(config.items())),
            ("MailBoot", [("MBCount", 0), ("MBAppIndex", -1)])]
    for name, data in (("ServerInfo.ini", ini(servers)), ("MailInfo.ini", ini(mail)), ("Config.ini", ini(conf))):
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def wait_for(predicate, limit=15.0):
    """Waits until predicate() holds: the server finishes a session after the client has gone."""
    end = time.monotonic() + limit
    while not predicate() and time.monotonic() < end:
        time.sleep(0.05)
    return predicate()


def flat(text):
    """A text as larkcheck prints it inside a row: every CR, LF and tab a blank."""
    return re.sub(r"[\r\n\t]", " ", text)


# ------------------------------------------------------------------------------------------
# Messages


def message(subject_line, from_line, body=(b"Hello.",), extra=(), n=0):
    head = list(extra) + [subject_line, from_line, "Date: Mon, 1 Jan 2024 09:00:%02d +0900" % (n % 60),
                          "Message-ID: <m%d@example.jp>" % n]
    return ("\r\n".join(head) + "\r\n\r\n").encode("ascii") + b"".join(b + b"\r\n" for b in body)


def jis(text):
    return text.encode("iso2022_jp")


def erased_copy(reply, eol):
    """What the deletion phase appends to Erased.txt for one TOP n 999 reply."""
    return reply[4:].replace(b"\r", b" ").replace(b"\n", eol)


# ------------------------------------------------------------------------------------------
# Suite: scripted server, one cycle over many accounts


OK = Reply(b"+OK\r\n")
GREETING = Reply(b"+OK POP3 server ready\r\n")
TIMESTAMP = "<1896.697170952@dbc.mtview.ca.us>"


def login(user, password):
    return [Rule("USER " + user, OK), Rule("PASS " + password, OK)]


def apop_command(user, password, timestamp=TIMESTAMP):
    return "APOP %s %s" % (user, hashlib.md5((timestamp + password).encode()).hexdigest())


def suite_scripted(prog, work):
    pw = "Pw-scripted-4417"
    ck = Checks("scripted", [pw])
    settings = os.path.join(work, "settings")
    cwd = os.path.join(work, "cwd")
    os.makedirs(settings)
    os.makedirs(cwd)
    eol = prog.eol

    cases = []  # (account, session, expected rows, expected commands)

    def case(name, session, rows, commands, **account):
        cases.append((name, session, rows, commands, account))

    up = ["USER u", "PASS " + pw]

    # Refusals: each step's own message with the reply as detail; then QUIT.
    case("greet-err", Session(Reply(b"-ERR server busy\r\n")),
         [("greet-err", "サーバーへの接続に失敗しました。", flat("-ERR server busy\r\n"))], ["QUIT"])
    case("user-err", Session(GREETING, [Rule("USER u", Reply(b"-ERR no such user\r\n"))]),
         [("user-err", "ユーザー名が間違っている恐れがあります。", flat("-ERR no such user\r\n"))],
         ["USER u", "QUIT"])
    case("pass-err", Session(GREETING, [Rule("USER u", OK), Rule("PASS " + pw, Reply(b"-ERR [AUTH] wrong\r\n"))]),
         [("pass-err", "パスワードが間違っている可能性があります。", flat("-ERR [AUTH] wrong\r\n"))], up + ["QUIT"])
    case("apop-err", Session(Reply(("+OK ready %s\r\n" % TIMESTAMP).encode()),
                             [Rule(apop_command("u", pw), Reply(b"-ERR [AUTH] denied\r\n"))]),
         [("apop-err", "パスワードが間違っている可能性があります。", flat("-ERR [AUTH] denied\r\n"))],
         [apop_command("u", pw), "QUIT"], apop=True)
    # "+ok" in lower case is a refusal too.
    case("stat-err", Session(GREETING, login("u", pw) + [Rule("STAT", Reply(b"+ok 3 100\r\n"))]),
         [("stat-err", "STAT に失敗しました。", flat("+ok 3 100\r\n"))], up + ["STAT", "QUIT"])
    # Quiet ends: no row.
    case("apop-nots", Session(GREETING), [], ["QUIT"], apop=True)
    case("empty", Session(GREETING, login("u", pw) + [Rule("STAT", Reply(b"+OK 0 0\r\n"))]), [],
         up + ["STAT", "QUIT"])
    case("uidl-err", Session(GREETING, login("u", pw) + [Rule("STAT", Reply(b"+OK 2 20\r\n")),
                                                          Rule("UIDL", Reply(b"-ERR not supported\r\n"))]),
         [], up + ["STAT", "UIDL", "QUIT"])
    # uid-0001 is in the seen file: the first TOP asks for message 2, which the server refuses.
    top_msgs = [message("Subject: one", "From: a@example.jp", n=1), message("Subject: two", "From: b@example.jp", n=2)]
    top_rules = mailbox_rules(top_msgs)
    top_rules.insert(0, Rule("TOP 2 0", Reply(b"-ERR no such message\r\n")))
    case("top-err", Session(GREETING, login("u", pw) + top_rules),
         [("top-err", "TOP の取得に失敗しました。", flat("-ERR no such message\r\n"))],
         up + ["STAT", "UIDL", "TOP 2 0", "QUIT"])
    # A reset connection ends the dialogue at once with the time-out's row; nothing more is sent.
    case("reset", Session(GREETING, login("u", pw) + [Rule("STAT", Reply(b"+OK 1 10\r\n")),
                                                       Rule("UIDL", Reply(b"", reset=True))]),
         [("reset", "タイムアウトエラー", "4")], up + ["STAT", "UIDL"])

    # Advertising mail 3 and 7: copies saved first, then deleted, QUIT right after the last DELE.
    ad_msgs, ad_rows = [], []
    for n in range(1, 8):
        subj = {3: "【%s】今だけお得なご案内" % ADVERT, 7: "再送 %s セール" % ADVERT}.get(n, "定例会議 第%d回" % n)
        sender = "営業部 %d" % n
        body = [b"Line one of %d" % n, b".hidden line starts with a dot", jis("本文の行です"), b""]
        ad_msgs.append(message("Subject: " + encoded_word(subj),
                               "From: %s <sales%d@example.jp>" % (encoded_word(sender), n), body, n=n))
        if ADVERT in subj:
            ad_rows.append(("削除", " " + subj, str(n)))
        ad_rows.append(("adverts", " " + subj, " %s <sales%d@example.jp>" % (sender, n)))
    deleted = []
    case("adverts", Session(GREETING, login("u", pw) + mailbox_rules(ad_msgs, deleted=deleted)), ad_rows,
         up + ["STAT", "UIDL", "CAPA"] + ["TOP %d 0" % n for n in range(1, 8)]
         + ["TOP 3 999", "TOP 7 999", "DELE 3", "DELE 7", "QUIT"])

    # Target addresses: only active ones count, matched case-sensitively inside From.
    tg_from = ["上司 <boss@example.jp>", "BOSS@EXAMPLE.JP", "off@example.jp", "Team <team@example.jp>"]
    tg_msgs = [message("Subject: " + encoded_word("報告 %d" % (i + 1)), "From: " + (
        encoded_word(f.split(" <")[0]) + " <" + f.split(" <")[1] if " <" in f else f), n=i + 1)
        for i, f in enumerate(tg_from)]
    case("targets", Session(GREETING, login("u", pw) + mailbox_rules(tg_msgs)),
         [("targets", " 報告 1", " 上司 <boss@example.jp>"), ("targets", " 報告 4", " Team <team@example.jp>")],
         up + ["STAT", "UIDL", "CAPA"] + ["TOP %d 0" % n for n in range(1, 5)] + ["QUIT"],
         all_=True, addresses=[("上司", "boss@example.jp", 1), ("Off", "off@example.jp", 0),
                               ("Team", "team@example.jp", 1)])

    # Replies cut into pieces: a 600-byte APOP greeting in three pieces (the digest covers its end),
    # single-line replies split before their CR LF, a listing split inside lines, a 600-byte TOP
    # reply in one write (three reads of at most 254 bytes) and one whose terminator is split.
    filler = 600 - len("+OK ") - len(" %s\r\n" % TIMESTAMP)
    long_greeting = ("+OK " + "g" * filler + " " + TIMESTAMP + "\r\n").encode()
    assert len(long_greeting) == 600
    s1, s2 = "長い件名のテスト", "分割された応答"
    m1 = message("Subject: " + encoded_word(s1), "From: %s <one@example.jp>" % encoded_word("一郎"), n=1,
                 extra=["X-Filler: " + "f" * 300])
    r1 = top_reply(m1, 0)
    r1 = r1[:-5] + b"X-Pad: " + b"p" * (600 - len(r1) - 9) + b"\r\n" + r1[-5:]  # exactly 600 bytes
    assert len(r1) == 600
    m2 = message("Subject: " + encoded_word(s2), "From: %s <two@example.jp>" % encoded_word("二郎"), n=2)
    r2 = top_reply(m2, 0)
    split_rules = [
        Rule(apop_command("u", pw), Reply(b"+OK\r\n", pieces=[1, 2], pause=0.2)),
        Rule("STAT", Reply(b"+OK 2 1200\r\n", pieces=[5], pause=0.2)),
        Rule("UIDL", Reply(b"+OK\r\n1 s-1\r\n2 s-2\r\n.\r\n", pieces=[3, 6, 9], pause=0.2)),
        Rule("TOP 1 0", Reply(r1)),
        Rule("TOP 2 0", Reply(r2, pieces=[40, len(r2) - 41], pause=0.2)),
        Rule("QUIT", Reply(b"+OK\r\n", close=True)),
    ]
    case("split", Session(Reply(long_greeting, pieces=[200, 200], pause=0.3), split_rules),
         [("split", " " + s1, " 一郎 <one@example.jp>"), ("split", " " + s2, " 二郎 <two@example.jp>")],
         [apop_command("u", pw), "STAT", "UIDL", "CAPA", "TOP 1 0", "TOP 2 0", "QUIT"], apop=True)

    # A name that would lead the seen-mail file out of the settings directory gives no file.
    esc_msg = message("Subject: escape", "From: esc@example.jp", n=1)
    case("../escape", Session(GREETING, login("u", pw) + mailbox_rules([esc_msg])),
         [("../escape", " escape", " esc@example.jp")], up + ["STAT", "UIDL", "TOP 1 0", "QUIT"])

    server = ScriptServer([c[1] for c in cases]).start()
    accounts = [Account(name, server.port, "u", pw, **kw) for name, _, _, _, kw in cases]
    # Not in use: never connected (it would be one connection too many), even as the last account.
    accounts.append(Account("unused", server.port, "u", pw, use=False))
    write_settings(settings, accounts, CfgUnconsent=1, CfgSaveCM=1)
    # A last line without its line end keeps every character of the uid.
    with open(os.path.join(settings, "top-err.dat"), "wb") as f:
        f.write(b"uid-0001")

    started = time.monotonic()
    try:
        out = prog.check(settings, cwd, log=True)
    finally:
        server.stop()
    print("  scripted cycle: %.1f s" % (time.monotonic() - started), flush=True)

    check_outcome(ck, out, 1)
    ck.lines("result rows", [r for c in cases for r in c[2]], out.rows)
    for i, (name, _, _, commands, _) in enumerate(cases):
        ck.commands("commands received for account %s" % name, commands, server.commands(i))
    ck.equal("connections (the account not in use must not connect)", len(cases), server.connection_count())
    ck.equal("DELE numbers seen by the server", [3, 7], deleted)

    # Protocol log: the dialogue of one account as a block, the password masked.
    block = [" サーバー接続開始 [pass-err]", "  送信文字列 [ USER u ]", "  送信文字列 [ PASS ***** ]",
             "  送信文字列 [ QUIT ]", " サーバー切断 [pass-err]", ""]
    ck.true(any(out.log[i:i + len(block)] == block for i in range(len(out.log))),
            "protocol log lacks the dialogue of pass-err as a block",
            "expected block:\n%s\nlog:\n%s" % ("\n".join(map(repr, block)), "\n".join(map(repr, out.log))))
    ck.true(len(out.log) > 1 and out.log[0] == "" and re.fullmatch(r"チェック開始 ---\[\d\d:\d\d\]---  ", out.log[1]),
            "protocol log does not start with an empty line and the check-start line", "\n".join(map(repr, out.log[:3])))
    senders = [l for l in out.log if l.startswith("    メール送信者：")]
    ck.true("    メール送信者： 上司 <boss@example.jp>" in senders, "no sender line for the target account's mail",
            "\n".join(senders))
    for name in ("上司 1通", "Team 1通", "adverts 7通", "split 2通"):
        ck.true(name in out.err_text, "totals text on standard error lacks %r" % name, out.err_text)

    # Deleted-mail file: each copy as received minus "+OK\r", every CR a blank, platform line ends.
    expected_erased = b"".join(erased_copy(top_reply(ad_msgs[n - 1], 999), eol) for n in (3, 7))
    ck.equal("Erased.txt in the settings directory", expected_erased, read_bytes(os.path.join(settings, "Erased.txt")))
    # Seen lists: the uids of the listing; a message whose TOP failed stays new.
    seen = {"adverts": ["uid-%04d" % n for n in range(1, 8)], "split": ["s-1", "s-2"],
            "top-err": ["uid-0001"], "targets": ["uid-%04d" % n for n in range(1, 5)]}
    for name, uids in seen.items():
        ck.equal("seen-mail file %s.dat" % name, b"".join(u.encode() + eol for u in uids),
                 read_bytes(os.path.join(settings, name + ".dat")))
    ck.equal("files written into the working directory", [], sorted(os.listdir(cwd)))
    ck.equal("entries beside the settings directory", ["cwd", "settings"], sorted(os.listdir(work)))
    return ck.failures


def suite_cli(prog, work):
    ck = Checks("command line")
    d = os.path.join(work, "cli")
    os.makedirs(d)
    write_settings(d, [])
    missing = os.path.join(d, "no-such-folder")
    for args in (["check"], ["settings"], ["check", "--bogus", prog.dir_arg(d)], ["frobnicate", prog.dir_arg(d)],
                 ["check", prog.dir_arg(missing)]):
        out = prog.run(args, d, limit=60)
        what = "larkcheck %s" % " ".join(args)
        ck.equal(what + ": exit status", 2, out.rc)
        lines = out.err_text.strip("\r\n").splitlines()
        ck.true(len(lines) == 1 and lines[0].strip(), what + ": not a one-line error on standard error", out.err_text)
        ck.equal(what + ": standard output", b"", out.out)
    # An empty account list: a cycle that ends at once, with nothing to say.
    out = prog.check(d, d)
    check_outcome(ck, out, 0)
    ck.equal("rows of a cycle without accounts", [], out.rows)
    return ck.failures


# ------------------------------------------------------------------------------------------
# Suite: the reply time-out (each run takes CfgTimeout seconds; they run in parallel)


def in_parallel(run, names):
    """Runs run(name) for every name at once: the time-out cases wait side by side."""
    threads = [threading.Thread(target=run, args=(n,)) for n in names]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def suite_timeout(prog, work):
    pw = "Pw-timeout-9052"
    ck = Checks("timeout", [pw])
    eol = prog.eol
    runs = {}

    def prepare(name, accounts, server=None, seen=None):
        d = os.path.join(work, name)
        os.makedirs(os.path.join(d, "cwd"))
        write_settings(d, accounts)
        for acct, uids in (seen or {}).items():
            with open(os.path.join(d, acct + ".dat"), "wb") as f:
                f.write(b"".join(u.encode() + eol for u in uids))
        runs[name] = {"dir": d, "server": server}

    # The server closes in the middle of the listing: the dialogue ends at once with the time-out's
    # row at step position 4. Without a whole listing the seen entries stay.
    cut = ScriptServer([Session(GREETING, login("u", pw) + [
        Rule("STAT", Reply(b"+OK 2 200\r\n")), Rule("UIDL", Reply(b"+OK\r\n1 a\r\n", close=True))])]).start()
    prepare("cut", [Account("cut", cut.port, "u", pw)], cut, seen={"cut": ["a", "b"]})
    # A server that stays silent after STAT, the connection left open.
    silent = ScriptServer([Session(GREETING, login("u", pw) + [Rule("STAT", SILENCE)])]).start()
    prepare("silent", [Account("silent", silent.port, "u", pw)], silent)
    # A normal account, then an unresolvable host: its failed connect is ended by the time-out.
    good_msg = message("Subject: " + encoded_word("通常のメール"), "From: ok@example.jp", n=1)
    good = ScriptServer([Session(GREETING, login("u", pw) + mailbox_rules([good_msg]))]).start()
    prepare("nohost", [Account("good", good.port, "u", pw),
                       Account("nohost", 110, "u", pw, addr="no-such-host.invalid")], good)
    prepare("refused", [Account("refused", closed_port(), "u", pw)])

    expected = {
        "cut": [("cut", "タイムアウトエラー", "4")],
        "silent": [("silent", "タイムアウトエラー", "3")],
        "nohost": [("good", " 通常のメール", " ok@example.jp"),
                   ("ソケットは Bind を使ってバインドされていません。", "Connect()", ""),
                   ("nohost", "タイムアウトエラー", "0")],
        "refused": [("その他エラー", "Connect()", ""), ("refused", "タイムアウトエラー", "0")],
    }

    def run(name):
        runs[name]["out"] = prog.check(runs[name]["dir"], os.path.join(runs[name]["dir"], "cwd"), log=True)

    started = time.monotonic()
    in_parallel(run, runs)
    for r in runs.values():
        if r["server"]:
            r["server"].stop()
    print("  four time-out cycles in parallel: %.1f s" % (time.monotonic() - started), flush=True)

    for name, r in runs.items():
        sub = Checks("timeout/" + name, [pw])
        check_outcome(sub, r["out"], 1)
        sub.lines("result rows", expected[name], r["out"].rows)
        ck.failures += sub.failures
    ck.commands("commands received by the server that closed", ["USER u", "PASS " + pw, "STAT", "UIDL"],
                cut.commands(0))
    ck.commands("commands received by the silent server", ["USER u", "PASS " + pw, "STAT", "QUIT"],
                silent.commands(0))
    ck.equal("cut.dat after a dialogue that ended before its listing", b"a" + eol + b"b" + eol,
             read_bytes(os.path.join(runs["cut"]["dir"], "cut.dat")))
    ck.commands("commands of the normal account", ["USER u", "PASS " + pw, "STAT", "UIDL", "TOP 1 0", "QUIT"],
                good.commands(0))
    log = runs["nohost"]["out"].log
    ck.true(" サーバーへの接続に失敗しました。" in log, "protocol log lacks the connection-failure line", "\n".join(log))
    return ck.failures


# ------------------------------------------------------------------------------------------
# Suite: hostile servers (a flood, a trickle, a connect that never completes, replies in pieces)


def run_measured(prog, settings_dir, cwd, limit=120):
    """Runs one check and returns (outcome, wall seconds, peak resident MiB of that process)."""
    cmd = (["wine", prog.path] if prog.wine else [prog.path]) + ["check", "--log", prog.dir_arg(settings_dir)]
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        started = time.monotonic()
        p = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        killer = threading.Timer(limit, p.kill)
        killer.start()
        _, status, usage = os.wait4(p.pid, 0)
        killer.cancel()
        p.returncode = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - started
        out.seek(0)
        err.seek(0)
        timed_out = wall >= limit
        outcome = Outcome(cmd, None if timed_out else p.returncode, out.read(), err.read(), timed_out)
    return outcome, wall, usage.ru_maxrss / 1024.0


def suite_hostile(prog, work):
    pw = "Pw-hostile-7731"
    ck = Checks("hostile", [pw])
    runs = {}

    def prepare(name, accounts, servers, **options):
        d = os.path.join(work, name)
        os.makedirs(os.path.join(d, "cwd"))
        write_settings(d, accounts, **options)
        runs[name] = {"dir": d, "servers": servers}

    mailbox = login("u", pw) + [Rule("STAT", Reply(b"+OK 1 100\r\n")), Rule("UIDL", Reply(b"+OK\r\n1 only\r\n.\r\n"))]
    # A header that never ends, as fast as the client reads: the reply's cap ends it at once.
    flood_reply = Flood(b"+OK\r\nSubject: ", b"x" * 65536)
    flood = ScriptServer([Session(GREETING, mailbox + [Rule("TOP 1 0", flood_reply)])]).start()
    prepare("flood", [Account("flood", flood.port, "u", pw)], [flood])
    # A header that trickles in below its cap: the reply time-out ends it on time.
    trickle = ScriptServer([Session(GREETING, mailbox + [Rule("TOP 1 0", Flood(b"+OK\r\nX-A: ", b"y" * 200, 0.01))])]).start()
    prepare("trickle", [Account("trickle", trickle.port, "u", pw)], [trickle])
    # A server that drops the connection attempt (its only queue slot taken), then a normal one
    # with advertising mail: the time-out inside the connect wait must leave the next account alone.
    stalled = socket.socket()
    stalled.bind(("127.0.0.1", 0))
    stalled.listen(0)
    filler = socket.create_connection(stalled.getsockname())
    ad_msg = message("Subject: " + encoded_word(ADVERT + " 特価"), "From: ad@example.jp", n=1)
    good = ScriptServer([Session(GREETING, login("u", pw) + mailbox_rules([ad_msg]))]).start()
    prepare("stalled", [Account("stalled", stalled.getsockname()[1], "u", pw), Account("good", good.port, "u", pw)],
            [good], CfgProtLog=1, CfgUnconsent=1)
    # DELE and QUIT answered in small pieces: every reply is read before the next command.
    ad_msgs = [message("Subject: " + encoded_word((ADVERT + " %d") % n if n != 2 else "普通 %d" % n),
                       "From: p%d@example.jp" % n, n=n) for n in range(1, 4)]
    deleted = []
    piece_rules = mailbox_rules(ad_msgs, deleted=deleted)
    piece_rules.insert(0, Rule(re.compile(r"DELE \d+"), lambda c: (deleted.append(int(c.split()[1])),
                                                                   Reply(b"+OK message deleted\r\n", pieces=[1, 3, 5], pause=0.2))[1]))
    piece_rules.insert(0, Rule("QUIT", Reply(b"+OK see you later\r\n", pieces=[1, 4, 4], pause=0.2, close=True)))
    pieces = ScriptServer([Session(GREETING, login("u", pw) + piece_rules)]).start()
    prepare("pieces", [Account("pieces", pieces.port, "u", pw)], [pieces], CfgUnconsent=1, CfgSaveCM=1)

    def run(name):
        r = runs[name]
        r["out"], r["wall"], r["rss"] = run_measured(prog, r["dir"], os.path.join(r["dir"], "cwd"))

    in_parallel(run, runs)
    for r in runs.values():
        for server in r["servers"]:
            server.stop()
    filler.close()
    stalled.close()
    for name, r in runs.items():
        print("  %s: %.1f s, peak %.1f MiB resident" % (name, r["wall"], r["rss"]), flush=True)

    def rows_of(name, expected_rc, rows):
        sub = Checks("hostile/" + name, [pw])
        check_outcome(sub, runs[name]["out"], expected_rc)
        sub.lines("result rows", rows, runs[name]["out"].rows)
        ck.failures += sub.failures
        return runs[name]

    r = rows_of("flood", 1, [("flood", "TOP の取得に失敗しました。", flat("+OK\r\nSubject: " + "x" * 241))])
    ck.true(r["wall"] < 20, "the flood was not ended by its cap", "%.1f s" % r["wall"])
    ck.true(r["rss"] < 64, "peak memory against the flooding server is %.1f MiB" % r["rss"])
    ck.true(flood_reply.sent > 2 * 1024 * 1024, "the flood was too small to show anything", str(flood_reply.sent))
    # It reads nothing while it floods: the QUIT that ends the session stays unread.
    ck.commands("commands received by the flooding server", ["USER u", "PASS " + pw, "STAT", "UIDL", "TOP 1 0"],
                flood.commands(0))

    r = rows_of("trickle", 1, [("trickle", "タイムアウトエラー", "5")])
    ck.true(29 <= r["wall"] < 36, "the time-out of 30 s did not fire on time while data trickled in", "%.1f s" % r["wall"])

    r = rows_of("stalled", 1, [("stalled", "タイムアウトエラー", "0"), ("削除", " %s 特価" % ADVERT, "1"),
                               ("good", " %s 特価" % ADVERT, " ad@example.jp")])
    ck.commands("commands of the account after the stalled one",
                ["USER u", "PASS " + pw, "STAT", "UIDL", "TOP 1 0", "DELE 1", "QUIT"], good.commands(0))
    log = r["out"].log
    ck.true(" サーバー接続開始 [good]" in log and log.index(" サーバー切断 [stalled]") < log.index(" サーバー接続開始 [good]"),
            "the stalled account's log block is not closed before the next one", "\n".join(log))

    r = rows_of("pieces", 0, [("削除", " %s 1" % ADVERT, "1"), ("pieces", " %s 1" % ADVERT, " p1@example.jp"),
                              ("pieces", " 普通 2", " p2@example.jp"),
                              ("削除", " %s 3" % ADVERT, "3"), ("pieces", " %s 3" % ADVERT, " p3@example.jp")])
    ck.equal("DELE numbers seen by the server", [1, 3], deleted)
    ck.commands("commands of the server answering in pieces",
                ["USER u", "PASS " + pw, "STAT", "UIDL", "CAPA", "TOP 1 0", "TOP 2 0", "TOP 3 0", "TOP 1 999", "TOP 3 999",
                 "DELE 1", "DELE 3", "QUIT"], pieces.commands(0))
    ck.equal("commands sent before the reply in pieces was complete", [], pieces.early(0))
    ck.equal("pieces.dat: the deleted messages count as seen once QUIT is answered",
             b"".join(u + prog.eol for u in (b"uid-0001", b"uid-0002", b"uid-0003")),
             read_bytes(os.path.join(runs["pieces"]["dir"], "pieces.dat")))
    return ck.failures


# ------------------------------------------------------------------------------------------
# Suite: a private Dovecot


def dovecot_messages(count, start=1):
    """Messages with ISO-2022-JP Subject and From in several header shapes, and their expected
    (subject, sender) as larkcheck prints them."""
    msgs, expect = [], []
    for n in range(start, start + count):
        name = "送信者%d号" % n
        addr = "sender%d@example.jp" % n
        subj = "お知らせ 第%d号 日本語の件名" % n
        extra = []
        if n % 10 == 0:
            # Folded over two lines: the blank that starts the second line is dropped.
            a, b = subj[:5], subj[5:]
            subject_line = "Subject: %s\r\n %s" % (encoded_word(a), encoded_word(b))
        elif n % 10 == 5:
            subject_line = "Subject: Re: %s [ml:%d]" % (encoded_word(subj), n)
            subj = "Re: %s [ml:%d]" % (subj, n)
        elif n % 10 == 7:
            # Field names in lower case are found; X-Subject is not Subject.
            extra = ["X-Subject: %s" % encoded_word("おとり")]
            subject_line = "subject: %s" % encoded_word(subj)
        else:
            subject_line = "Subject: %s" % encoded_word(subj)
        from_line = ("from: %s <%s>" if n % 10 == 7 else "From: %s <%s>") % (encoded_word(name), addr)
        msgs.append(message(subject_line, from_line, [b"Body of message %d." % n, jis("本文")], extra, n))
        expect.append((" " + subj, " %s <%s>" % (name, addr)))
    return msgs, expect


def cut_words(charset, data, width):
    """B-encoded words of `data` cut every `width` bytes, as mailers do at a fixed width even in
    the middle of a character, each word on a folded line of its own."""
    return "\r\n\t".join("=?%s?B?%s?=" % (charset, base64.b64encode(data[i:i + width]).decode("ascii"))
                          for i in range(0, len(data), width))


def todays_messages(start):
    """Messages of today's mailers and their expected (subject, sender) as larkcheck prints them."""
    raw = []
    # A UTF-8 newsletter: subject cut inside characters, an emoji and a wave dash in it, the
    # sender's name as raw UTF-8 (RFC 6532).
    subject = "【週末セール】本日10時〜20時 🎉 全品50%OFF"
    raw.append(([b"Subject: " + cut_words("UTF-8", subject.encode("utf-8"), 16).encode("ascii"),
                 "From: ショップ通信 <news@shop.example>".encode("utf-8")],
                (" 【週末セール】本日10時～20時 ? 全品50%OFF", " ショップ通信 <news@shop.example>")))
    # A German sender in Q encoding: letters CP932 lacks, signs it holds.
    raw.append(([b"Subject: =?iso-8859-1?q?Gr=FC=DFe_aus_M=FCnchen,_22=B0C?=",
                 b"From: =?ISO-8859-1?Q?J=FCrgen_M=FCller?= <juergen@example.de>"],
                (" Gr??e aus M?nchen, 22°C", " J?rgen M?ller <juergen@example.de>")))
    # An old phone: Shift_JIS with half-width katakana.
    raw.append(([b"Subject: =?Shift_JIS?B?" + base64.b64encode("ﾃｽﾄ送信 明日の集合は8時".encode("shift_jis")) + b"?=",
                 b"From: =?Shift_JIS?B?" + base64.b64encode("山田".encode("shift_jis")) + b"?= <taro@phone.example.jp>"],
                (" ﾃｽﾄ送信 明日の集合は8時", " 山田 <taro@phone.example.jp>")))
    # ISO-2022-JP cut inside a character across two folded words, with an "=" in its text.
    jis_subject = jis("会議の件 A=B案で決定")
    cut = jis_subject.index(b"\x1b(B") - 3  # inside the last kanji before the ASCII text
    raw.append(([b"Subject: =?ISO-2022-JP?B?" + base64.b64encode(jis_subject[:cut]) + b"?=\r\n =?ISO-2022-JP?B?"
                 + base64.b64encode(jis_subject[cut:]) + b"?=",
                 b"From: " + encoded_word("総務部").encode("ascii") + b" <soumu@example.co.jp>"],
                (" 会議の件 A=B案で決定", " 総務部 <soumu@example.co.jp>")))
    msgs, expect = [], []
    for n, (head, expected) in enumerate(raw, start):
        head = head + [b"Date: Fri, 11 Dec 2026 09:00:00 +0900", b"Message-ID: <t%d@example.jp>" % n]
        msgs.append(b"\r\n".join(head) + b"\r\n\r\nBody.\r\n")
        expect.append(expected)
    return msgs, expect


def server_uids(port, user, password):
    c = poplib.POP3("127.0.0.1", port, timeout=30)
    try:
        c.user(user)
        c.pass_(password)
        return [line.split()[1].decode() for line in c.uidl()[1]]
    finally:
        c.quit()


def suite_dovecot(prog, work):
    pw_a, pw_b = "Alice-pw-3319", "Bob-pw-8026"
    ck = Checks("dovecot", [pw_a, pw_b, "wrong-pw-0000"])
    eol = prog.eol
    settings = os.path.join(work, "settings")
    cwd = os.path.join(work, "cwd")
    os.makedirs(settings)
    os.makedirs(cwd)
    apop_name = "アポップ"
    try:
        rig = DovecotRig({"alice": pw_a, "bob": pw_b}, tmp_parent=work)
        rig.start()
    except (RigError, OSError) as e:
        ck.fail("the Dovecot rig did not start", str(e))
        return ck.failures
    try:
        alice_msgs, alice_expect = dovecot_messages(200)
        rig.add_messages("alice", alice_msgs)
        bob_msgs, bob_rows = [], []
        for n in range(1, 7):
            subj = ("%s 格安セール" % ADVERT) if n in (2, 5) else "ボブ宛て %d" % n
            bob_msgs.append(message("Subject: " + encoded_word(subj),
                                    "From: %s <b%d@example.jp>" % (encoded_word("差出人"), n),
                                    [b"Text %d" % n, b".leading dot", jis("広告本文"), b"last line"], n=n))
            if n in (2, 5):
                bob_rows.append(("削除", " " + subj, str(n)))
            bob_rows.append((apop_name, " " + subj, " 差出人 <b%d@example.jp>" % n))
        bob_files = rig.add_messages("bob", bob_msgs)
        accounts = [Account("plain", rig.port, "alice", pw_a), Account(apop_name, rig.port, "bob", pw_b, apop=True)]
        write_settings(settings, accounts, CfgUnconsent=1, CfgSaveCM=1)
        bob_uids = server_uids(rig.port, "bob", pw_b)

        # First check: everything is new; advertising mail is copied and deleted.
        t0 = time.monotonic()
        out = prog.check(settings, cwd)
        print("  dovecot first check (206 messages): %.1f s" % (time.monotonic() - t0), flush=True)
        check_outcome(ck, out, 0)
        ck.lines("rows of the first check",
                 [("plain",) + e for e in alice_expect] + bob_rows, out.rows)
        for text in ("plain 200通", "%s 6通" % apop_name):
            ck.true(text in out.err_text, "totals text lacks %r" % text, out.err_text)
        # Dovecot expunges on QUIT, whose reply the client reads before it closes.
        kept = [f for i, f in enumerate(bob_files) if i + 1 not in (2, 5)]
        wait_for(lambda: rig.maildir_files("bob") == kept)
        ck.equal("bob's Maildir after deleting messages 2 and 5", kept, rig.maildir_files("bob"))
        ck.true(wait_for(lambda: any("del=2/6" in line for line in rig.logout_lines("bob"))),
                "Dovecot's logout line for bob lacks del=2/6", "\n".join(rig.logout_lines()))
        expected_erased = b"".join(erased_copy(top_reply(bob_msgs[n - 1], 999), eol) for n in (2, 5))
        ck.equal("Erased.txt after the first check", expected_erased, read_bytes(os.path.join(settings, "Erased.txt")))
        alice_uids = server_uids(rig.port, "alice", pw_a)
        ck.equal("plain.dat after the first check", b"".join(u.encode() + eol for u in alice_uids),
                 read_bytes(os.path.join(settings, "plain.dat")))
        ck.equal("%s.dat after the first check (all six listed)" % apop_name,
                 b"".join(u.encode() + eol for u in bob_uids), read_bytes(os.path.join(settings, apop_name + ".dat")))

        # Second check: nothing new, nothing printed; the deleted uids leave the seen list.
        out = prog.check(settings, cwd)
        check_outcome(ck, out, 0)
        ck.equal("standard output of the second check", b"", out.out)
        ck.equal("%s.dat after the second check" % apop_name,
                 b"".join(bob_uids[i].encode() + eol for i in range(6) if i + 1 not in (2, 5)),
                 read_bytes(os.path.join(settings, apop_name + ".dat")))
        ck.equal("Erased.txt after the second check", expected_erased, read_bytes(os.path.join(settings, "Erased.txt")))

        # Third check: two new messages for alice, and an APOP login that Dovecot refuses.
        more_msgs, more_expect = dovecot_messages(2, start=201)
        # A NUL in a header is an ordinary byte of the reply: the check goes on, the row drops it.
        more_msgs.append(message("Subject: nul\x00byte", "From: z@example.jp", n=203))
        more_expect.append((" nulbyte", " z@example.jp"))
        rig.add_messages("alice", more_msgs)
        write_settings(settings, accounts + [Account("badpw", rig.port, "bob", "wrong-pw-0000", apop=True)],
                       CfgUnconsent=1, CfgSaveCM=1)
        out = prog.check(settings, cwd)
        refusal = "-ERR [AUTH] Authentication failed.\r\n"  # Dovecot's fixed text
        check_outcome(ck, out, 1)
        ck.lines("rows of the third check",
                 [("plain",) + e for e in more_expect]
                 + [("badpw", "パスワードが間違っている可能性があります。", flat(refusal))], out.rows)
        ck.equal("files written into the working directory", [], sorted(os.listdir(cwd)))

        # Fourth check: the headers of today's mailers, decoded.
        today_msgs, today_expect = todays_messages(204)
        rig.add_messages("alice", today_msgs)
        write_settings(settings, accounts, CfgUnconsent=1, CfgSaveCM=1)
        out = prog.check(settings, cwd)
        check_outcome(ck, out, 0)
        ck.lines("rows of today's mailers", [("plain",) + e for e in today_expect], out.rows)
    finally:
        rig.stop()
    return ck.failures


# ------------------------------------------------------------------------------------------
# Suite: TOP commands pipelined against Dovecot, and the same check in lock-step


class CapaFilter:
    """A TCP proxy to a POP3 server that takes PIPELINING out of the server's CAPA reply, so that
    a client behind it must wait for each reply; it also finds the most TOP commands that were
    ever on their way at once (sent, their multi-line reply not yet through)."""

    def __init__(self, port):
        self.port_to = port
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.most_ahead = 0
        self._lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.port_to))
            for end in (client, server):
                end.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            counts = {"tops": 0, "replies": 0}
            threading.Thread(target=self._up, args=(client, server, counts), daemon=True).start()
            threading.Thread(target=self._down, args=(server, client, counts), daemon=True).start()

    def _up(self, client, server, counts):
        try:
            while data := client.recv(65536):
                with self._lock:
                    counts["tops"] += data.count(b"TOP ")
                    self.most_ahead = max(self.most_ahead, counts["tops"] - counts["replies"])
                server.sendall(data)
        except OSError:
            pass
        finally:
            server.close()

    def _down(self, server, client, counts):
        held = b""
        try:
            while data := server.recv(65536):
                held += data
                complete, _, held = held.rpartition(b"\r\n")
                if not complete and held:
                    continue  # no line end yet
                kept = [l for l in complete.split(b"\r\n") if l.upper() != b"PIPELINING"]
                with self._lock:
                    # After the first TOP, every terminating line ends a TOP reply.
                    if counts["tops"]:
                        counts["replies"] += kept.count(b".")
                client.sendall(b"".join(l + b"\r\n" for l in kept))
        except OSError:
            pass
        finally:
            client.close()

    def close(self):
        self.listener.close()


def suite_pipeline(prog, work):
    pw = "Carol-pw-7713"
    ck = Checks("pipeline", [pw])
    settings = os.path.join(work, "settings")
    cwd = os.path.join(work, "cwd")
    os.makedirs(settings)
    os.makedirs(cwd)
    try:
        rig = DovecotRig({"carol": pw}, tmp_parent=work)
        rig.start()
    except (RigError, OSError) as e:
        ck.fail("the Dovecot rig did not start", str(e))
        return ck.failures
    proxy = None
    try:
        count = 3000
        msgs, expect = dovecot_messages(count)
        rig.add_messages("carol", msgs)
        proxy = CapaFilter(rig.port)
        # The same mailbox twice: straight to Dovecot, which announces PIPELINING, and through
        # the proxy, which hides it.
        accounts = [Account("pipelined", rig.port, "carol", pw), Account("lockstep", proxy.port, "carol", pw)]
        write_settings(settings, accounts)
        t0 = time.monotonic()
        out = prog.check(settings, cwd, log=True, limit=600)
        print("  first check of %d messages, pipelined and in lock-step: %.1f s" % (count, time.monotonic() - t0),
              flush=True)
        check_outcome(ck, out, 0)
        ck.lines("rows of both accounts", [("pipelined",) + e for e in expect] + [("lockstep",) + e for e in expect],
                 out.rows)
        uids = server_uids(rig.port, "carol", pw)
        listed = b"".join(u.encode() + prog.eol for u in uids)
        ck.equal("pipelined.dat", listed, read_bytes(os.path.join(settings, "pipelined.dat")))
        ck.equal("lockstep.dat", listed, read_bytes(os.path.join(settings, "lockstep.dat")))
        ck.true("  PIPELINING" in account_block(out.log, "pipelined"),
                "the protocol log of the pipelined account does not show PIPELINING", "\n".join(out.log[:40]))
        ck.true("  PIPELINING" not in account_block(out.log, "lockstep"),
                "the account behind the proxy went pipelined", "")
        ck.equal("TOP commands ahead of their replies behind the proxy", 1, proxy.most_ahead)
    finally:
        if proxy:
            proxy.close()
        rig.stop()
    return ck.failures


# ------------------------------------------------------------------------------------------
# Suite: protected connections (POP3S and STLS) with certificates made for the run


def trust_tool(prog):
    """The Windows build's helper that trusts a CA inside the current Wine prefix."""
    return os.path.join(os.path.dirname(os.path.dirname(prog.path)), "tests", "tls_trust", "lw_trust_root.exe")


def run_trust_tool(prog, args):
    p = subprocess.run(["wine", trust_tool(prog)] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=120, env=dict(os.environ, WINEDEBUG="-all"))
    return p.returncode, p.stdout.decode("utf-8", "replace")


def account_block(log, name):
    """The protocol log lines of one account's dialogue, from its start line to its end line."""
    start = " サーバー接続開始 [%s]" % name
    if start not in log:
        return []
    at = log.index(start)
    end = " サーバー切断 [%s]" % name
    return log[at:log.index(end, at) + 1] if end in log[at:] else log[at:]


def suite_tls(prog, work):
    pw_a, pw_b, pw = "Alice-tls-5120", "Bob-tls-6631", "Pw-tls-2087"
    ck = Checks("tls", [pw_a, pw_b, pw])
    settings = os.path.join(work, "settings")
    cwd = os.path.join(work, "cwd")
    os.makedirs(settings)
    os.makedirs(cwd)
    try:
        started = time.monotonic()
        pki = Pki(os.path.join(work, "pki"))
        ca = pki.authority("ca", "Larkwhistler Test CA")
        rogue = pki.authority("rogue", "Never Trusted Test CA")
        good = pki.server("good", "localhost", issuer=ca)
        other = pki.server("other", "mail.example.net", issuer=ca)
        stranger = pki.server("stranger", "localhost", issuer=rogue)
        expired = pki.server("expired", "localhost", issuer=ca, dates=("20200101000000Z", "20201231235959Z"))
        pinned = pki.server("pinned", "localhost")
        changed = pki.server("changed", "localhost")
        print("  test certificates: %.1f s" % (time.monotonic() - started), flush=True)
    except PkiError as e:
        ck.fail("the test certificates could not be made", str(e))
        return ck.failures

    # The test CA is trusted by this run's larkcheck only: natively through OpenSSL's default
    # store file, under Wine in the prefix's root store (removed again at the end).
    env = {}
    trusted = False
    if not prog.wine:
        env["SSL_CERT_FILE"] = ca.cert
    elif ck.true(os.path.isfile(trust_tool(prog)), "the Windows trust helper is not built", trust_tool(prog)):
        trusted = True
        rc, text = run_trust_tool(prog, [prog.dir_arg(ca.cert)])
        if not ck.equal("exit status of lw_trust_root.exe for the test CA", 0, rc):
            ck.fail("its output", text)

    try:
        rig = DovecotRig({"alice": pw_a, "bob": pw_b}, tmp_parent=work, tls=(good.cert, good.key))
        rig.start()
    except (RigError, OSError) as e:
        ck.fail("the Dovecot rig with TLS did not start", str(e))
        if trusted:
            run_trust_tool(prog, ["--remove", prog.dir_arg(ca.cert)])
        return ck.failures

    servers = []

    def serve(session, tls=None):
        server = ScriptServer([session], tls=tls).start()
        servers.append(server)
        return server

    try:
        alice_msgs, alice_expect = dovecot_messages(3)
        rig.add_messages("alice", alice_msgs)
        bob_msgs, bob_expect = dovecot_messages(2, start=4)
        rig.add_messages("bob", bob_msgs)
        box = [message("Subject: " + encoded_word("証明書を固定した受信"), "From: pin@example.jp", n=1)]
        mailbox = login("u", pw) + mailbox_rules(box)
        stls_ok = Reply(b"+OK Begin TLS negotiation\r\n", start_tls=other.server_context())

        # (account, server or None for Dovecot, expected rows, commands the server must have received)
        cases = [
            (Account("pop3s", rig.tls_port, "alice", pw_a, secure=1), None,
             [("pop3s",) + e for e in alice_expect], None),
            (Account("stls", rig.port, "bob", pw_b, secure=2), None, [("stls",) + e for e in bob_expect], None),
            # Refused or unanswered STLS: nothing more goes out in the clear.
            (Account("stls-refused", 0, "u", pw, secure=2),
             serve(Session(GREETING, [Rule("STLS", Reply(b"-ERR not available\r\n"))] + mailbox)),
             [("stls-refused", "サーバーが STARTTLS を拒否しました。", flat("-ERR not available\r\n"))], ["STLS"]),
            (Account("stls-closed", 0, "u", pw, secure=2),
             serve(Session(GREETING, [Rule("STLS", Reply(b"", close=True))] + mailbox)),
             [("stls-closed", "サーバーが STARTTLS を拒否しました。", "STLS")], ["STLS"]),
            # Bytes after the STLS reply came in the clear from anyone on the path: no handshake.
            (Account("stls-injected", 0, "u", pw, secure=2),
             serve(Session(GREETING, [Rule("STLS", Reply(b"+OK Begin TLS\r\n+OK injected\r\n",
                                                         start_tls=good.server_context()))] + mailbox)),
             [("stls-injected", "TLS の接続に失敗しました。", "STLS")], ["STLS"]),
            # Certificate faults: the row names the certificate, and no command follows the handshake.
            (Account("mismatch", 0, "u", pw, secure=1), serve(Session(GREETING, mailbox), other.server_context()),
             [("mismatch", "サーバー証明書の名前がサーバー名と一致しません。", other.fingerprint)], []),
            (Account("unknown-ca", 0, "u", pw, secure=1), serve(Session(GREETING, mailbox), stranger.server_context()),
             [("unknown-ca", "サーバー証明書の発行者が信頼されていません。", stranger.fingerprint)], []),
            (Account("expired", 0, "u", pw, secure=1), serve(Session(GREETING, mailbox), expired.server_context()),
             [("expired", "サーバー証明書の有効期限が切れています。", expired.fingerprint)], []),
            (Account("stls-mismatch", 0, "u", pw, secure=2), serve(Session(GREETING, [Rule("STLS", stls_ok)] + mailbox)),
             [("stls-mismatch", "サーバー証明書の名前がサーバー名と一致しません。", other.fingerprint)], ["STLS"]),
            # A pinned self-signed certificate (the hash in lower case) is trusted as it is; a
            # changed one is not, whatever it says of itself.
            (Account("pinned", 0, "u", pw, secure=1, cert_hash=pinned.sha256.lower()),
             serve(Session(GREETING, mailbox), pinned.server_context()),
             [("pinned", " 証明書を固定した受信", " pin@example.jp")],
             ["USER u", "PASS " + pw, "STAT", "UIDL", "TOP 1 0", "QUIT"]),
            (Account("changed", 0, "u", pw, secure=1, cert_hash=pinned.sha256.lower()),
             serve(Session(GREETING, mailbox), changed.server_context()),
             [("changed", "サーバー証明書の発行者が信頼されていません。", changed.fingerprint)], []),
        ]
        accounts = []
        for account, server, _, _ in cases:
            if server is not None:
                account.port = server.port
            # The name the certificates carry: Wine's name check ignores IP addresses.
            account.addr = "localhost"
            accounts.append(account)
        write_settings(settings, accounts)

        out = prog.run(["settings", prog.dir_arg(settings)], cwd, limit=60)
        try:
            shown = [(a["SvrName"], a["SvrSecure"], a["SvrCertHash"]) for a in json.loads(out.out)["accounts"]]
        except (ValueError, KeyError, TypeError) as e:
            shown = "not the settings JSON: %s" % e
        ck.equal("SvrSecure and SvrCertHash as larkcheck settings shows them",
                 [(a.name, a.secure, a.cert_hash) for a in accounts], shown)

        started = time.monotonic()
        # Room for every account to end by the reply time-out: a transport that cannot start TLS
        # leaves its account to the time-out, and the rows must still come out.
        out = prog.check(settings, cwd, log=True, env=env, limit=60 + TIMEOUT_S * len(cases))
        print("  tls cycle over %d accounts: %.1f s" % (len(cases), time.monotonic() - started), flush=True)
        for server in servers:
            server.stop()
        check_outcome(ck, out, 1)
        ck.lines("result rows", [r for c in cases for r in c[2]], out.rows)
        for account, server, _, commands in cases:
            if server is not None:
                ck.commands("commands received for account %s" % account.name, commands, server.commands(0))
        # Dovecot takes a plain login on loopback too: only its log tells a TLS login.
        for user in ("alice", "bob"):
            ck.true(wait_for(lambda: rig.logins(user) == [True]),
                    "Dovecot did not log exactly one TLS login of %s" % user, rig.log_text())

        # The protocol log of a certificate fault: its line with the fingerprint, then the end.
        block = account_block(out.log, "expired")
        fault = "  サーバー証明書の有効期限が切れています。 [ %s ]" % expired.fingerprint
        ck.true(fault in block, "the protocol log of the expired certificate lacks its fault line",
                "\n".join(map(repr, block or out.log)))
        ck.true(block and not any(l.startswith("  送信文字列") for l in block),
                "the protocol log shows a command sent after a certificate fault", "\n".join(block))
        ck.true(any(l.startswith("  TLS 接続 [") for l in account_block(out.log, "pinned")),
                "the protocol log of the pinned account lacks its TLS line", "\n".join(out.log))
    finally:
        for server in servers:
            server.stop()
        rig.stop()
        if trusted:
            rc, text = run_trust_tool(prog, ["--remove", prog.dir_arg(ca.cert)])
            if not ck.equal("exit status of lw_trust_root.exe --remove", 0, rc):
                ck.fail("its output", text)
    return ck.failures


# ------------------------------------------------------------------------------------------


SUITES = {"scripted": [suite_scripted, suite_cli], "timeout": [suite_timeout], "dovecot": [suite_dovecot],
          "hostile": [suite_hostile], "tls": [suite_tls], "pipeline": [suite_pipeline]}


def main(argv):
    ap = argparse.ArgumentParser(description="Integration scenarios for larkcheck.")
    ap.add_argument("--suite", choices=sorted(SUITES) + ["all"], default="all")
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("program", help="path of larkcheck (or larkcheck.exe, run with wine)")
    args = ap.parse_args(argv[1:])
    if not os.access(args.program, os.R_OK):
        print("FAIL larkcheck not found at %s" % args.program)
        return 1
    # CTest ends a test that runs too long with SIGTERM: let the rigs stop their servers.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    prog = Program(args.program)
    # A folder name that CP932 (and most code pages) cannot hold: every file must land in it.
    work = tempfile.mkdtemp(prefix="lw-integration-Zo\u00eb-")
    os.chmod(work, 0o755)  # Dovecot's mail processes run as another user
    failures = []
    names = sorted(SUITES) if args.suite == "all" else [args.suite]
    try:
        for name in names:
            for suite in SUITES[name]:
                print("== %s (%s)" % (suite.__name__[6:], "wine" if prog.wine else "native"), flush=True)
                started = time.monotonic()
                sub = os.path.join(work, suite.__name__)
                os.makedirs(sub)
                got = suite(prog, sub)
                failures += got
                print("   %s: %s in %.1f s" % (suite.__name__[6:], "FAILED" if got else "passed",
                                               time.monotonic() - started), flush=True)
    finally:
        if args.keep:
            print("work directory kept: %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
