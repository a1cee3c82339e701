"""Starts grimkit serve for a test and talks plain HTTP to it.

Shared by the security table (security_test.py) and the browser tests
(tests/browser/). The server is started with the given PATHs, its one line
on standard output is read for the URL, and it is ended by a signal."""

import http.client
import os
import re
import select
import signal
import socket
import subprocess
import tempfile
import time

# The one line; a Windows program ends it with "\r\n".
URL_LINE = re.compile(r"^http://(127\.0\.0\.1|\[[0-9a-f:]+\]|[0-9.]+):(\d+)/\?grimkit_token=([0-9a-f]{64})\r?\n$")


class ServeError(AssertionError):
    pass


def make_fixtures(maker, folder, entries=8000):
    subprocess.run([maker, folder, str(entries)], check=True)
    return folder


class Server:
    """One grimkit serve process. `command` is how to start the program
    (["path/grimkit"], or a wrapper such as Wine in front of it)."""

    def __init__(self, command, paths, options=(), cwd=None, timeout=30):
        self.process = subprocess.Popen([*command, "serve", *options, *paths], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, cwd=cwd)
        line = self._read_line(timeout)
        match = URL_LINE.match(line)
        if not match:
            self.process.kill()
            raise ServeError("first line is no URL: %r, stderr %r" % (line, self.process.stderr.read()))
        self.url = line.strip()
        self.address, self.port, self.token = match.group(1), int(match.group(2)), match.group(3)
        self.host = "%s:%d" % (self.address, self.port)
        self.cookie = "grimkit_token_%d=%s" % (self.port, self.token)

    def _read_line(self, timeout):
        end = time.monotonic() + timeout
        line = b""
        while not line.endswith(b"\n"):
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                break
            byte = os.read(self.process.stdout.fileno(), 1)  # unbuffered: select sees what is left
            if not byte:
                break
            line += byte
        return line.decode("utf-8", "replace")

    def connect(self, timeout=10):
        return socket.create_connection(("127.0.0.1" if self.address != "[::1]" else "::1", self.port), timeout)

    def request(self, method, target, headers=None, body=None, host=None, cookie=True, timeout=30):
        """One request on its own connection: (status, headers, body)."""
        connection = http.client.HTTPConnection(self.address.strip("[]"), self.port, timeout=timeout)
        connection.putrequest(method, target, skip_host=True, skip_accept_encoding=True)
        connection.putheader("Host", self.host if host is None else host)
        if cookie:
            connection.putheader("Cookie", self.cookie)
        for name, value in (headers or {}).items():
            connection.putheader(name, value)
        if body is not None:
            connection.putheader("Content-Length", str(len(body)))
        connection.endheaders(body)
        response = connection.getresponse()
        data = response.read()
        result = (response.status, {k.lower(): v for k, v in response.getheaders()}, data)
        connection.close()
        return result

    def get(self, target, **kw):
        return self.request("GET", target, **kw)

    def raw(self, data, wait=5):
        """Sends bytes as they are; returns what comes back until the server closes."""
        with self.connect() as sock:
            sock.sendall(data)
            sock.settimeout(wait)
            answer = b""
            try:
                while True:
                    part = sock.recv(65536)
                    if not part:
                        break
                    answer += part
            except socket.timeout:
                pass
        return answer

    def answering(self):
        status, _, _ = self.get("/api/files")
        return status == 200

    def stop(self, sig=signal.SIGINT, timeout=20):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise ServeError("the server did not end on %s" % sig)
        self.stderr = self.process.stderr.read().decode("utf-8", "replace")
        return status

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def fixture_folder(maker, prefix, entries):
    """A temporary folder with the fixtures in its "fixtures" folder: (root, fixtures)."""
    root = temporary_folder(prefix)
    fixtures = os.path.join(root, "fixtures")
    os.mkdir(fixtures)
    make_fixtures(maker, fixtures, entries)
    return root, fixtures


def temporary_folder(prefix):
    return tempfile.mkdtemp(prefix=prefix, dir=os.environ.get("TMPDIR"))
