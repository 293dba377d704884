#!/usr/bin/python3
"""A private Dovecot POP3 server on 127.0.0.1 for integration tests.

    with DovecotRig({"alice": "pw1", "bob": "pw2"}) as rig:
        rig.add_messages("alice", [msg_bytes, ...])      # straight into Maildir/cur
        rig.port, rig.greeting(), rig.maildir_files("alice"), rig.logout_lines()

    DovecotRig(users, tls=(CERT_PEM, KEY_PEM)) also offers STLS on rig.port and POP3S on
    rig.tls_port; rig.logins("alice") then tells which logins ran over TLS.

Everything (config, base_dir, state, log, homes) lives in one temporary directory; the server is
stopped by the pid in base_dir/master.pid. Raises RigError when Dovecot is missing or does not
start: a test that needs it must fail then, not skip.

Command line: dovecot_rig.py [--messages N] keeps a rig with users alice/bob running until
Ctrl-C and prints its port (a manual aid).
"""

import base64
import os
import pwd
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

DOVECOT = shutil.which("dovecot") or "/usr/sbin/dovecot"


class RigError(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def encoded_word(text):
    """An ISO-2022-JP B-encoded word, as Japanese mail carries Subject and From."""
    return "=?ISO-2022-JP?B?%s?=" % base64.b64encode(text.encode("iso2022_jp")).decode("ascii")


class DovecotRig:
    def __init__(self, users, tmp_parent=None, tls=None):
        self.users = dict(users)
        self.tls = tls  # (certificate file, key file), PEM
        self.root = tempfile.mkdtemp(prefix="lw-dovecot-", dir=tmp_parent)
        # The mail processes run as the mail user and must reach the homes inside.
        os.chmod(self.root, 0o755)
        self.base_dir = os.path.join(self.root, "run")
        self.log_path = os.path.join(self.root, "dovecot.log")
        self.port = None
        self.tls_port = None
        self._seq = 0
        if os.geteuid() == 0:
            # Dovecot refuses uid 0 for mail processes: let the mail belong to Debian's mail user.
            self.uid, self.gid = 8, 8
        else:
            self.uid, self.gid = os.geteuid(), os.getegid()

    # --- life cycle -------------------------------------------------------------------------
    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, attempts=3):
        if not os.access(DOVECOT, os.X_OK):
            raise RigError("dovecot is not installed (%s missing; apt-get install dovecot-pop3d)" % DOVECOT)
        for user in self.users:
            for sub in ("cur", "new", "tmp"):
                os.makedirs(self.maildir(user, sub), exist_ok=True)
            self._chown_tree(os.path.join(self.root, "home", user))
        with open(os.path.join(self.root, "passwd"), "w") as f:
            for user, password in self.users.items():
                f.write("%s:{PLAIN}%s::::::\n" % (user, password))
        os.chmod(os.path.join(self.root, "passwd"), 0o644)
        last = ""
        for _ in range(attempts):
            # Another process may take the port between probing and binding: try again then.
            self.port = free_port()
            self.tls_port = None
            while self.tls and self.tls_port in (None, self.port):
                self.tls_port = free_port()
            self._write_config()
            # The daemon's children inherit stdout and stderr: a pipe would never reach EOF.
            err_path = os.path.join(self.root, "start.err")
            with open(err_path, "w") as err:
                rc = subprocess.call([DOVECOT, "-c", self.config_path], stdin=subprocess.DEVNULL,
                                     stdout=err, stderr=err)
            if rc == 0 and self._wait_ready():
                return
            with open(err_path, errors="replace") as err:
                last = err.read().strip() or self._log_tail()
            self.stop()
        raise RigError("dovecot did not start: %s" % last)

    def stop(self):
        pid_file = os.path.join(self.base_dir, "master.pid")
        try:
            with open(pid_file) as f:
                pid = int(f.read().strip())
        except (OSError, ValueError):
            return
        try:
            os.kill(pid, 15)
        except ProcessLookupError:
            return
        for _ in range(100):
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return
            time.sleep(0.05)
        os.kill(pid, 9)

    def _wait_ready(self):
        for _ in range(100):
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=2) as s:
                    if s.recv(512).startswith(b"+OK"):
                        return True
            except OSError:
                pass
            time.sleep(0.05)
        return False

    @property
    def config_path(self):
        return os.path.join(self.root, "dovecot.conf")

    def _write_config(self):
        me = pwd.getpwuid(os.geteuid()).pw_name
        lines = [
            "base_dir = %s" % self.base_dir,
            "state_dir = %s" % os.path.join(self.root, "state"),
            "log_path = %s" % self.log_path,
            "info_log_path = %s" % self.log_path,
            "instance_name = lw-it-%d" % self.port,
            "protocols = pop3",
            "listen = 127.0.0.1",
            "ssl = %s" % ("yes" if self.tls else "no"),
            "disable_plaintext_auth = no",
            "auth_mechanisms = plain apop",
            "auth_failure_delay = 0",
            "first_valid_uid = 1",
            "mail_location = maildir:~/Maildir",
            "pop3_uidl_format = %08Xu%08Xv",
            "pop3_logout_format = top=%t/%p, retr=%r/%b, del=%d/%m",
            "passdb {",
            "  driver = passwd-file",
            "  args = scheme=PLAIN username_format=%%u %s" % os.path.join(self.root, "passwd"),
            "}",
            "userdb {",
            "  driver = static",
            "  args = uid=%d gid=%d home=%s/home/%%u" % (self.uid, self.gid, self.root),
            "}",
            "service pop3-login {",
            "  inet_listener pop3 {",
            "    address = 127.0.0.1",
            "    port = %d" % self.port,
            "  }",
            "  inet_listener pop3s {",
            "    address = 127.0.0.1",
            "    port = %d" % (self.tls_port or 0),
            "    ssl = yes",
            "  }",
            "}",
        ]
        if self.tls:
            # Dovecot reads a file's content only with the "<" before its path.
            lines += ["ssl_cert = <%s" % self.tls[0], "ssl_key = <%s" % self.tls[1]]
        if os.geteuid() != 0:
            lines += ["default_login_user = %s" % me, "default_internal_user = %s" % me]
        with open(self.config_path, "w") as f:
            f.write("\n".join(lines) + "\n")

    def _log_tail(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return "".join(f.readlines()[-10:])
        except OSError:
            return "(no log)"

    def _chown_tree(self, top):
        if os.geteuid() != 0:
            return
        for dirpath, dirnames, filenames in os.walk(top):
            os.chown(dirpath, self.uid, self.gid)
            for name in filenames:
                os.chown(os.path.join(dirpath, name), self.uid, self.gid)
        os.chown(os.path.join(self.root, "home"), self.uid, self.gid)

    # --- mail ---------------------------------------------------------------------------------
    def maildir(self, user, sub="cur"):
        return os.path.join(self.root, "home", user, "Maildir", sub)

    def add_messages(self, user, messages):
        """Writes each message (bytes, CR LF or LF lines) as a seen file into Maildir/cur, named so
        that Dovecot gives them UIDs in list order."""
        names = []
        for body in messages:
            self._seq += 1
            name = "%d.M%06dP1.lwrig:2,S" % (1700000000 + self._seq, self._seq)
            path = os.path.join(self.maildir(user), name)
            with open(path, "wb") as f:
                f.write(body)
            if os.geteuid() == 0:
                os.chown(path, self.uid, self.gid)
            names.append(name)
        return names

    def maildir_files(self, user):
        files = []
        for sub in ("cur", "new"):
            files += os.listdir(self.maildir(user, sub))
        return sorted(files)

    def maildir_messages(self, user):
        """Contents of the messages still in the mailbox, in order of their names."""
        out = []
        for sub in ("cur", "new"):
            for name in sorted(os.listdir(self.maildir(user, sub))):
                with open(os.path.join(self.maildir(user, sub), name), "rb") as f:
                    out.append(f.read())
        return out

    def log_text(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def logins(self, user):
        """One entry per successful login of `user`, in order: True when it ran over TLS. A
        plain login from loopback is accepted too, so only the log line tells them apart."""
        out = []
        pattern = re.compile(r"-login: (Info: )?Login: user=<%s>,.*, (TLS|secured)," % re.escape(user))
        for line in self.log_text().splitlines():
            m = pattern.search(line)
            if m:
                out.append(m.group(2) == "TLS")
        return out

    def logout_lines(self, user=None):
        """The session summaries of pop3_logout_format, e.g. 'top=3/1024, retr=0/0, del=2/5'."""
        out = []
        for line in self.log_text().splitlines():
            if "pop3(" in line and "del=" in line and (user is None or "pop3(%s)" % user in line):
                out.append(line[line.index("top="):] if "top=" in line else line)
        return out


def main(argv):
    import argparse
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--messages", type=int, default=3)
    args = ap.parse_args(argv[1:])
    with DovecotRig({"alice": "alice-pw", "bob": "bob-pw"}) as rig:
        msgs = [("Subject: %s\r\nFrom: %s <s%d@example.jp>\r\n\r\nbody %d\r\n"
                 % (encoded_word("件名 %d" % i), encoded_word("送信者"), i, i)).encode("ascii")
                for i in range(1, args.messages + 1)]
        rig.add_messages("alice", msgs)
        print("dovecot on 127.0.0.1:%d (users alice, bob); root %s; Ctrl-C stops it" % (rig.port, rig.root),
              flush=True)
        try:
            while True:
                time.sleep(1)
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
