#!/usr/bin/python3
"""The check job over a link with a round-trip time: larkcheck next to the pipelined and lock-step floor.

    latency_bench.py [--larkcheck PATH] [--rtt 20] [--size 5000] [--new 100] [--reps 3] [--long 20]
                     [--window 0] [--no-lockstep]

A private Dovecot (tests/integration/dovecot_rig.py) serves one Maildir of --size messages; every
client reaches it through bench/latency_proxy.py, which delays each chunk by half of --rtt in each
direction and limits nothing else. Jobs:

  first check  no seen file: every message is new, so TOP n 0 for each of them
  N new        the last --new UIDs are missing from the seen file (restored before every run)

Clients, taking turns, each run through bench/measure.c (the client's own wall time, CPU and peak
RSS): larkcheck; floor-pipe (bench/floor_client.c --pipeline: CAPA, then the TOPs written while the
replies are read); floor (the same client lock-step: one TOP per round trip). A run that did not do
the whole job (exit status, rows or headers fetched, the seen file afterwards) stops the bench.

Each job starts with one unmeasured run of floor-pipe (Dovecot's index and caches); then --reps
rounds. A client whose run took longer than --long seconds is not run again: a lock-step client
pays a round trip per message, about size x RTT for the first check (100 s at 5,000 and 20 ms),
and one such run is its figure. Printed: medians, the ratios larkcheck / each floor, the targets.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
from check_bench import (PASSWORD_VAR, build_helper, build_type_of, built_larkcheck,  # noqa: E402
                         default_mail_tmp, figures, floor_client, larkcheck_client, make_messages, print_job_table,
                         print_targets, run_rounds, uid_lines, uidl_listing, write_settings)
from dovecot_rig import DovecotRig, RigError  # noqa: E402
from latency_proxy import LatencyProxy  # noqa: E402

TARGET_VS_PIPELINED_FLOOR = 1.5  # larkcheck's wall time over floor-pipe's, through the same proxy


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--larkcheck", default=os.path.join(ROOT, "build", "bench", "app", "larkcheck"),
                    help="the larkcheck binary (default: build/bench/app/larkcheck, a Release build)")
    ap.add_argument("--rtt", type=float, default=20.0, help="round-trip time the proxy adds, ms (default 20)")
    ap.add_argument("--size", type=int, default=5000, help="messages in the mailbox (default 5000)")
    ap.add_argument("--new", type=int, default=100, help="unseen messages in the second job (default 100)")
    ap.add_argument("--reps", type=int, default=3, help="measured runs of each client and job (default 3)")
    ap.add_argument("--long", type=float, default=20.0,
                    help="a client whose run takes longer (seconds) is measured once only (default 20)")
    ap.add_argument("--window", type=int, default=0,
                    help="window of the pipelined floor, commands ahead of the replies (default 0: all)")
    ap.add_argument("--no-lockstep", action="store_true",
                    help="leave out the lock-step floor (its first check takes about size x RTT)")
    ap.add_argument("--mail-tmp", default=default_mail_tmp(), help="folder for the mailbox (default %(default)s)")
    args = ap.parse_args(argv[1:])
    larkcheck = built_larkcheck(args.larkcheck)
    if not larkcheck:
        return 2

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="lw-latency-bench-")
    mail_root = tempfile.mkdtemp(prefix="lw-latency-bench-mail-", dir=args.mail_tmp)
    os.chmod(mail_root, 0o755)  # Dovecot's mail processes run as another user
    user, password = "lat", "Bench-pw-latency"
    env = dict(os.environ, **{PASSWORD_VAR: password})
    new = min(args.new, args.size)
    results = []  # (job, {client: [Run]})
    try:
        measure, floor = build_helper("measure", work), build_helper("floor_client", work)
        if not measure or not floor:
            print("the bench needs a C compiler (cc) for its helpers", file=sys.stderr)
            return 2
        with DovecotRig({user: password}, tmp_parent=mail_root) as rig:
            rig.add_messages(user, make_messages(args.size))
            uids, listing_bytes = uidl_listing(rig.port, user, password)  # also Dovecot's first indexing
            if len(uids) != args.size:
                raise RuntimeError("Dovecot lists %d messages, not %d" % (len(uids), args.size))
            with LatencyProxy(rig.port, args.rtt) as proxy:
                print("Dovecot on 127.0.0.1:%d, through the proxy on %d with %g ms round trip; %d messages, "
                      "UIDL listing %d bytes; larkcheck %s (CMAKE_BUILD_TYPE %s)"
                      % (rig.port, proxy.port, args.rtt, args.size, listing_bytes, larkcheck,
                         build_type_of(larkcheck)), flush=True)
                jobs = (("first check", None, args.size), ("%d new" % new, uid_lines(uids[:args.size - new]), new))
                for job, seen_bytes, expect_new in jobs:
                    def folder(name):
                        path = os.path.join(work, "%s-%s" % (name, job.replace(" ", "")))
                        os.makedirs(path)
                        return path
                    lark_dir = folder("larkcheck")
                    write_settings(lark_dir, proxy.port, user, password)
                    clients = [
                        larkcheck_client("larkcheck", larkcheck, lark_dir, seen_bytes, uids, expect_new),
                        floor_client("floor-pipe", floor, folder("floor-pipe"), proxy.port, user, seen_bytes,
                                     uids, expect_new, window=args.window)]
                    if not args.no_lockstep:
                        clients.append(floor_client("floor", floor, folder("floor"), proxy.port, user, seen_bytes,
                                                    uids, expect_new))
                    t0 = time.monotonic()
                    runs = run_rounds(measure, clients, args.reps, env, warm=["floor-pipe"], long_run=args.long,
                                      secrets=[password])
                    results.append((job, runs))
                    print("  %s: done in %.0f s" % (job, time.monotonic() - t0), flush=True)
                connections = len(proxy.connections)
    except RigError as e:
        print("Dovecot did not start: %s" % e, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(mail_root, ignore_errors=True)

    print()
    print("Through the proxy, %g ms round trip, %d messages. Medians (runs in the second column): wall s, client "
          "CPU s, peak RSS MiB; ratio = larkcheck / that client" % (args.rtt, args.size))
    targets = []
    for job, runs in results:
        print()
        print_job_table(job, runs)
        ratio = figures(runs["larkcheck"])[0] / figures(runs["floor-pipe"])[0]
        targets.append(("wall / pipelined floor, %s" % job, "%.2fx" % ratio, "<= %.1fx" % TARGET_VS_PIPELINED_FLOOR,
                        ratio <= TARGET_VS_PIPELINED_FLOOR))
    print()
    print("A round trip per message costs %g s for %d messages, %g s for %d."
          % (args.rtt * args.size / 1000, args.size, args.rtt * new / 1000, new))
    print_targets(targets)
    print("connections through the proxy: %d; total time of the bench: %.0f s" % (connections, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
