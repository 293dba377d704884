#!/usr/bin/python3
"""The demo of the README's main command: a private POP3 server on 127.0.0.1 with a few Japanese
messages, a second one that speaks POP3 over TLS (a self-signed certificate made for the run and
pinned by its SHA-256 in the account, so no certificate store is touched), a settings folder
beside a copy of Larkwhistler.exe that points at both, and the tray program running under Wine
until Ctrl-C.

    demo.py LARKWHISTLER_EXE DRIVER_EXE DEMO_DIR
"""

import base64
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))

from pop3_script_server import Reply, Rule, ScriptServer, Session, mailbox_rules  # noqa: E402
from dovecot_rig import encoded_word  # noqa: E402
from run_integration import Account, write_settings  # noqa: E402
from tls_pki import Pki  # noqa: E402

MESSAGES = [
    ("山田 太郎 <taro@example.jp>", "週末の打ち合わせについて"),
    ("佐藤 花子 <hanako@example.jp>", "資料を送ります"),
    ("鈴木 一郎 <ichiro@example.jp>", "Re: 来週の予定"),
    ("広告 配信 <ads@example.jp>", "未承諾広告※ 今だけの特価"),
    ("ショップ通信 <news@example.jp>", "初売り〜4日", "UTF-8"),
]

TLS_MESSAGES = [
    ("情報システム部 <it@example.jp>", "暗号化された接続で届いたお知らせ"),
    ("高橋 美咲 <misaki@example.jp>", "議事録 (POP3S)", "UTF-8"),
]


def header_word(text, charset):
    """The encoded word of today's mailers: ISO-2022-JP as of old, or UTF-8."""
    if charset == "ISO-2022-JP":
        return encoded_word(text)
    return "=?%s?B?%s?=" % (charset, base64.b64encode(text.encode(charset)).decode("ascii"))


def message(sender, subject, n, charset="ISO-2022-JP"):
    lines = ["From: " + header_word(sender, charset), "To: you@example.jp", "Subject: " + header_word(subject, charset),
             "Message-ID: <demo-%d@example.jp>" % n, "", "デモのメッセージ %d です。" % n]
    return "\r\n".join(lines).encode("iso2022_jp") + b"\r\n"


def free_low_port(first=9110):
    """A free port that the account dialog accepts (it takes 0 to 10000)."""
    for port in range(first, 10001):
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    return 0


def driver(drv, *args, timeout=60):
    proc = subprocess.run(["wine", drv] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=timeout, start_new_session=True)
    return proc.returncode, proc.stdout.decode("ascii", "replace").strip()


def main(exe, drv, demo):
    shutil.rmtree(demo, ignore_errors=True)
    os.makedirs(demo)
    shutil.copy(exe, os.path.join(demo, "Larkwhistler.exe"))
    msgs = [message(*m[:2], i + 1, *m[2:]) for i, m in enumerate(MESSAGES)]
    tls_msgs = [message(*m[:2], len(MESSAGES) + i + 1, *m[2:]) for i, m in enumerate(TLS_MESSAGES)]
    login = [Rule("USER demo", Reply(b"+OK\r\n")), Rule("PASS demo-pass", Reply(b"+OK\r\n")),
             # As servers of today: the headers of new mail are asked for pipelined.
             Rule("CAPA", Reply(b"+OK\r\nTOP\r\nUIDL\r\nPIPELINING\r\n.\r\n"))]
    certificate = Pki(os.path.join(demo, "tls")).server("demo-server", "localhost")
    # One scripted session per check: enough for many hours of checks every minute.
    sessions = [Session(Reply(b"+OK demo POP3 server ready\r\n"), login + mailbox_rules(msgs)) for _ in range(2000)]
    tls_sessions = [Session(Reply(b"+OK demo POP3S server ready\r\n"), login + mailbox_rules(tls_msgs))
                    for _ in range(2000)]
    with ScriptServer(sessions, port=free_low_port()) as server, \
            ScriptServer(tls_sessions, port=free_low_port(9995) or free_low_port(), tls=certificate.server_context()) as tls_server:
        write_settings(demo, [Account("デモ", server.port, "demo", "demo-pass"),
                              Account("デモ TLS", tls_server.port, "demo", "demo-pass", addr="localhost", secure=1,
                                      cert_hash=certificate.sha256)],
                       CfgTimer=1, CfgTiming=1, CfgMsg=1, CfgErrMsg=1, CfgBeep=1, CfgCloseMsg=1, CfgCloseTime=60,
                       CfgProtLog=1, CfgLMouse1=0, CfgLMouse2=3, CfgRMouse1=2, CfgRMouse2=5)
        print("Settings folder: %s" % demo)
        print("POP3 server:     127.0.0.1:%d (user demo)" % server.port)
        print("POP3S server:    localhost:%d (user demo; certificate %s, pinned)" % (tls_server.port,
                                                                                   certificate.fingerprint[:23] + "..."))
        log = open(os.path.join(demo, "wine.log"), "wb")
        # A session of its own: Ctrl-C reaches only this script, which then ends the program cleanly.
        proc = subprocess.Popen(["wine", os.path.join(demo, "Larkwhistler.exe")], cwd=demo, start_new_session=True,
                                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        try:
            code, rect = driver(drv, "results", "60000", timeout=120)
            shot = os.path.join(demo, "screenshot.png")
            if code == 0:
                subprocess.run(["import", "-window", "root", shot], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
                print("Screenshot:      %s" % shot)
                print("The result window has slid in at the bottom right; the tray icon blinks.")
            else:
                print("The result window did not appear; see %s" % os.path.join(demo, "wine.log"))
            print("Display:         %s   (Ctrl-C stops the demo)" % os.environ.get("DISPLAY", "?"))
            while proc.poll() is None:
                time.sleep(0.5)
        except KeyboardInterrupt:
            print("\nStopping: the exit command saves the settings and ends the program.")
        finally:
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            if proc.poll() is None:
                driver(drv, "command", "3006", timeout=30)
                try:
                    proc.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    proc.kill()
            log.close()
    print("Stopped. The settings folder keeps the INI files and the seen-mail file.")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
