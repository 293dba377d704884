#!/usr/bin/python3
"""The Windows build's TLS session (Schannel under Wine) against a Python TLS server on 127.0.0.1.

    run_tls_engine.py PATH/TO/tls_engine_probe.exe PATH/TO/lw_trust_root.exe

Makes a test CA and server certificates with the openssl command (in a temporary folder, removed
afterwards), trusts the CA in the current Wine prefix with lw_trust_root.exe, and runs the probe:
the decrypted stream must come out whole however the received bytes are cut (one byte at a time,
odd sizes, every read whole), and each certificate must show its own finding. At the end the CA
is taken out again and the good certificate must no longer be trusted.
Exit status 0 when every check passed, 1 otherwise.
"""

import hashlib
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import warnings

PAYLOAD_SIZE = 40000  # what the probe sends in one Seal call: more than one record


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(d):
    """CA, rogue CA and server certificates; returns {name: (pem, key)}."""
    for ca, cn in (("ca", "LW Test CA"), ("rogue", "LW Rogue CA")):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca + ".key", "-out", ca + ".pem",
                "-subj", "/CN=" + cn, "-days", "30", "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=d)
    for name, ca, host in (("good", "ca", "localhost"), ("othername", "ca", "other.example"),
                           ("unknown", "rogue", "localhost")):
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
                "-subj", "/CN=" + host, cwd=d)
        with open(os.path.join(d, name + ".ext"), "w") as f:
            f.write("subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n" % host)
        openssl("x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key", "-CAcreateserial",
                "-days", "30", "-out", name + ".pem", "-extfile", name + ".ext", cwd=d)
    # Dates in the past need `openssl ca`, which takes them as they are.
    os.mkdir(os.path.join(d, "db"))
    open(os.path.join(d, "db", "index.txt"), "w").close()
    with open(os.path.join(d, "db", "serial"), "w") as f:
        f.write("1000\n")
    with open(os.path.join(d, "ca.cnf"), "w") as f:
        f.write("[ca]\ndefault_ca = d\n[d]\ndir = db\ndatabase = db/index.txt\nserial = db/serial\n"
                "new_certs_dir = db\ndefault_md = sha256\npolicy = p\ncopy_extensions = copy\n"
                "[p]\ncommonName = supplied\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "expired.key", "-out", "expired.csr",
            "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", cwd=d)
    openssl("ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in", "expired.csr",
            "-out", "expired.pem", "-startdate", "20200101000000Z", "-enddate", "20200201000000Z", "-notext", cwd=d)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self.key", "-out", "self.pem",
            "-subj", "/CN=localhost", "-days", "30", "-addext", "subjectAltName=DNS:localhost", cwd=d)
    names = ("good", "othername", "unknown", "expired", "self")
    return {n: (os.path.join(d, n + ".pem"), os.path.join(d, n + ".key")) for n in names}


def fingerprint(pem):
    with open(pem) as f:
        return hashlib.sha256(ssl.PEM_cert_to_DER_cert(f.read())).hexdigest().upper()


def bulk_reply():
    lines = [b"line %03d of many small records\r\n" % i for i in range(200)]
    return lines, b"b" * 40000 + b"\r\n.\r\n"


def expected_stream():
    digest = hashlib.sha256(b"p" * PAYLOAD_SIZE).hexdigest().encode()
    lines, tail = bulk_reply()
    return b"+OK ready\r\n" + b"+OK " + digest + b"\r\n" + b"".join(lines) + tail


class Server:
    """One TLS listener per certificate: a greeting right after the handshake, then ECHO and BULK.
    With `plain` it greets without TLS; with `old` it speaks nothing newer than TLS 1.0."""

    def __init__(self, pem, key, plain=False, old=False):
        self.plain = plain
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(pem, key)
        if old:
            warnings.filterwarnings("ignore", category=DeprecationWarning)  # TLS 1.0 on purpose
            self.context.set_ciphers("DEFAULT:@SECLEVEL=0")
            self.context.minimum_version = self.context.maximum_version = ssl.TLSVersion.TLSv1
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.session, args=(conn,), daemon=True).start()

    def session(self, conn):
        try:
            conn.settimeout(60)
            if self.plain:
                conn.sendall(b"+OK ready\r\n")
                conn.recv(65536)
                return
            tls = self.context.wrap_socket(conn, server_side=True)
            tls.sendall(b"+OK ready\r\n")
            data = b""
            while True:
                while b"\r\n" not in data:
                    more = tls.recv(65536)
                    if not more:
                        return
                    data += more
                line, data = data.split(b"\r\n", 1)
                if line.startswith(b"ECHO "):
                    size = int(line[5:])
                    while len(data) < size:
                        data += tls.recv(65536)
                    payload, data = data[:size], data[size:]
                    tls.sendall(b"+OK " + hashlib.sha256(payload).hexdigest().encode() + b"\r\n")
                elif line == b"BULK":
                    lines, tail = bulk_reply()
                    for one in lines:
                        tls.sendall(one)  # a record each
                    tls.sendall(tail)
                    # close_notify; the probe sends none back, so the wait for it is cut short.
                    tls.settimeout(0.5)
                    try:
                        tls.unwrap()
                    except (ssl.SSLError, OSError):
                        pass
                    return
        except (ssl.SSLError, OSError):
            pass
        finally:
            conn.close()

    def close(self):
        self.sock.close()


def run_probe(probe, port, piece, outfile):
    result = subprocess.run(["wine", probe, "localhost", str(port), str(piece), outfile],
                            capture_output=True, timeout=120)
    fields = {}
    for line in result.stdout.decode("cp932", "replace").splitlines():
        key, _, value = line.partition("=")
        fields[key] = value.strip()
    return result.returncode, fields, result.stderr.decode("cp932", "replace")


def main():
    probe, trust = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory(prefix="lw-tls-") as d:
        certs = make_certificates(d)
        servers = {name: Server(*paths) for name, paths in certs.items()}
        ca = os.path.join(d, "ca.pem")
        added = subprocess.run(["wine", trust, ca], capture_output=True, timeout=60)
        if added.returncode != 0:
            print("lw_trust_root failed:", added.stderr.decode(errors="replace"))
            return 1
        try:
            good = {"trusted": "1", "name": "1", "dates": "valid", "revoked": "0"}
            cases = [
                # certificate, pieces fed, findings expected
                ("good", 0, good),
                ("good", 1, good),
                ("good", 5, good),
                ("good", 333, good),
                ("othername", 0, {"trusted": "1", "name": "0", "dates": "valid"}),
                ("unknown", 0, {"trusted": "0", "name": "1", "dates": "valid"}),
                ("expired", 0, {"trusted": "1", "name": "1", "dates": "expired",
                                "from": "2020-01-01 00:00:00 UTC", "to": "2020-02-01 00:00:00 UTC"}),
                ("self", 0, {"trusted": "0", "name": "1", "dates": "valid"}),
            ]
            for name, piece, expect in cases:
                check(failures, probe, servers[name], name, piece, certs[name][0], expect, d)
        finally:
            removed = subprocess.run(["wine", trust, "--remove", ca], capture_output=True, timeout=60)
        if removed.returncode != 0 or b"removed" not in removed.stdout:
            failures.append("lw_trust_root --remove did not remove the CA")
        check(failures, probe, servers["good"], "good after --remove", 0, certs["good"][0],
              {"trusted": "0", "name": "1"}, d)
        # Servers that must be refused before anything is sent: failures of the handshake.
        for label, server, text in (
                ("a server without TLS", Server(*certs["good"], plain=True), "not TLS"),
                ("a server of TLS 1.0 only", Server(*certs["good"], old=True), "InitializeSecurityContext")):
            rc, _, err = run_probe(probe, server.port, 0, os.path.join(d, "plain.out"))
            if rc == 0 or "handshake" not in err or text not in err:
                failures.append("%s: probe exit %d, %r; expected a failed handshake (%s)" % (label, rc, err.strip(),
                                                                                             text))
            print("ok" if rc != 0 and text in err else "FAILED", label, "|", err.strip())
            server.close()
        for s in servers.values():
            s.close()
    for f in failures:
        print("FAIL", f)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


def check(failures, probe, server, name, piece, pem, expect, d):
    label = "%s, pieces of %s" % (name, piece or "a whole read")
    outfile = os.path.join(d, "plain.out")
    if os.path.exists(outfile):
        os.remove(outfile)
    rc, fields, err = run_probe(probe, server.port, piece, outfile)
    if rc != 0:
        failures.append("%s: probe exit %d: %s" % (label, rc, err.strip()))
        return
    expect = dict(expect, sha256=fingerprint(pem))
    for key, value in expect.items():
        if fields.get(key) != value:
            failures.append("%s: %s=%r, expected %r (system: %s)" % (label, key, fields.get(key), value,
                                                                      fields.get("system")))
    if "CN=localhost" not in fields.get("subject", "") and "CN=other.example" not in fields.get("subject", ""):
        failures.append("%s: subject %r" % (label, fields.get("subject")))
    if not fields.get("description", "").startswith(("TLS 1.2", "TLS 1.3")):
        failures.append("%s: description %r" % (label, fields.get("description")))
    with open(outfile, "rb") as f:
        plain = f.read()
    if plain != expected_stream():
        failures.append("%s: the decrypted stream differs (%d bytes, expected %d)" % (label, len(plain),
                                                                                       len(expected_stream())))
    print("ok" if not any(f.startswith(label + ":") for f in failures) else "FAILED", label,
          "|", fields.get("description"), "|", fields.get("system") or "-")


if __name__ == "__main__":
    sys.exit(main())
