#!/usr/bin/python3
"""Smoke test of Larkwhistler.exe under Wine: start-up hidden with its tray icon, the first check
800 ms after start against a scripted POP3 server, the result window, a second start that ends at
once, the exit command from a driver, and the files left on disk.

    smoke_test.py LARKWHISTLER_EXE DRIVER_EXE SCREENSHOT_DIR

The caller (scripts/test.sh) has started Xvfb and the Wine prefix.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "integration"))

from pop3_script_server import Reply, Rule, ScriptServer, Session, mailbox_rules  # noqa: E402
from dovecot_rig import encoded_word  # noqa: E402
from run_integration import Account, write_settings  # noqa: E402

ACCOUNT = "ホーム"
MESSAGES = [
    ("山田 太郎 <taro@example.jp>", "週末の打ち合わせについて"),
    ("佐藤 花子 <hanako@example.jp>", "資料を送ります"),
    ("鈴木 一郎 <ichiro@example.jp>", "Re: 来週の予定"),
]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL", what)
    return condition


def message(sender, subject, n):
    lines = ["From: " + encoded_word(sender), "To: you@example.jp", "Subject: " + encoded_word(subject),
             "Message-ID: <%d@example.jp>" % n, "", "本文 %d" % n]
    return "\r\n".join(lines).encode("iso2022_jp") + b"\r\n"


def run(args, timeout=30, cwd=None):
    with tempfile.TemporaryFile() as out:
        # Output to a file: a Wine helper that inherits a pipe would hold it open.
        proc = subprocess.run(args, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                              timeout=timeout, cwd=cwd)
        out.seek(0)
        return proc.returncode, out.read().decode("utf-8", "replace")


def screenshot(target, path):
    """target: an X window id, or a crop geometry of the root window."""
    if target.startswith("crop:"):
        args = ["import", "-window", "root", "-crop", target[5:], path]
    else:
        args = ["import", "-window", target, path]
    code, out = run(args, timeout=30)
    check(code == 0 and os.path.exists(path), "screenshot %s (%s)" % (path, out.strip()))


def main(exe, driver, shots):
    os.makedirs(shots, exist_ok=True)
    base = tempfile.mkdtemp(prefix="lw-smoke-")
    # A folder whose name CP932 cannot hold ("ë"; its best fit "Zoe" would be another folder),
    # inside one with Greek letters: every file must still be found and written in it.
    work = os.path.join(base, "Zo\u00eb", "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1")
    os.makedirs(work)
    try:
        shutil.copy(exe, os.path.join(work, "Larkwhistler.exe"))
        msgs = [message(s, subj, i + 1) for i, (s, subj) in enumerate(MESSAGES)]
        login = [Rule("USER demo", Reply(b"+OK\r\n")), Rule("PASS demo-pass", Reply(b"+OK\r\n")),
                 Rule("CAPA", Reply(b"+OK\r\nUIDL\r\nPIPELINING\r\n.\r\n"))]
        sessions = [Session(Reply(b"+OK ready\r\n"), login + mailbox_rules(msgs)) for _ in range(4)]
        with ScriptServer(sessions) as server:
            write_settings(work, [Account(ACCOUNT, server.port, "demo", "demo-pass")],
                           CfgTimer=1, CfgMsg=1, CfgErrMsg=1, CfgProtLog=0)
            log = open(os.path.join(work, "wine.log"), "wb")
            # Started from another folder: the settings are found beside the executable.
            proc = subprocess.Popen(["wine", os.path.join(work, "Larkwhistler.exe")], cwd="/tmp",
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
            try:
                code, _ = run(["wine", driver, "frame", "30000"], timeout=60)
                check(code == 0, "the frame window exists")
                code, rect = run(["wine", driver, "results", "30000"], timeout=60)
                if check(code == 0, "the result window opens after the first check"):
                    x, y, w, h = (int(v) for v in rect.split())
                    screenshot("crop:%dx%d+%d+%d" % (w, h, x, y), os.path.join(shots, "smoke_result_window.png"))
                code, tray = run(["xdotool", "search", "--name", "Wine System Tray"], timeout=10)
                if check(code == 0 and tray.split(), "the tray window exists"):
                    screenshot(tray.split()[0], os.path.join(shots, "smoke_tray.png"))
                commands = server.commands(0)
                check(commands[:6] == ["USER demo", "PASS demo-pass", "STAT", "UIDL", "CAPA", "TOP 1 0"],
                      "the first check's commands (%d received)" % len(commands))

                started = time.monotonic()
                code, _ = run(["wine", os.path.join(work, "Larkwhistler.exe")], timeout=60, cwd="/tmp")
                check(code != 0, "a second start ends at once with failure (exit %d)" % code)
                check(time.monotonic() - started < 30, "a second start ends at once")
                check(proc.poll() is None, "the first instance still runs")

                # "削除メールを確認" opens this folder's Erased.txt; no other path exists to be opened.
                # A fresh prefix knows notepad for "txtfile" but has no ".txt" extension key.
                run(["wine", "reg", "add", "HKCR\\.txt", "/ve", "/d", "txtfile", "/f"], timeout=30)
                with open(os.path.join(work, "Erased.txt"), "wb") as f:
                    f.write(b"copy\r\n")
                code, _ = run(["wine", driver, "command", "32780"], timeout=30)
                viewer = ""
                deadline = time.monotonic() + 30
                while not viewer and time.monotonic() < deadline:
                    code, viewer = run(["xdotool", "search", "--name", "Erased"], timeout=10)
                    viewer = viewer.strip() if code == 0 else ""
                    time.sleep(0.5)
                check(viewer != "", "the deleted-mail file of the program's folder opens")
                for window in viewer.split():
                    code, pid = run(["xdotool", "getwindowpid", window], timeout=10)
                    if code == 0 and pid.strip().isdigit():
                        try:
                            os.kill(int(pid), 9)
                        except OSError:
                            pass

                code, _ = run(["wine", driver, "command", "3006"], timeout=30)
                check(code == 0, "the exit command is posted")
                try:
                    proc.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    check(False, "the program ends after the exit command")
            finally:
                if proc.poll() is None:
                    proc.kill()
                log.close()

        seen = os.path.join(work, ACCOUNT + ".dat")
        check(open(seen, "rb").read() == b"uid-0001\r\nuid-0002\r\nuid-0003\r\n" if os.path.exists(seen) else False,
              "the seen-mail file holds the three UIDs")
        server_ini = open(os.path.join(work, "ServerInfo.ini"), "rb").read()
        check(b"[SvrIndex]\r\nSvrCount=1\r\n[SvrIndex_00]\r\nSvrName=" + ACCOUNT.encode("cp932") + b"\r\n" in server_ini,
              "ServerInfo.ini holds the account")
        check(b"SvrPort=%d\r\n" % server.port in server_ini, "ServerInfo.ini holds the port")
        mail_ini = open(os.path.join(work, "MailInfo.ini"), "rb").read() if os.path.exists(
            os.path.join(work, "MailInfo.ini")) else b""
        check(mail_ini == b"[MainIndexCount_00]\r\nMailCount=0\r\n", "MailInfo.ini holds the empty address list")
        config = open(os.path.join(work, "Config.ini"), "rb").read()
        check(config.startswith(b"[Information]\r\nVerInfo=Larkwhistler224\r\n[Congig]\r\nCfgBeep=0\r\n"),
              "Config.ini starts with the version stamp and the options")
        check(b"CfgTimer=1\r\n" in config and b"CfgMsg=1\r\n" in config and b"K_RE_WIDTH02=" in config,
              "Config.ini holds the options and column widths")
        check(not any(n.endswith("_bak") for n in os.listdir(work)), "no backup file is left")
        check(not any(n.endswith(".tmp") for n in os.listdir(work)), "no temporary file is left")
        check(not os.path.exists(os.path.join(base, "Zoe")), "nothing is written to the best-fit folder")
    finally:
        shutil.rmtree(base, ignore_errors=True)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
