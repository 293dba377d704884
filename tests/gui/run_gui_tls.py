#!/usr/bin/python3
"""The account dialog's connection test against a real POP3S server, under Wine.

    run_gui_tls.py PATH/TO/gui_tests.exe

Makes a self-signed certificate for localhost with the openssl command (in a temporary folder,
removed afterwards), serves a two-message mailbox over TLS with it on 127.0.0.1, and runs the GUI
test ServerInfoDialogOverTls with the port and the certificate's SHA-256 in its environment. The
test answers the certificate question No, then Yes; the server must see a login only on the
connection made after Yes. Exit status 0 when the test ran, passed and the server agrees.
"""

import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "integration"))

from pop3_script_server import Reply, Rule, ScriptServer, Session, mailbox_rules  # noqa: E402
from tls_pki import Pki  # noqa: E402

PASSWORD = "open-sesame"
MESSAGES = [b"From: a@example.jp\r\nSubject: one\r\n\r\nbody", b"From: b@example.jp\r\nSubject: two\r\n\r\nbody"]


def session():
    rules = [Rule(re.compile(r"USER .*"), Reply(b"+OK\r\n")),
             Rule("PASS " + PASSWORD, Reply(b"+OK logged in\r\n")),
             Rule(re.compile(r"PASS .*"), Reply(b"-ERR [AUTH] Authentication failed.\r\n"))]
    return Session(Reply(b"+OK ready\r\n"), rules + mailbox_rules(MESSAGES))


def open_server(context):
    """The server on the first free port from 9300: the dialog's port edit takes 0..10000."""
    for port in range(9300, 10001):
        try:
            # No: one refused handshake, and the question again. Yes: one refused, one that logs in.
            return ScriptServer([session() for _ in range(4)], port=port, tls=context)
        except OSError:
            continue
    raise OSError("no free port up to 10000")


def main():
    gui_tests = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="lw-gui-tls-") as folder:
        own = Pki(folder).server("own", "localhost")
        with open_server(own.server_context()) as server:
            env = dict(os.environ, LW_GUI_TLS_PORT=str(server.port), LW_GUI_TLS_SHA256=own.sha256)
            result = subprocess.run(["wine", gui_tests, "--gtest_filter=ServerInfoDialogOverTls.*"], env=env,
                                    capture_output=True, timeout=240)
            output = result.stdout.decode("utf-8", "replace")
            print(output)
            print(result.stderr.decode("utf-8", "replace")[-4000:], file=sys.stderr)
            logins = [i for i in range(server.connection_count()) if server.commands(i)]
            first_commands = server.commands(logins[0]) if logins else []
            count = server.connection_count()
    failures = []
    if result.returncode != 0:
        failures.append("gui_tests exit %d" % result.returncode)
    if "[  PASSED  ] 1 test" not in output or "SKIPPED" in output:
        failures.append("the test did not run to its end")
    if count != 4 or logins != [3]:
        failures.append("%d connections, commands on %s; expected 4, commands only on the last" % (count, logins))
    expected = ["USER taro", "PASS " + PASSWORD, "STAT", "QUIT"]
    if logins and first_commands != expected:
        # Names only: the list holds the password.
        failures.append("the trusted connection sent %s" % [c.split(" ")[0] for c in first_commands])
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
