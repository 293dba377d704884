#!/usr/bin/python3
"""The check job against a large mailbox: larkcheck next to a plain poplib script and a floor client.

    check_bench.py [--larkcheck PATH] [--sizes 50000] [--new 1000] [--reps 5]

A private Dovecot (tests/integration/dovecot_rig.py) serves one Maildir per mailbox size, written
straight into Maildir/cur, with ISO-2022-JP subjects and senders on a share of the messages. For
each size two jobs are measured, each client in its own process:

  all seen   the seen file holds every UID: login, STAT, UIDL, compare, QUIT
  N new      the last N UIDs are missing from the seen file (restored before every run): the same,
             then TOP n 0 for each of the N, one command at a time

Clients: larkcheck (an optimised build: see README.md), "poplib" (a Python script with poplib that
also decodes Subject and From) and "floor" (bench/floor_client.c: reads the replies and nothing
else). Each (job, client) pair runs once unmeasured to warm Dovecot's index, then --reps times, the
clients taking turns. Every run goes through bench/measure.c (fork, exec, wait4), so its figures
are the client's own: wall seconds, CPU seconds (user + system), peak RSS in MiB. Printed: medians.
The C helpers are compiled into the temporary folder with cc.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PASSWORD_VAR = "LW_BENCH_PASSWORD"
ACCOUNT = "bench"  # SvrName: the seen file is bench.dat


# ------------------------------------------------------------------------------------------
# The peer: a plain Python client, run as `check_bench.py --client-poplib PORT USER SEEN_FILE`
# (before the bench's own imports, so that they do not count as the peer's start-up).


def poplib_client(port, user, seen_path):
    import poplib
    from email.header import decode_header, make_header

    def decoded(value):
        try:
            return str(make_header(decode_header(value)))
        except Exception:
            return value

    try:
        with open(seen_path, encoding="ascii") as f:
            seen = set(f.read().splitlines())
    except OSError:
        seen = set()
    c = poplib.POP3("127.0.0.1", int(port), timeout=30)
    c.user(user)
    c.pass_(os.environ[PASSWORD_VAR])
    c.stat()
    listed, new = [], []
    for line in c.uidl()[1]:
        number, uid = line.decode("ascii").split()[:2]
        listed.append(uid)
        if uid not in seen:
            new.append(int(number))
    rows = []
    for number in new:
        fields = {}
        key = None
        for raw in c.top(number, 0)[1]:
            text = raw.decode("ascii", "replace")
            if text[:1] in (" ", "\t") and key:
                fields[key] += text[1:]
                continue
            name, sep, value = text.partition(":")
            key = name.lower() if sep else None
            if key in ("subject", "from") and key not in fields:
                fields[key] = value.strip()
            elif key not in ("subject", "from"):
                key = None
        rows.append("%s\t%s" % (decoded(fields.get("subject", "")), decoded(fields.get("from", ""))))
    c.quit()
    with open(seen_path, "w", encoding="ascii") as f:
        f.write("".join(uid + "\n" for uid in listed))
    sys.stdout.write("".join(row + "\n" for row in rows))
    return 0


if __name__ == "__main__" and len(sys.argv) == 5 and sys.argv[1] == "--client-poplib":
    sys.exit(poplib_client(*sys.argv[2:]))

# ------------------------------------------------------------------------------------------
# The bench proper (standard library and the project's Dovecot rig only).

import argparse  # noqa: E402
import poplib  # noqa: E402
import shutil  # noqa: E402
import statistics  # noqa: E402
import subprocess  # noqa: E402
import tempfile  # noqa: E402
import time  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
from dovecot_rig import DovecotRig, RigError, encoded_word  # noqa: E402


def make_messages(count):
    """Small messages; every third has an ISO-2022-JP subject and sender, the rest ASCII ones."""
    out = []
    for n in range(1, count + 1):
        if n % 3 == 0:
            subject = encoded_word("お知らせ 第%d号" % n)
            sender = "%s <s%d@example.jp>" % (encoded_word("送信者"), n)
        else:
            subject = "Weekly report %d" % n
            sender = "Reporter <r%d@example.com>" % n
        out.append(("Subject: %s\r\nFrom: %s\r\nDate: Mon, 1 Jan 2024 09:00:%02d +0900\r\n"
                    "Message-ID: <b%d@example.jp>\r\n\r\nBody of message %d.\r\n"
                    % (subject, sender, n % 60, n, n)).encode("ascii"))
    return out


# --- settings folder for larkcheck (CP932, CR LF, password XOR 0xFF, as the program reads them)


def ini(sections):
    out = b""
    for name, items in sections:
        out += b"[" + name.encode("cp932") + b"]\r\n"
        for key, value in items:
            value = str(int(value)).encode() if isinstance(value, (bool, int)) else value
            value = value.encode("cp932") if isinstance(value, str) else value
            out += key.encode("ascii") + b"=" + value + b"\r\n"
    return out


def write_settings(folder, port, user, password):
    servers = [("SvrIndex", [("SvrCount", 1)]),
               ("SvrIndex_00", [("SvrName", ACCOUNT), ("SvrAddr", "127.0.0.1"), ("SvrApop", 0), ("SvrUser", user),
                                ("SvrPswd", bytes(b ^ 0xFF for b in password.encode("cp932"))), ("SvrWave", ""),
                                ("SvrWaveUse", 0), ("SvrAll", 0), ("SvrUse", 1), ("SvrPort", port)])]
    mail = [("MainIndexCount_00", [("MailCount", 0)])]
    config = [("Information", [("VerInfo", "Larkwhistler224")]),
              ("Congig", [("CfgBeep", 0), ("CfgWave", 0), ("CfgMsg", 0), ("CfgErrMsg", 0), ("CfgTimer", 0),
                          ("CfgTiming", 15), ("CfgVerChk", 0), ("CfgProtLog", 1), ("CfgUnconsent", 0),
                          ("CfgSaveCM", 0), ("CfgTimeout", 30)]),
              ("MailBoot", [("MBCount", 0), ("MBAppIndex", -1)])]
    for name, data in (("ServerInfo.ini", ini(servers)), ("MailInfo.ini", ini(mail)), ("Config.ini", ini(config))):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


# --- measuring one client run


class Run:
    def __init__(self, wall, cpu, rss_mib, rc, out):
        self.wall, self.cpu, self.rss, self.rc, self.out = wall, cpu, rss_mib, rc, out


def run_measured(measure, argv, env, work):
    """Runs argv under the measure helper with stdout and stderr in files: wall time, CPU and
    peak RSS of that child alone."""
    out_path, err_path = os.path.join(work, "out.txt"), os.path.join(work, "err.txt")
    result_path = os.path.join(work, "measure.txt")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        rc = subprocess.call([measure, result_path] + argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
    with open(out_path, "rb") as f:
        text = f.read()
    with open(err_path, "rb") as f:
        text += f.read()
    if rc != 0:
        return Run(0, 0, 0, rc, text)
    with open(result_path) as f:
        wall, cpu, rss_kib, code = f.read().split()
    return Run(float(wall), float(cpu), int(rss_kib) / 1024.0, int(code), text)


def uidl_listing(port, user, password):
    """The UIDs in listing order and the size in bytes of the whole UIDL reply on the wire."""
    c = poplib.POP3("127.0.0.1", port, timeout=60)
    try:
        c.user(user)
        c.pass_(password)
        resp, lines, octets = c.uidl()
        uids = [line.split()[1].decode("ascii") for line in lines]
        # octets counts each line with its CR LF; add the status line and the terminating ".\r\n".
        return uids, len(resp) + 2 + octets + 3
    finally:
        c.quit()


def build_helper(name, work):
    """Compiles bench/NAME.c into the work folder; None when there is no C compiler."""
    cc = shutil.which("cc") or shutil.which("gcc")
    if not cc:
        return None
    exe = os.path.join(work, name)
    r = subprocess.run([cc, "-O2", "-o", exe, os.path.join(HERE, name + ".c")], capture_output=True, text=True)
    if r.returncode != 0:
        print("%s.c did not compile:\n%s" % (name, r.stderr), file=sys.stderr)
        return None
    return exe


def median(values):
    return statistics.median(values) if values else float("nan")


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--larkcheck", default=os.path.join(ROOT, "build", "bench", "app", "larkcheck"),
                    help="the larkcheck binary (default: build/bench/app/larkcheck, a Release build)")
    ap.add_argument("--sizes", default="50000", help="mailbox sizes, comma-separated (default 50000)")
    ap.add_argument("--new", type=int, default=1000, help="unseen messages in the second job (default 1000)")
    ap.add_argument("--reps", type=int, default=5, help="measured runs of each client and job (default 5)")
    ap.add_argument("--no-floor", action="store_true", help="leave out the floor client")
    args = ap.parse_args(argv[1:])
    sizes = [int(s) for s in args.sizes.split(",") if s.strip()]
    larkcheck = os.path.abspath(args.larkcheck)
    if not os.access(larkcheck, os.X_OK):
        print("larkcheck not found at %s (cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release && "
              "cmake --build build/bench -j2 --target larkcheck)" % larkcheck, file=sys.stderr)
        return 2
    cache = os.path.join(os.path.dirname(os.path.dirname(larkcheck)), "CMakeCache.txt")
    build_type = "?"
    if os.path.exists(cache):
        with open(cache, errors="replace") as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    build_type = line.split("=", 1)[1].strip() or "(none)"

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="lw-bench-")
    os.chmod(work, 0o755)  # Dovecot's mail processes run as another user
    users = {"m%d" % size: "Bench-pw-%d" % size for size in sizes}
    measure = build_helper("measure", work)
    if not measure:
        print("the bench needs a C compiler (cc) for its measuring helper", file=sys.stderr)
        shutil.rmtree(work, ignore_errors=True)
        return 2
    floor = None if args.no_floor else build_helper("floor_client", work)
    env = dict(os.environ)
    results = []  # (size, job, client, [Run])
    listing_sizes = {}
    try:
        with DovecotRig(users, tmp_parent=work) as rig:
            for size in sizes:
                t0 = time.monotonic()
                rig.add_messages("m%d" % size, make_messages(size))
                print("mailbox of %d messages written in %.1f s" % (size, time.monotonic() - t0), flush=True)
            print("Dovecot on 127.0.0.1:%d; larkcheck %s (CMAKE_BUILD_TYPE %s)" % (rig.port, larkcheck, build_type),
                  flush=True)
            for size in sizes:
                user = "m%d" % size
                password = users[user]
                env[PASSWORD_VAR] = password
                uids, listing_bytes = uidl_listing(rig.port, user, password)  # also Dovecot's first indexing
                if len(uids) != size:
                    raise RuntimeError("Dovecot lists %d messages, not %d" % (len(uids), size))
                listing_sizes[size] = listing_bytes
                new = min(args.new, size)
                seen_all = "".join(u + "\n" for u in uids).encode("ascii")
                seen_some = "".join(u + "\n" for u in uids[:size - new]).encode("ascii")
                folders = {}
                for client in ("larkcheck", "poplib", "floor"):
                    folders[client] = os.path.join(work, "%s-%d" % (client, size))
                    os.makedirs(folders[client])
                write_settings(folders["larkcheck"], rig.port, user, password)
                seen_file = {c: os.path.join(d, ACCOUNT + ".dat") for c, d in folders.items()}
                commands = {
                    "larkcheck": [larkcheck, "check", folders["larkcheck"]],
                    "poplib": [sys.executable, os.path.abspath(__file__), "--client-poplib", str(rig.port), user,
                               seen_file["poplib"]],
                }
                if floor:
                    commands["floor"] = [floor, str(rig.port), user, seen_file["floor"]]
                jobs = [("all seen", seen_all, 0), ("%d new" % new, seen_some, new)]
                for job, seen_bytes, expect_new in jobs:
                    runs = {c: [] for c in commands}
                    for rep in range(args.reps + 1):  # the first round warms up and is not counted
                        for client, cmd in commands.items():
                            with open(seen_file[client], "wb") as f:
                                f.write(seen_bytes)
                            r = run_measured(measure, cmd, env, folders[client])
                            check_run(client, job, r, expect_new, seen_file[client], seen_all, password)
                            if rep > 0:
                                runs[client].append(r)
                    for client, rs in runs.items():
                        results.append((size, job, client, rs))
                    print("  %d messages, %s: done" % (size, job), flush=True)
    except RigError as e:
        print("Dovecot did not start: %s" % e, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print()
    print("Medians of %d runs each (wall s / client CPU s / peak RSS MiB); ratio = larkcheck / peer" % args.reps)
    for size in sizes:
        print("UIDL listing of %d messages: %d bytes (%.2f MB)" % (size, listing_sizes[size], listing_sizes[size] / 1e6))
    header = "%-8s %-10s %-10s %8s %8s %8s %8s %10s %10s" % (
        "messages", "job", "client", "wall", "cpu", "rss", "wall-min", "wall ratio", "cpu ratio")
    print(header)
    print("-" * len(header))
    by_key = {(s, j, c): rs for s, j, c, rs in results}
    for size, job, client, rs in results:
        wall, cpu = median([r.wall for r in rs]), median([r.cpu for r in rs])
        ratios = ("", "")
        if client != "larkcheck":
            lark = by_key[(size, job, "larkcheck")]
            ratios = ("%.2f" % (median([r.wall for r in lark]) / wall),
                      "%.2f" % (median([r.cpu for r in lark]) / cpu) if cpu > 0 else "-")
        print("%-8d %-10s %-10s %8.3f %8.3f %8.1f %8.3f %10s %10s" % (
            size, job, client, wall, cpu, median([r.rss for r in rs]), min(r.wall for r in rs), *ratios))
    if len(sizes) > 1:
        small, large = sizes[0], sizes[-1]
        print()
        print("Growth from %d to %d messages (x%.1f), larkcheck medians:" % (small, large, large / small))
        for job_small, job_large in zip([j for s, j, c, _ in results if s == small and c == "larkcheck"],
                                        [j for s, j, c, _ in results if s == large and c == "larkcheck"]):
            a, b = by_key[(small, job_small, "larkcheck")], by_key[(large, job_large, "larkcheck")]
            print("  %-10s wall x%.1f, cpu x%.1f" % (job_large, median([r.wall for r in b]) / median([r.wall for r in a]),
                                                     median([r.cpu for r in b]) / max(median([r.cpu for r in a]), 1e-9)))
    print("total time of the bench: %.0f s" % (time.monotonic() - started))
    return 0


def check_run(client, job, run, expect_new, seen_path, seen_all, password):
    """A run that did not do the job is not a figure: stop with its output."""
    text = run.out.decode("utf-8", "replace").replace(password, "*****")
    problem = None
    if run.rc != 0:
        problem = "exit status %d" % run.rc
    elif client == "larkcheck" or client == "poplib":
        rows = [l for l in run.out.decode("utf-8", "replace").split("\n") if "\t" in l]
        if len(rows) != expect_new:
            problem = "%d result rows, expected %d" % (len(rows), expect_new)
    elif "%d fetched" % expect_new not in text:
        problem = "unexpected output"
    if problem is None:
        with open(seen_path, "rb") as f:
            if f.read() != seen_all:
                problem = "the seen file afterwards does not hold every listed UID"
    if problem:
        raise SystemExit("%s, %s: %s\n%s" % (client, job, problem, text[:3000]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
