#!/usr/bin/python3
"""Certificates made at test time with the openssl command into a folder of the caller's, so that
no private key is ever committed.

    pki = Pki(folder)
    ca = pki.authority("ca", "Larkwhistler Test CA")
    good = pki.server("good", "localhost", issuer=ca)                 # signed by the test CA
    old = pki.server("old", "localhost", issuer=ca, dates=("20200101000000Z", "20201231235959Z"))
    own = pki.server("own", "localhost")                              # self-signed
    own.cert, own.key, own.sha256, own.fingerprint, own.server_context()

Every server certificate shares one key: the certificates still differ, and a test needs
seconds less. Raises PkiError when openssl is missing or refuses.
"""

import os
import shutil
import ssl
import subprocess

OPENSSL = shutil.which("openssl") or "/usr/bin/openssl"


class PkiError(Exception):
    pass


class Certificate:
    def __init__(self, name, cert, key, sha256):
        self.name, self.cert, self.key = name, cert, key
        self.sha256 = sha256  # 64 upper-case hex digits of the DER bytes, as SvrCertHash keeps it

    @property
    def fingerprint(self):
        """The colon form the result row shows: "AB:CD:..."."""
        return ":".join(self.sha256[i:i + 2] for i in range(0, len(self.sha256), 2))

    def server_context(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.cert, self.key)
        return context


class Pki:
    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.config = os.path.join(folder, "openssl.cnf")
        self._server_key = None
        # An own configuration: the system's would add its own extensions to every request.
        with open(self.config, "w") as f:
            f.write("\n".join([
                "[ req ]", "distinguished_name = dn", "[ dn ]",
                "[ authority_ext ]",
                "basicConstraints = critical, CA:TRUE",
                "keyUsage = critical, keyCertSign, cRLSign",
                "subjectKeyIdentifier = hash",
                # Dates in the past need "openssl ca"; this OpenSSL's x509 command cannot set them.
                "[ ca ]", "default_ca = dated",
                "[ dated ]",
                "database = %s" % os.path.join(folder, "index.txt"),
                "new_certs_dir = %s" % folder,
                "serial = %s" % os.path.join(folder, "serial"),
                "default_md = sha256",
                "policy = any_name",
                "unique_subject = no",
                "[ any_name ]", "commonName = supplied", ""]))
        with open(os.path.join(folder, "index.txt"), "w"):
            pass

    def _openssl(self, *args):
        env = dict(os.environ, OPENSSL_CONF=self.config)
        try:
            p = subprocess.run([OPENSSL] + list(args), env=env, cwd=self.folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        except OSError as e:
            raise PkiError("openssl cannot run (%s; apt-get install openssl)" % e)
        if p.returncode != 0:
            raise PkiError("openssl %s failed: %s" % (args[0], p.stderr.decode("utf-8", "replace").strip()))
        return p.stdout.decode("ascii", "replace")

    def _path(self, name, suffix):
        return os.path.join(self.folder, name + suffix)

    def _new_key(self, name):
        path = self._path(name, ".key")
        self._openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", path)
        return path

    def _serial(self):
        # Random serials: a verifier may cache certificates by issuer and serial number.
        return "0x" + os.urandom(16).hex()

    def _finish(self, name, cert, key):
        out = self._openssl("x509", "-in", cert, "-noout", "-fingerprint", "-sha256")
        colon = out.strip().split("=", 1)[1]
        return Certificate(name, cert, key, colon.replace(":", "").upper())

    def _extensions(self, name, host):
        section = "ext_" + name
        with open(self.config, "a") as f:
            f.write("\n".join([
                "[ %s ]" % section,
                "basicConstraints = critical, CA:FALSE",
                "keyUsage = critical, digitalSignature, keyEncipherment",
                "extendedKeyUsage = serverAuth",
                "subjectAltName = DNS:%s" % host, ""]))
        return section

    def authority(self, name, common_name):
        key = self._new_key(name)
        cert = self._path(name, ".pem")
        self._openssl("req", "-x509", "-new", "-key", key, "-subj", "/CN=" + common_name, "-days", "30",
                      "-set_serial", self._serial(), "-extensions", "authority_ext", "-config", self.config,
                      "-out", cert)
        return self._finish(name, cert, key)

    def server(self, name, host, issuer=None, dates=None):
        """A certificate for `host` signed by `issuer`, or self-signed when issuer is None;
        dates = (start, end) as "YYYYMMDDHHMMSSZ" for validity in a chosen period."""
        if self._server_key is None:
            self._server_key = self._new_key("server")
        key = self._server_key
        cert = self._path(name, ".pem")
        section = self._extensions(name, host)
        subject = "/CN=" + host
        if issuer is None and dates is None:
            self._openssl("req", "-x509", "-new", "-key", key, "-subj", subject, "-days", "30",
                          "-set_serial", self._serial(), "-extensions", section, "-config", self.config,
                          "-out", cert)
            return self._finish(name, cert, key)
        if issuer is None:
            raise PkiError("a dated certificate needs an issuer")
        request = self._path(name, ".csr")
        self._openssl("req", "-new", "-key", key, "-subj", subject, "-config", self.config, "-out", request)
        if dates is None:
            self._openssl("x509", "-req", "-in", request, "-CA", issuer.cert, "-CAkey", issuer.key,
                          "-set_serial", self._serial(), "-days", "30", "-sha256",
                          "-extfile", self.config, "-extensions", section, "-out", cert)
        else:
            with open(os.path.join(self.folder, "serial"), "w") as f:
                f.write(os.urandom(16).hex() + "\n")
            self._openssl("ca", "-batch", "-config", self.config, "-cert", issuer.cert, "-keyfile", issuer.key,
                          "-in", request, "-out", cert, "-startdate", dates[0], "-enddate", dates[1],
                          "-extfile", self.config, "-extensions", section, "-notext")
        return self._finish(name, cert, key)
