#!/usr/bin/python3
"""The check job over TLS next to the same job in the clear, and the cost of the handshake.

    tls_bench.py [--larkcheck PATH] [--size 10000] [--reps 7]

A private Dovecot (tests/integration/dovecot_rig.py) offers POP3S on one port and STLS on the plain
one, with a self-signed certificate for "localhost" made for the run (tests/integration/tls_pki.py)
and trusted by the accounts through SvrCertHash. Jobs, each run through bench/measure.c (the
client's own wall time, CPU and peak RSS), the three connections taking turns:

  all seen   a mailbox of --size messages whose every UID is in the seen file: login, STAT, UIDL,
             compare, QUIT (the UIDL listing is the bulk of the bytes)
  empty      an empty mailbox: login, STAT, QUIT; TLS minus plain is the handshake's cost as the
             check job pays it (key exchange, certificate checks, one extra round trip or two)
  empty x10  ten accounts on the empty mailbox in one check: the handshake of each account when
             the process has read the system's trust store once already

Also printed: the handshake alone, timed in this process with Python's ssl module against the same
port (TCP connect to the end of the handshake), as a reference for the figure above.
"""

import argparse
import os
import shutil
import socket
import ssl
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
import check_bench  # noqa: E402
from check_bench import (ACCOUNT, build_helper, built_larkcheck, ini, make_messages, run_measured,  # noqa: E402
                         uidl_listing)
from dovecot_rig import DovecotRig, RigError  # noqa: E402
from tls_pki import Pki, PkiError  # noqa: E402

MODES = (("plain", 0), ("TLS", 1), ("STLS", 2))
ACCOUNTS = 10  # the accounts of the job "empty x10", all on the empty mailbox


def write_settings(folder, port, user, password, secure, cert_hash, copies=1):
    servers = [("SvrIndex", [("SvrCount", copies)])]
    for i in range(copies):
        name = ACCOUNT if i == 0 else "%s%d" % (ACCOUNT, i)
        servers.append(
            ("SvrIndex_%02d" % i, [("SvrName", name), ("SvrAddr", "localhost"), ("SvrApop", 0), ("SvrUser", user),
                                   ("SvrPswd", bytes(b ^ 0xFF for b in password.encode("cp932"))), ("SvrWave", ""),
                                   ("SvrWaveUse", 0), ("SvrAll", 0), ("SvrUse", 1), ("SvrPort", port)]
             + ([("SvrSecure", secure), ("SvrCertHash", cert_hash)] if secure else [])))
    mail = [("MainIndexCount_%02d" % i, [("MailCount", 0)]) for i in range(copies)]
    config = [("Information", [("VerInfo", "Larkwhistler224")]),
              ("Congig", [("CfgBeep", 0), ("CfgWave", 0), ("CfgMsg", 0), ("CfgErrMsg", 0), ("CfgTimer", 0),
                          ("CfgTiming", 15), ("CfgVerChk", 0), ("CfgProtLog", 1), ("CfgUnconsent", 0),
                          ("CfgSaveCM", 0), ("CfgTimeout", 30)]),
              ("MailBoot", [("MBCount", 0), ("MBAppIndex", -1)])]
    for name, data in (("ServerInfo.ini", ini(servers)), ("MailInfo.ini", ini(mail)), ("Config.ini", ini(config))):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def handshake_times(port, cert_file, count):
    """Seconds from the TCP connect to the end of the handshake, trusting the run's certificate."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.load_verify_locations(cert_file)
    times = []
    for _ in range(count):
        t0 = time.perf_counter()
        with socket.create_connection(("127.0.0.1", port), timeout=10) as raw:
            with context.wrap_socket(raw, server_hostname="localhost"):
                times.append(time.perf_counter() - t0)
    return times


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--larkcheck", default=os.path.join(ROOT, "build", "bench", "app", "larkcheck"),
                    help="the larkcheck binary (default: build/bench/app/larkcheck, a Release build)")
    ap.add_argument("--size", type=int, default=10000, help="messages in the large mailbox (default 10000)")
    ap.add_argument("--reps", type=int, default=7, help="measured runs of each mode and job (default 7)")
    args = ap.parse_args(argv[1:])
    larkcheck = built_larkcheck(args.larkcheck)
    if not larkcheck:
        return 2
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="lw-tls-bench-")
    os.chmod(work, 0o755)  # Dovecot's mail processes run as another user
    users = {"large": "Bench-pw-large", "empty": "Bench-pw-empty"}
    results = {}  # (job, mode) -> [Run]
    try:
        measure = build_helper("measure", work)
        if not measure:
            print("the bench needs a C compiler (cc) for its measuring helper", file=sys.stderr)
            return 2
        cert = Pki(os.path.join(work, "pki")).server("bench", "localhost")
        with DovecotRig(users, tmp_parent=work, tls=(cert.cert, cert.key)) as rig:
            rig.add_messages("large", make_messages(args.size))
            uids, listing_bytes = uidl_listing(rig.port, "large", users["large"])
            if len(uids) != args.size:
                raise RuntimeError("Dovecot lists %d messages, not %d" % (len(uids), args.size))
            print("Dovecot: plain/STLS on %d, POP3S on %d; %d messages, UIDL listing %d bytes; larkcheck %s"
                  % (rig.port, rig.tls_port, args.size, listing_bytes, larkcheck), flush=True)
            seen = {"large": "".join(u + "\n" for u in uids).encode("ascii"), "empty": b""}
            jobs = (("all seen", "large", 1), ("empty", "empty", 1), ("empty x10", "empty", ACCOUNTS))
            for job, user, copies in jobs:
                folders = {}
                for mode, secure in MODES:
                    folder = os.path.join(work, "%s-%d-%s" % (user, copies, mode))
                    os.makedirs(folder)
                    port = rig.tls_port if secure == 1 else rig.port
                    write_settings(folder, port, user, users[user], secure, cert.sha256, copies)
                    folders[mode] = folder
                runs = {mode: [] for mode, _ in MODES}
                for rep in range(args.reps + 1):  # the first round warms up and is not counted
                    for mode, _ in MODES:
                        with open(os.path.join(folders[mode], ACCOUNT + ".dat"), "wb") as f:
                            f.write(seen[user])
                        r = run_measured(measure, [larkcheck, "check", folders[mode]], dict(os.environ), folders[mode])
                        text = r.out.decode("utf-8", "replace")
                        # Every UID seen: no row at all, exit 0. Anything else is not a figure.
                        if r.rc != 0 or "\t" in text:
                            raise SystemExit("%s, %s: exit %d\n%s" % (job, mode, r.rc, text[:2000]))
                        if rep > 0:
                            runs[mode].append(r)
                for mode, _ in MODES:
                    results[(job, mode)] = runs[mode]
                print("  %s: done" % job, flush=True)
            tls_logins = sum(1 for over_tls in rig.logins("large") if over_tls)
            reference = handshake_times(rig.tls_port, cert.cert, 20)
    except (RigError, PkiError) as e:
        print("the rig did not start: %s" % e, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)

    med = statistics.median
    print()
    print("Medians of %d runs (wall s / client CPU s / peak RSS MiB); ratio = this mode / plain" % args.reps)
    header = "%-10s %-6s %8s %8s %8s %11s %10s" % ("job", "mode", "wall", "cpu", "rss", "wall ratio", "cpu ratio")
    print(header)
    print("-" * len(header))
    for job in ("all seen", "empty", "empty x10"):
        plain = results[(job, "plain")]
        for mode, _ in MODES:
            rs = results[(job, mode)]
            print("%-10s %-6s %8.3f %8.3f %8.1f %11.2f %10.2f" % (
                job, mode, med([r.wall for r in rs]), med([r.cpu for r in rs]), med([r.rss for r in rs]),
                med([r.wall for r in rs]) / med([r.wall for r in plain]),
                med([r.cpu for r in rs]) / max(med([r.cpu for r in plain]), 1e-9)))
    empty_plain = med([r.wall for r in results[("empty", "plain")]])
    for mode in ("TLS", "STLS"):
        print("handshake as the check pays it (%s): %.1f ms wall, %.1f ms CPU (empty mailbox, minus plain)" % (
            mode, 1000 * (med([r.wall for r in results[("empty", mode)]]) - empty_plain),
            1000 * (med([r.cpu for r in results[("empty", mode)]]) - med([r.cpu for r in results[("empty", "plain")]]))))
    for mode in ("TLS", "STLS"):
        print("each handshake of %d accounts in one check (%s): %.1f ms wall, %.1f ms CPU (minus plain, divided)" % (
            ACCOUNTS, mode,
            1000 * (med([r.wall for r in results[("empty x10", mode)]])
                    - med([r.wall for r in results[("empty x10", "plain")]])) / ACCOUNTS,
            1000 * (med([r.cpu for r in results[("empty x10", mode)]])
                    - med([r.cpu for r in results[("empty x10", "plain")]])) / ACCOUNTS))
    print("handshake alone, Python ssl client against the same port: median %.1f ms of %d" % (
        1000 * med(reference), len(reference)))
    print("Dovecot logged %d TLS logins of the large mailbox's user" % tls_logins)
    print("total time of the bench: %.0f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
