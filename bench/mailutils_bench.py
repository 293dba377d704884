#!/usr/bin/python3
"""New mail from GNU Mailutils' pop3d: larkcheck, native and under Wine, next to the pipelined floor.

    mailutils_bench.py [--larkcheck PATH] [--larkcheck-exe PATH | --no-wine] [--size 1000] [--new 1000]
                       [--reps 5] [--long 20] [--window 0]

Starts Debian's GNU Mailutils pop3d (package mailutils-pop3d, installed with apt-get when missing)
privately: a configuration file of its own (no site-wide one), daemon mode in the foreground on a
free 127.0.0.1 port, one Maildir of --size messages in a temporary folder, and one user from a
"virtual domain" password file (user "bench@lw.test", a crypt(3) hash made with openssl), so no
system account and no PAM. Before measuring, one session lists the mailbox and quits: pop3d then
writes an X-UIDL header into every message, once. The bench stops if CAPA lacks PIPELINING.

Job: the last --new messages are missing from the seen file (default: all 1,000 of 1,000, an empty
seen file), restored before every run: login, STAT, UIDL, compare, TOP n 0 for each new one, QUIT.
Clients, taking turns, every run through bench/measure.c (the client's own wall time, CPU and peak
RSS): larkcheck (native), larkcheck.exe (the Windows build, under Wine), floor-pipe
(bench/floor_client.c --pipeline) and floor (the same, lock-step). Also measured, for reading the
Windows figures: "wine start-up", larkcheck.exe printing its settings (no network at all).

The Windows build runs in the project's private Wine prefix and display (scripts/wine-env.sh): when
WINEPREFIX is not set, the bench starts them, runs itself inside, and stops them at the end. Under
Wine the figures are those of the Windows process; wineserver and Wine's services are not counted.
One unmeasured round warms the caches (and Wine), then --reps rounds; a client whose run took longer
than --long seconds is not run again. Printed: medians, the ratios larkcheck / each client, the
targets.
"""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
from check_bench import (PASSWORD_VAR, Client, build_helper, build_type_of, built_larkcheck,  # noqa: E402
                         default_mail_tmp, figures, find_or_install, floor_client, larkcheck_client, print_job_table,
                         print_targets, run_rounds, uid_lines, write_settings)
from dovecot_rig import encoded_word, free_port  # noqa: E402

TARGET_VS_PIPELINED_FLOOR = 1.2  # each build's wall time over floor-pipe's
POP3D = "/usr/sbin/pop3d"
DOMAIN = "lw.test"


class RigError(Exception):
    pass


class MailutilsPop3d:
    """GNU Mailutils pop3d on 127.0.0.1 with one virtual-domain user and one Maildir.

        with MailutilsPop3d(root, "bench", "pw", messages) as server:
            server.port, server.login  # "bench@lw.test"
    """

    def __init__(self, root, user, password, messages):
        self.root, self.user, self.password, self.messages = root, user, password, messages
        self.login = "%s@%s" % (user, DOMAIN)
        self.home = os.path.join(root, "home", user)
        self.log_path = os.path.join(root, "pop3d.log")
        self.process = None
        self.port = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self, attempts=3):
        inbox = os.path.join(self.home, "INBOX")
        for sub in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(inbox, sub), exist_ok=True)
        for n, body in enumerate(self.messages, 1):
            # Unix line ends, as a Maildir on this system holds mail: pop3d sends CR LF on the wire
            # (and, given CR LF files, it loses their text when it adds its X-UIDL header).
            with open(os.path.join(inbox, "cur", "%d.M%06dP1.lwbench:2,S" % (1700000000 + n, n)), "wb") as f:
                f.write(body.replace(b"\r\n", b"\n"))
        vdir = os.path.join(self.root, "domains")
        os.makedirs(vdir, exist_ok=True)
        hashed = subprocess.run(["openssl", "passwd", "-6", "-stdin"], input=self.password, capture_output=True,
                                text=True, check=True).stdout.strip()
        with open(os.path.join(vdir, DOMAIN), "w") as f:
            f.write("%s:%s:%d:%d:Bench:%s:/bin/false\n" % (self.user, hashed, os.getuid(), os.getgid(), self.home))
        os.makedirs(os.path.join(self.root, "lock"), exist_ok=True)
        last = ""
        for _ in range(attempts):
            # Another process may take the port between probing and binding: try again then.
            self.port = free_port()
            config = os.path.join(self.root, "pop3d.conf")
            with open(config, "w") as f:
                f.write(self._config(vdir))
            with open(self.log_path, "w") as log:
                self.process = subprocess.Popen([POP3D, "--config-file=%s" % config], stdin=subprocess.DEVNULL,
                                                stdout=log, stderr=log)
            if self._wait_ready():
                return
            self.stop()
            last = self.log_tail()
        raise RigError("pop3d did not start: %s" % last)

    def _config(self, vdir):
        return "\n".join([
            "logging { syslog no; };",
            # The user comes from the domain's password file; "generic" checks the password
            # against its crypt(3) hash.
            "auth { authorization clear; authorization virtdomain;",
            "       authentication clear; authentication generic; };",
            "virtdomain { passwd-dir %s; };" % vdir,
            "mailbox { mailbox-type maildir; };",
            # One client at a time and Maildir: no locks; the default lock folder is the system's.
            "locking { type null; };",
            "mandatory-locking { enable no; lock-directory %s; };" % os.path.join(self.root, "lock"),
            "tcp-wrappers { enable no; };",
            "mode daemon;",
            "foreground yes;",
            "pidfile %s;" % os.path.join(self.root, "pop3d.pid"),
            "server 127.0.0.1:%d { };" % self.port,
            ""])

    def _wait_ready(self):
        for _ in range(100):
            if self.process.poll() is not None:
                return False
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=2) as s:
                    if s.recv(512).startswith(b"+OK"):
                        return True
            except OSError:
                pass
            time.sleep(0.05)
        return False

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def log_tail(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return "".join(f.readlines()[-10:])
        except OSError:
            return "(no log)"


def make_messages(count):
    """Small messages like check_bench's; every third with an ISO-2022-JP subject and sender."""
    out = []
    for n in range(1, count + 1):
        if n % 3 == 0:
            subject, sender = encoded_word("お知らせ 第%d号" % n), "%s <s%d@example.jp>" % (encoded_word("送信者"), n)
        else:
            subject, sender = "Weekly report %d" % n, "Reporter <r%d@example.com>" % n
        out.append(("Subject: %s\r\nFrom: %s\r\nDate: Mon, 1 Jan 2024 09:00:%02d +0900\r\n"
                    "Message-ID: <mu%d@example.jp>\r\n\r\nBody of message %d.\r\n"
                    % (subject, sender, n % 60, n, n)).encode("ascii"))
    return out


def session(port, login, password):
    """Capabilities and UIDs in listing order, from one session that ends with QUIT."""
    import poplib
    c = poplib.POP3("127.0.0.1", port, timeout=60)
    try:
        capabilities = c.capa()
        c.user(login)
        c.pass_(password)
        uids = [line.split()[1].decode("ascii") for line in c.uidl()[1]]
    finally:
        c.quit()
    return capabilities, uids


def run_in_wine_env(argv):
    """Runs this script again inside the project's private Wine prefix and display; stops them after."""
    print("starting the private Wine prefix and display (scripts/wine-env.sh; its first start takes a minute)",
          flush=True)
    script = ('. "$0/scripts/wine-env.sh" && wine_env_start && trap wine_env_stop EXIT && '
              'LW_BENCH_WINE=1 "$@"')
    return subprocess.call(["bash", "-c", script, ROOT, sys.executable, os.path.abspath(__file__)] + argv)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--larkcheck", default=os.path.join(ROOT, "build", "bench", "app", "larkcheck"),
                    help="the native larkcheck (default: build/bench/app/larkcheck, a Release build)")
    ap.add_argument("--larkcheck-exe", default=os.path.join(ROOT, "build", "bench-win", "app", "larkcheck.exe"),
                    help="the Windows build's larkcheck.exe, run under Wine "
                         "(default: build/bench-win/app/larkcheck.exe, a Release cross build)")
    ap.add_argument("--no-wine", action="store_true", help="leave out the Windows build")
    ap.add_argument("--size", type=int, default=1000, help="messages in the mailbox (default 1000)")
    ap.add_argument("--new", type=int, default=1000, help="of which new: the last ones (default 1000)")
    ap.add_argument("--reps", type=int, default=5, help="measured runs of each client (default 5)")
    ap.add_argument("--long", type=float, default=20.0,
                    help="a client whose run takes longer (seconds) is measured once only (default 20)")
    ap.add_argument("--window", type=int, default=0,
                    help="window of the pipelined floor, commands ahead of the replies (default 0: all)")
    ap.add_argument("--mail-tmp", default=default_mail_tmp(), help="folder for the mailbox (default %(default)s)")
    args = ap.parse_args(argv[1:])
    larkcheck = built_larkcheck(args.larkcheck)
    if not larkcheck:
        return 2
    exe = None if args.no_wine else os.path.abspath(args.larkcheck_exe)
    wine = shutil.which("wine")
    if exe and not os.path.isfile(exe):
        print("larkcheck.exe not found at %s, the Windows build is left out (cmake -S . -B build/bench-win "
              "-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release && "
              "cmake --build build/bench-win -j2 --target larkcheck)" % exe, flush=True)
        exe = None
    if exe and not wine:
        print("wine not installed, the Windows build is left out", flush=True)
        exe = None
    if exe and "LW_BENCH_WINE" not in os.environ and "WINEPREFIX" not in os.environ:
        return run_in_wine_env(argv[1:])
    if not os.access(POP3D, os.X_OK):
        find_or_install("pop3d", "mailutils-pop3d")
    if not os.access(POP3D, os.X_OK):
        print("GNU Mailutils pop3d is not installed (apt-get install mailutils-pop3d)", file=sys.stderr)
        return 2

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="lw-mailutils-bench-")
    mail_root = tempfile.mkdtemp(prefix="lw-mailutils-bench-mail-", dir=args.mail_tmp)
    password = "Bench-pw-mailutils"
    env = dict(os.environ, **{PASSWORD_VAR: password})
    new = min(args.new, args.size)
    try:
        measure, floor = build_helper("measure", work), build_helper("floor_client", work)
        if not measure or not floor:
            print("the bench needs a C compiler (cc) for its helpers", file=sys.stderr)
            return 2
        with MailutilsPop3d(mail_root, "bench", password, make_messages(args.size)) as server:
            capabilities, uids = session(server.port, server.login, password)  # pop3d adds its X-UIDL headers
            if "PIPELINING" not in capabilities:
                print("pop3d does not announce PIPELINING: %s" % sorted(capabilities), file=sys.stderr)
                return 1
            again = session(server.port, server.login, password)[1]
            if len(uids) != args.size or again != uids:
                raise RuntimeError("pop3d lists %d messages, then %d (expected %d, the same UIDs)"
                                   % (len(uids), len(again), args.size))
            version = subprocess.run([POP3D, "--version"], capture_output=True, text=True).stdout.splitlines()[:1]
            print("%s on 127.0.0.1:%d, CAPA %s; %d messages, %d new; larkcheck %s (CMAKE_BUILD_TYPE %s)%s"
                  % ((version or ["pop3d"])[0], server.port, " ".join(sorted(capabilities)), args.size, new,
                     larkcheck, build_type_of(larkcheck), "; %s under %s" % (exe, wine) if exe else ""), flush=True)
            seen_bytes = uid_lines(uids[:args.size - new])

            def folder(name):
                path = os.path.join(work, name)
                os.makedirs(path)
                return path
            lark_dir = folder("larkcheck")
            write_settings(lark_dir, server.port, server.login, password)
            clients = [larkcheck_client("larkcheck", larkcheck, lark_dir, seen_bytes, uids, new)]
            if exe:
                exe_dir = folder("larkcheck-exe")
                write_settings(exe_dir, server.port, server.login, password)
                clients.append(larkcheck_client("larkcheck.exe", exe, exe_dir, seen_bytes, uids, new, wine=wine))
            clients.append(floor_client("floor-pipe", floor, folder("floor-pipe"), server.port, server.login,
                                        seen_bytes, uids, new, window=args.window))
            clients.append(floor_client("floor", floor, folder("floor"), server.port, server.login, seen_bytes,
                                        uids, new))
            if exe:
                def settings_printed(run):
                    text = run.out.decode("utf-8", "replace")
                    return None if run.rc == 0 and "127.0.0.1" in text else "exit status %d" % run.rc
                clients.append(Client("wine start-up", [wine, exe, "settings", "Z:" + exe_dir.replace("/", "\\")],
                                       exe_dir, lambda: None, settings_printed))
            runs = run_rounds(measure, clients, args.reps, env, long_run=args.long, secrets=[password])
    except RigError as e:
        print("%s" % e, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(mail_root, ignore_errors=True)

    print()
    print("Medians of %d runs each: wall s, client CPU s, peak RSS MiB; ratio = larkcheck (native) / that client"
          % args.reps)
    print()
    print_job_table("GNU Mailutils pop3d, %d messages, %d new" % (args.size, new), runs)
    targets = []
    floor_wall = figures(runs["floor-pipe"])[0]
    for name in ("larkcheck", "larkcheck.exe"):
        what = "wall / pipelined floor, %s" % name
        if not runs.get(name):
            targets.append((what, "not measured", "<= %.1fx" % TARGET_VS_PIPELINED_FLOOR, None))
            continue
        ratio = figures(runs[name])[0] / floor_wall
        targets.append((what, "%.2fx" % ratio, "<= %.1fx" % TARGET_VS_PIPELINED_FLOOR,
                        ratio <= TARGET_VS_PIPELINED_FLOOR))
    print()
    print_targets(targets)
    print("total time of the bench: %.0f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
