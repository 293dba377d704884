#!/usr/bin/python3
"""The check job on loopback against large mailboxes: larkcheck next to the raw floor, poplib and mpop.

    check_bench.py [--larkcheck PATH] [--sizes 10000,50000,100000] [--new 1000] [--new-at 50000]
                   [--reps 5] [--window 0] [--no-floor] [--no-poplib] [--no-mpop]

A private Dovecot (tests/integration/dovecot_rig.py) serves one Maildir per mailbox size, written
straight into Maildir/cur, with ISO-2022-JP subjects and senders on a share of the messages. Jobs:

  all seen   at each of --sizes: the seen file holds every UID: login, STAT, UIDL, compare, QUIT
  N new      at each of --new-at: the last N UIDs are missing from the seen file (restored before
             every run): the same, then TOP n 0 for each of the N

Clients, each in its own process, taking turns:

  larkcheck   an optimised build (see README.md)
  floor       bench/floor_client.c, lock-step: one TOP at a time, each reply read to its end
  floor-pipe  bench/floor_client.c --pipeline: CAPA, then the TOPs written while the replies are read
  poplib      a Python script with poplib that also decodes Subject and From
  mpop -s     (all seen only; installed with apt-get when missing) its UID file holds every UID:
              login, STAT, LIST, UIDL, compare, QUIT
  mpop -n -k  the same in its retrieval mode (--only-new --keep): nothing to retrieve, and it
              rewrites its UID file as larkcheck rewrites its seen file

Each job's clients run once unmeasured to warm Dovecot's index, then --reps times. Every run goes
through bench/measure.c (fork, exec, wait4), so its figures are the client's own: wall seconds, CPU
seconds (user + system), peak RSS in MiB; a run that did not do the whole job (exit status, the
count of result rows or headers fetched, the seen file afterwards) stops the bench. Printed:
medians, the ratios larkcheck / each client, then the targets with each figure and whether it is
met. The C helpers are compiled into the temporary folder with cc.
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


def built_larkcheck(path):
    """The absolute path of an executable larkcheck, or None after saying how to build one."""
    larkcheck = os.path.abspath(path)
    if os.access(larkcheck, os.X_OK):
        return larkcheck
    print("larkcheck not found at %s (cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release && "
          "cmake --build build/bench -j2 --target larkcheck)" % larkcheck, file=sys.stderr)
    return None


def median(values):
    return statistics.median(values) if values else float("nan")


def default_mail_tmp():
    """Where the servers keep the bench's mailboxes: tmpfs when there is one, for on a disk mounted
    with discard the deletion of 100,000 message files alone takes minutes. (The clients' own
    folders stay in the ordinary temporary folder, where a user's files would be.)"""
    shm = "/dev/shm"
    return shm if os.path.isdir(shm) and os.access(shm, os.W_OK | os.X_OK) else tempfile.gettempdir()


def build_type_of(program):
    """CMAKE_BUILD_TYPE of the build tree a binary comes from (build/X/app/prog), or "?"."""
    cache = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(program))), "CMakeCache.txt")
    try:
        with open(cache, errors="replace") as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip() or "(none)"
    except OSError:
        pass
    return "?"


def find_or_install(program, package):
    """The path of `program`; when it is missing, one try at installing Debian's `package` with
    apt-get (as root only). None when it is still missing."""
    found = shutil.which(program)
    if found or os.geteuid() != 0 or not shutil.which("apt-get"):
        return found
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    for step in (["apt-get", "install", "-y", "-q", package], ["apt-get", "update", "-q"],
                 ["apt-get", "install", "-y", "-q", package]):
        if shutil.which(program):
            break
        print("%s missing: %s" % (program, " ".join(step)), flush=True)
        subprocess.call(step, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return shutil.which(program)


def read_lines(path):
    """The lines of a text file without their ends (LF or CR LF); None when it cannot be read."""
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace").splitlines()
    except OSError:
        return None


def result_rows(run):
    """larkcheck's result rows: the lines of its output with a tab (the totals have none)."""
    return [line for line in run.out.decode("utf-8", "replace").splitlines() if "\t" in line]


# --- the clients of a job


class Client:
    """One measured program in one job: its command line, what to put in place before every run
    (the seen file as the job wants it), and the check of a run's outcome: a run that did not do
    the whole job is never taken as a figure."""

    def __init__(self, name, argv, folder, prepare, check):
        self.name, self.argv, self.folder, self.prepare, self.check = name, argv, folder, prepare, check


def seen_file_writer(path, content):
    """Restores a seen file (bytes), or removes it when content is None."""
    def prepare():
        if content is None:
            if os.path.exists(path):
                os.remove(path)
        else:
            with open(path, "wb") as f:
                f.write(content)
    return prepare


def uid_lines(uids):
    return "".join(u + "\n" for u in uids).encode("ascii")


def seen_check(seen_path, uids, expect_new, kind):
    """The check of a client that writes a seen file: exit 0, `expect_new` messages reported (rows
    of larkcheck and poplib, the floor's own count), every listed UID in the file afterwards."""
    def check(run):
        if run.rc != 0:
            return "exit status %d" % run.rc
        if kind == "rows":
            rows = len(result_rows(run))
            if rows != expect_new:
                return "%d result rows, expected %d" % (rows, expect_new)
        else:
            text = run.out.decode("utf-8", "replace")
            if "%d listed, %d fetched, %s" % (len(uids), expect_new, kind) not in text:
                return "not \"%d listed, %d fetched, %s\"" % (len(uids), expect_new, kind)
        if read_lines(seen_path) != uids:
            return "the seen file afterwards does not hold every listed UID"
        return None
    return check


def larkcheck_client(name, program, folder, seen_bytes, uids, expect_new, wine=None):
    """larkcheck (or larkcheck.exe under `wine`) checking the settings folder `folder`."""
    seen_path = os.path.join(folder, ACCOUNT + ".dat")
    if wine:
        argv = [wine, program, "check", "Z:" + os.path.abspath(folder).replace("/", "\\")]
    else:
        argv = [program, "check", folder]
    return Client(name, argv, folder, seen_file_writer(seen_path, seen_bytes),
                  seen_check(seen_path, uids, expect_new, "rows"))


def floor_client(name, floor, folder, port, user, seen_bytes, uids, expect_new, window=None):
    """The floor client, lock-step when window is None, else pipelined with that window (0: all)."""
    seen_path = os.path.join(folder, ACCOUNT + ".dat")
    mode = [] if window is None else ["--pipeline" if window == 0 else "--pipeline=%d" % window]
    kind = "lock-step" if window is None else "pipelined"
    return Client(name, [floor] + mode + [str(port), user, seen_path], folder, seen_file_writer(seen_path, seen_bytes),
                  seen_check(seen_path, uids, expect_new, kind))


def run_rounds(measure, clients, reps, env, warm=None, long_run=None, secrets=()):
    """Runs the clients in turns: first one unmeasured round of the clients named in `warm` (all
    when None) to warm the server's caches, then `reps` measured rounds. A client whose measured
    run took longer than `long_run` seconds is not run again (its one run is its figure).
    Returns {name: [Run]}."""
    runs = {c.name: [] for c in clients}
    for rep in range(reps + 1):
        for c in clients:
            counted = rep > 0
            if not counted and warm is not None and c.name not in warm:
                continue
            if counted and long_run and runs[c.name] and runs[c.name][-1].wall > long_run:
                continue
            c.prepare()
            r = run_measured(measure, c.argv, env, c.folder)
            problem = c.check(r)
            if problem:
                text = r.out.decode("utf-8", "replace")
                for s in secrets:
                    text = text.replace(s, "*****")
                raise SystemExit("%s: %s\n%s\n%s" % (c.name, problem, " ".join(c.argv), text[:3000]))
            if counted:
                runs[c.name].append(r)
    return runs


def figures(rs):
    """Medians of wall, CPU and peak RSS of a client's runs."""
    return median([r.wall for r in rs]), median([r.cpu for r in rs]), median([r.rss for r in rs])


def print_job_table(title, runs, reference="larkcheck"):
    """One table of a job: each client's medians and the ratios reference / client."""
    print(title)
    header = "  %-14s %4s %8s %8s %8s %8s %11s %10s" % (
        "client", "runs", "wall", "cpu", "rss", "wall-min", "wall ratio", "cpu ratio")
    print(header)
    ref = runs.get(reference)
    for name, rs in runs.items():
        if not rs:
            continue
        wall, cpu, rss = figures(rs)
        ratios = ("", "")
        if ref and name != reference:
            rwall, rcpu, _ = figures(ref)
            ratios = ("%.2f" % (rwall / wall), "%.2f" % (rcpu / cpu) if cpu > 0 else "-")
        print("  %-14s %4d %8.3f %8.3f %8.1f %8.3f %11s %10s" % (
            name, len(rs), wall, cpu, rss, min(r.wall for r in rs), *ratios))


def print_targets(rows):
    """rows: (what, figure text, target text, met: True/False/None for not measured)."""
    print("Targets")
    width = max(len(r[0]) for r in rows)
    for what, figure, target, met in rows:
        verdict = "n/a" if met is None else ("met" if met else "NOT MET")
        print("  %-*s  %-22s %-18s %s" % (width, what, figure, target, verdict))


# --- mpop, the peer for the "all seen" job

MPOP_MODES = (("mpop -s", ["-s"]), ("mpop -n -k", ["--only-new", "--keep", "-Q"]))


def mpop_clients(mpop, folder, port, user, password, uids):
    """mpop with a UID file that already holds every listed UID: its status mode ("-s": login,
    STAT, LIST, UIDL, compare, QUIT) and its retrieval mode with --only-new --keep (the same
    dialogue, nothing to retrieve, then it rewrites its UID file)."""
    uidls = os.path.join(folder, "uidls")
    config = os.path.join(folder, "mpoprc")
    with open(config, "w") as f:
        f.write("account bench\nhost 127.0.0.1\nport %d\nuser %s\npassword %s\nauth user\ntls off\n"
                "timeout 60\nuidls_file %s\n# never used: every message is in the UID file already\n"
                "delivery mda /bin/true\n" % (port, user, password, uidls))
    os.chmod(config, 0o600)  # mpop refuses a password in a file others can read
    # mpop's UID file: an account line (" count host user"), then the UIDs in ascending order.
    content = (" %d 127.0.0.1 %s\n" % (len(uids), user)).encode("ascii") + uid_lines(sorted(uids))

    def check(run):
        text = run.out.decode("utf-8", "replace")
        if run.rc != 0:
            return "exit status %d" % run.rc
        if "new: no messages, total: %d messages" % len(uids) not in text:
            return "mpop did not find every message seen"
        return None
    return [Client(name, [mpop, "-C", config] + opts + ["bench"], folder, seen_file_writer(uidls, content), check)
            for name, opts in MPOP_MODES]


# --- the bench

TARGET_WALL_VS_FLOOR = 1.10  # larkcheck's wall time over the faster raw floor, every size and job
TARGET_CPU_GROWTH = 10.5     # larkcheck's CPU at 100,000 messages over that at 10,000, all seen
TARGET_RSS_MIB = 28.0        # larkcheck's peak RSS at 100,000 messages, all seen: below this


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--larkcheck", default=os.path.join(ROOT, "build", "bench", "app", "larkcheck"),
                    help="the larkcheck binary (default: build/bench/app/larkcheck, a Release build)")
    ap.add_argument("--sizes", default="10000,50000,100000",
                    help="mailbox sizes for the job \"all seen\", comma-separated (default 10000,50000,100000)")
    ap.add_argument("--new", type=int, default=1000, help="unseen messages in the second job (default 1000)")
    ap.add_argument("--new-at", default="50000",
                    help="mailbox sizes of the second job, comma-separated, or \"none\" (default 50000)")
    ap.add_argument("--reps", type=int, default=5, help="measured runs of each client and job (default 5)")
    ap.add_argument("--window", type=int, default=0,
                    help="window of the pipelined floor, commands ahead of the replies (default 0: all)")
    ap.add_argument("--mail-tmp", default=default_mail_tmp(), help="folder for the mailboxes (default %(default)s)")
    ap.add_argument("--no-floor", action="store_true", help="leave out both floor clients")
    ap.add_argument("--no-poplib", action="store_true", help="leave out the poplib script")
    ap.add_argument("--no-mpop", action="store_true", help="leave out mpop")
    args = ap.parse_args(argv[1:])
    all_seen_sizes = [int(s) for s in args.sizes.split(",") if s.strip()]
    new_sizes = [] if args.new_at == "none" else [int(s) for s in args.new_at.split(",") if s.strip()]
    sizes = sorted(set(all_seen_sizes + new_sizes))
    larkcheck = built_larkcheck(args.larkcheck)
    if not larkcheck:
        return 2
    mpop = None
    if not args.no_mpop:
        mpop = find_or_install("mpop", "mpop")
        if not mpop:
            print("mpop not installed", flush=True)

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="lw-bench-")
    mail_root = tempfile.mkdtemp(prefix="lw-bench-mail-", dir=args.mail_tmp)
    os.chmod(mail_root, 0o755)  # Dovecot's mail processes run as another user
    users = {"m%d" % size: "Bench-pw-%d" % size for size in sizes}
    measure = build_helper("measure", work)
    if not measure:
        print("the bench needs a C compiler (cc) for its measuring helper", file=sys.stderr)
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(mail_root, ignore_errors=True)
        return 2
    floor = None if args.no_floor else build_helper("floor_client", work)
    env = dict(os.environ)
    results = []  # (size, job, {client: [Run]})
    listing_sizes = {}
    try:
        with DovecotRig(users, tmp_parent=mail_root) as rig:
            for size in sizes:
                t0 = time.monotonic()
                rig.add_messages("m%d" % size, make_messages(size))
                print("mailbox of %d messages written in %.1f s" % (size, time.monotonic() - t0), flush=True)
            print("Dovecot on 127.0.0.1:%d, mailboxes in %s; larkcheck %s (CMAKE_BUILD_TYPE %s)%s" % (
                rig.port, args.mail_tmp, larkcheck, build_type_of(larkcheck), "; %s" % mpop if mpop else ""), flush=True)
            for size in sizes:
                user = "m%d" % size
                password = users[user]
                env[PASSWORD_VAR] = password
                uids, listing_bytes = uidl_listing(rig.port, user, password)  # also Dovecot's first indexing
                if len(uids) != size:
                    raise RuntimeError("Dovecot lists %d messages, not %d" % (len(uids), size))
                listing_sizes[size] = listing_bytes
                new = min(args.new, size)
                jobs = []
                if size in all_seen_sizes:
                    jobs.append(("all seen", uid_lines(uids), 0))
                if size in new_sizes:
                    jobs.append(("%d new" % new, uid_lines(uids[:size - new]), new))
                for job, seen_bytes, expect_new in jobs:
                    def folder(name):
                        path = os.path.join(work, "%s-%d-%s" % (name.replace(" ", ""), size, job.replace(" ", "")))
                        os.makedirs(path)
                        return path
                    lark_dir = folder("larkcheck")
                    write_settings(lark_dir, rig.port, user, password)
                    clients = [larkcheck_client("larkcheck", larkcheck, lark_dir, seen_bytes, uids, expect_new)]
                    if floor:
                        clients.append(floor_client("floor", floor, folder("floor"), rig.port, user, seen_bytes,
                                                    uids, expect_new))
                        clients.append(floor_client("floor-pipe", floor, folder("floor-pipe"), rig.port, user,
                                                    seen_bytes, uids, expect_new, window=args.window))
                    if not args.no_poplib:
                        poplib_dir = folder("poplib")
                        seen_path = os.path.join(poplib_dir, ACCOUNT + ".dat")
                        clients.append(Client("poplib", [sys.executable, os.path.abspath(__file__), "--client-poplib",
                                                         str(rig.port), user, seen_path], poplib_dir,
                                              seen_file_writer(seen_path, seen_bytes),
                                              seen_check(seen_path, uids, expect_new, "rows")))
                    if mpop and expect_new == 0:
                        clients += mpop_clients(mpop, folder("mpop"), rig.port, user, password, uids)
                    runs = run_rounds(measure, clients, args.reps, env, secrets=[password])
                    results.append((size, job, runs))
                    print("  %d messages, %s: done" % (size, job), flush=True)
    except RigError as e:
        print("Dovecot did not start: %s" % e, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(mail_root, ignore_errors=True)

    print()
    print("Medians of %d runs each: wall s, client CPU s (user + system), peak RSS MiB; "
          "ratio = larkcheck / that client" % args.reps)
    for size in sizes:
        print("UIDL listing of %d messages: %d bytes (%.2f MB)" % (size, listing_sizes[size], listing_sizes[size] / 1e6))
    for size, job, runs in results:
        print()
        print_job_table("%d messages, %s" % (size, job), runs)
    print()
    print_targets(loopback_targets(results))
    print("total time of the bench: %.0f s" % (time.monotonic() - started))
    return 0


def loopback_targets(results):
    by_key = {(size, job): runs for size, job, runs in results}
    rows = []
    for size, job, runs in results:
        floors = [figures(runs[n])[0] for n in ("floor", "floor-pipe") if runs.get(n)]
        what = "wall / raw floor, %d %s" % (size, job)
        if not floors:
            rows.append((what, "no floor", "<= %.2fx" % TARGET_WALL_VS_FLOOR, None))
            continue
        ratio = figures(runs["larkcheck"])[0] / min(floors)
        rows.append((what, "%.2fx" % ratio, "<= %.2fx" % TARGET_WALL_VS_FLOOR, ratio <= TARGET_WALL_VS_FLOOR))
    runs = by_key.get((50000, "all seen"), {})
    what = "CPU at 50000 all seen vs mpop -s"
    if runs.get("mpop -s"):
        lark, peer = figures(runs["larkcheck"])[1], figures(runs["mpop -s"])[1]
        rows.append((what, "%.3f s vs %.3f s" % (lark, peer), "<= mpop -s", lark <= peer))
    else:
        rows.append((what, "not measured", "<= mpop -s", None))
    small, large = by_key.get((10000, "all seen")), by_key.get((100000, "all seen"))
    what = "CPU growth 100000 / 10000, all seen"
    if small and large:
        growth = figures(large["larkcheck"])[1] / max(figures(small["larkcheck"])[1], 1e-9)
        rows.append((what, "x%.1f" % growth, "<= x%.1f" % TARGET_CPU_GROWTH, growth <= TARGET_CPU_GROWTH))
    else:
        rows.append((what, "not measured", "<= x%.1f" % TARGET_CPU_GROWTH, None))
    what = "peak RSS at 100000, all seen"
    if large:
        rss = figures(large["larkcheck"])[2]
        rows.append((what, "%.1f MiB" % rss, "< %.0f MiB" % TARGET_RSS_MIB, rss < TARGET_RSS_MIB))
    else:
        rows.append((what, "not measured", "< %.0f MiB" % TARGET_RSS_MIB, None))
    return rows


if __name__ == "__main__":
    sys.exit(main(sys.argv))
