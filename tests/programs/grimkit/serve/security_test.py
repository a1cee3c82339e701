"""grimkit serve against plain HTTP requests: the security table, the
command line's refusals, the walk of a folder and the extraction of a
selection compared with grimkit extract's files.

    security_test.py GRIMKIT FIXTURE_MAKER
"""

import filecmp
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_harness  # noqa: E402

GRIMKIT = [os.path.abspath(sys.argv[1])]
MAKER = sys.argv[2]
CSP = "default-src 'self'"


class ServeSecurity(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root, cls.fixtures = serve_harness.fixture_folder(MAKER, "grimkit-serve-security-", 300)
        # A link out of the folder, to a game file outside: never followed.
        cls.outside = os.path.join(cls.root, "outside")
        os.mkdir(cls.outside)
        shutil.copy(os.path.join(cls.fixtures, "tex8.ssh"), os.path.join(cls.outside, "SECRET.ssh"))
        os.symlink(os.path.join(cls.outside, "SECRET.ssh"), os.path.join(cls.fixtures, "link.ssh"))
        os.symlink(cls.outside, os.path.join(cls.fixtures, "linked-folder"))
        cls.out = os.path.join(cls.root, "out")
        cls.server = serve_harness.Server(GRIMKIT, [cls.fixtures], ["-C", cls.out, "-j", "2"])
        cls.files = json.loads(cls.server.get("/api/files")[2])["files"]

    @classmethod
    def tearDownClass(cls):
        status = cls.server.stop(signal.SIGTERM)
        shutil.rmtree(cls.root, ignore_errors=True)
        assert status == 0, "SIGTERM ended the server with status %s" % status
        assert cls.server.stderr == "", "the server wrote: " + cls.server.stderr

    def index_of(self, name):
        for file in self.files:
            if file["path"].endswith("/" + name):
                return file["index"]
        self.fail("%s is not served" % name)

    def test_request_table(self):
        s = self.server
        big = self.index_of("BIG.LNK")
        rows = [
            # (what, method, target, headers, body, host, cookie, status)
            ("no token", "GET", "/api/files", {}, None, None, False, 403),
            ("no token for the page", "GET", "/", {}, None, None, False, 403),
            ("wrong token in the query", "GET", "/api/files?grimkit_token=" + "0" * 64, {}, None, None, False, 403),
            ("wrong token in the cookie", "GET", "/api/files", {"Cookie": "grimkit_token_%d=%s" % (s.port, "1" * 64)},
             None, None, False, 403),
            ("another port's cookie", "GET", "/api/files", {"Cookie": "grimkit_token_%d=%s" % (s.port + 1, s.token)},
             None, None, False, 403),
            ("the cookie among others", "GET", "/api/files", {"Cookie": "a=b; %s; c=d" % s.cookie}, None, None, False,
             200),
            ("a shorter token", "GET", "/api/files?grimkit_token=" + s.token[:-1], {}, None, None, False, 403),
            ("the token", "GET", "/api/files?grimkit_token=" + s.token, {}, None, None, False, 200),
            ("the cookie", "GET", "/api/files", {}, None, None, True, 200),
            ("localhost", "GET", "/api/files", {}, None, "localhost:%d" % s.port, True, 200),
            ("foreign Host", "GET", "/api/files", {}, None, "evil.example:%d" % s.port, True, 403),
            ("rebinding name", "GET", "/api/files", {}, None, "localhost.evil.example:%d" % s.port, True, 403),
            ("other port", "GET", "/api/files", {}, None, "127.0.0.1:%d" % (s.port + 1), True, 403),
            ("Host without port", "GET", "/api/files", {}, None, "127.0.0.1", True, 403),
            ("POST without Origin", "POST", "/api/extract", {}, b"0 0", None, True, 403),
            ("cross-origin POST", "POST", "/api/extract", {"Origin": "http://evil.example"}, b"0 0", None, True, 403),
            ("POST from another port", "POST", "/api/extract", {"Origin": "http://127.0.0.1:%d" % (s.port + 1)},
             b"0 0", None, True, 403),
            ("POST naming nothing", "POST", "/api/extract", {"Origin": "http://" + s.host}, b"x", None, True, 400),
            ("POST an entry out of range", "POST", "/api/extract", {"Origin": "http://" + s.host},
             b"%d 999999" % big, None, True, 400),
            ("POST elsewhere", "POST", "/api/files", {"Origin": "http://" + s.host}, b"", None, True, 405),
            ("PUT", "PUT", "/api/files", {}, b"", None, True, 405),
            ("dot-dot", "GET", "/api/files/../files", {}, None, None, True, 400),
            ("dot-dot out of the root", "GET", "/../../etc/passwd", {}, None, None, True, 400),
            ("encoded dot-dot", "GET", "/api/files/%2e%2e/0", {}, None, None, True, 400),
            ("encoded slash", "GET", "/api%2Ffiles", {}, None, None, True, 400),
            ("backslash", "GET", "/api\\files", {}, None, None, True, 400),
            ("double slash", "GET", "/api//files", {}, None, None, True, 400),
            ("file out of range", "GET", "/api/files/%d" % len(self.files), {}, None, None, True, 404),
            ("negative index", "GET", "/api/files/-1", {}, None, None, True, 404),
            ("hex index", "GET", "/api/files/0x1", {}, None, None, True, 404),
            ("ten digits", "GET", "/api/files/0000000001", {}, None, None, True, 404),
            ("entry out of range", "GET", "/api/files/%d/entries/999999" % big, {}, None, None, True, 404),
            ("image out of range", "GET", "/api/files/%d/images/5.png" % self.index_of("tex8.ssh"), {}, None, None,
             True, 404),
            ("a name instead of an index", "GET", "/api/files/%d/entries/folder0" % big, {}, None, None, True, 404),
            ("a path after an entry", "GET", "/api/files/%d/entries/1/raw/x" % big, {}, None, None, True, 404),
            ("a folder's bytes", "GET", "/api/files/%d/entries/0/raw" % big, {}, None, None, True, 404),
            ("a bad query value", "GET", "/api/files/0?start=-4", {}, None, None, True, 400),
            ("no such page", "GET", "/etc/passwd", {}, None, None, True, 404),
        ]
        for what, method, target, headers, body, host, cookie, status in rows:
            with self.subTest(what):
                got, answer_headers, _ = s.request(method, target, headers, body, host, cookie)
                self.assertEqual(got, status, "%s %s" % (method, target))
                self.assertIn(CSP, answer_headers.get("content-security-policy", ""))
                self.assertEqual(answer_headers.get("x-content-type-options"), "nosniff")
                self.assertRegex(answer_headers.get("server-timing", ""), r"^answer;dur=\d+\.\d{3}$")
                self.assertTrue(s.answering(), "the server stopped answering after: " + what)

    def test_cookie_is_set_strictly(self):
        status, headers, _ = self.server.get("/?grimkit_token=" + self.server.token, cookie=False)
        self.assertEqual(status, 200)
        cookie = headers["set-cookie"]
        self.assertTrue(cookie.startswith("grimkit_token_%d=%s;" % (self.server.port, self.server.token)), cookie)
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)
        page = self.server.get("/")[2].decode()
        self.assertNotRegex(page, r"<script>\s*\S", "an inline script in the page")
        self.assertIn('<script src="/app.js"', page)

    def test_malformed_and_oversized_requests(self):
        s = self.server
        rows = [
            ("garbage bytes", b"\x00\xff\x10garbage\r\n\r\n", b"HTTP/1.1 400"),
            ("no HTTP at all", b"hello\r\n\r\n", b"HTTP/1.1 400"),
            ("a bad header line", b"GET / HTTP/1.1\r\nHost " + s.host.encode() + b"\r\n\r\n", b"HTTP/1.1 400"),
            ("a long header that fits (other servers' cookies)", b"GET /api/files HTTP/1.1\r\nHost: " +
             s.host.encode() + b"\r\nCookie: other=" + b"c" * 20000 + b"; " + s.cookie.encode() +
             b"\r\nConnection: close\r\n\r\n", b"HTTP/1.1 200"),
            ("oversized header", b"GET /api/files HTTP/1.1\r\nHost: " + s.host.encode() + b"\r\nX-Pad: " +
             b"a" * 40000 + b"\r\n\r\n", b"HTTP/1.1 413"),
            ("oversized body", b"POST /api/extract HTTP/1.1\r\nHost: " + s.host.encode() +
             b"\r\nContent-Length: 5000000\r\n\r\n" + b"0" * 70000, b"HTTP/1.1 413"),
            ("no token, nothing read", b"GET /api/files/0/raw HTTP/1.1\r\nHost: " + s.host.encode() + b"\r\n\r\n",
             b"HTTP/1.1 403"),
        ]
        for what, data, start in rows:
            with self.subTest(what):
                answer = s.raw(data)
                self.assertTrue(answer.startswith(start), "%s: %r" % (what, answer[:80]))
                self.assertTrue(s.answering(), "the server stopped answering after: " + what)

    def test_slow_client_holds_no_worker(self):
        s = self.server
        slow = [s.connect(30) for _ in range(8)]  # more than -j 2
        for sock in slow:
            sock.sendall(b"GET /api/files HTTP/1.1\r\nHost: ")
        started = time.monotonic()
        for _ in range(5):
            self.assertTrue(s.answering())
        self.assertLess(time.monotonic() - started, 5, "slow clients held the workers")
        # The header time (10 s) ends each slow connection.
        for sock in slow:
            sock.settimeout(25)
            self.assertEqual(sock.recv(100), b"", "a slow client was not cut off")
            sock.close()
        self.assertGreater(time.monotonic() - started, 8)
        self.assertTrue(s.answering())

    def test_download_names_are_plain(self):
        names = self.index_of("NAMES.SDT")
        # The first name holds a "/", which extract refuses: so does the download.
        status, _, body = self.server.get("/api/files/%d/sounds/0.raw?download=1" % names)
        self.assertEqual((status, json.loads(body)["error"]), (422, 'NAMES.SDT: <script>a</: the name holds a "/"'))
        for sound in range(1, 5):
            with self.subTest(sound):
                status, headers, body = self.server.get("/api/files/%d/sounds/%d.raw?download=1" % (names, sound))
                self.assertEqual(status, 200)
                self.assertRegex(headers["content-disposition"], r'^attachment; filename="[A-Za-z0-9._-]+\.vag"$')
                self.assertTrue(body.startswith(b"VAGp"))

    def test_folder_walk_serves_game_files_only(self):
        paths = sorted(os.path.relpath(f["path"], self.fixtures) for f in self.files)
        self.assertEqual(paths, ["BIG.LNK", "DATA.LNK", "LOOPS.SDT", "NAMES.LNK", "NAMES.SDT", "second.ssh",
                                 "tex24.ssh", "tex32.ssh", "tex4.ssh", "tex8.ssh"])

    def test_extract_selection_equals_grimkit_extract(self):
        s = self.server
        data = self.index_of("DATA.LNK")
        listing = json.loads(s.get("/api/files/%d" % data)[2])["file"]["entries"]
        picks = [k for k, e in enumerate(listing) if e["path"] in ("readme.txt", "blob.bin", "art/packed.ssh", "snd/")]
        loops = self.index_of("LOOPS.SDT")
        body = ("%d %s\n%d 0 1" % (data, " ".join(map(str, picks)), loops)).encode()
        status, _, _ = s.request("POST", "/api/extract", {"Origin": "http://" + s.host}, body)
        self.assertEqual(status, 202)
        for _ in range(200):
            state = json.loads(s.get("/api/extract")[2])
            if not state["running"]:
                break
            time.sleep(0.05)
        self.assertEqual(state["status"], 0, state["messages"])
        expected = os.path.join(self.root, "expected")
        fixture = lambda name: os.path.join(self.fixtures, name)  # noqa: E731
        subprocess.run([*GRIMKIT, "extract", "-q", "-C", expected, "-i", "/readme.txt", "-i", "/blob.bin", "-i",
                        "/art/packed.ssh", "-i", "/snd/", fixture("DATA.LNK")], check=True)
        subprocess.run([*GRIMKIT, "extract", "-q", "-C", expected, "-i", "LOOPED", "-i", "ONCE", fixture("LOOPS.SDT")],
                       check=True)
        compare_trees(self, expected, self.out)
        self.assertEqual(state["written"], sum(len(f) for _, _, f in os.walk(expected)))


def compare_trees(test, expected, got):
    listing = lambda root: sorted(os.path.relpath(os.path.join(d, n), root)  # noqa: E731
                                  for d, folders, files in os.walk(root) for n in folders + files)
    test.assertEqual(listing(got), listing(expected))
    for name in listing(expected):
        if os.path.isfile(os.path.join(expected, name)):
            test.assertTrue(filecmp.cmp(os.path.join(expected, name), os.path.join(got, name), shallow=False), name)


class ServeCommandLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = serve_harness.temporary_folder("grimkit-serve-cli-")
        serve_harness.make_fixtures(MAKER, cls.root, 10)
        cls.texture = os.path.join(cls.root, "tex8.ssh")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def run_grimkit(self, *arguments):
        return subprocess.run([*GRIMKIT, *arguments], capture_output=True, text=True, timeout=30)

    def test_refusals(self):
        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        rows = [
            ("no PATH", ["serve"], "grimkit: no PATH given\n"),
            ("bad address", ["serve", "--bind", "not.an.address", self.texture],
             "grimkit: not.an.address: not an IPv4 or IPv6 address\n"),
            ("port in use", ["serve", "--port", str(port), self.texture],
             "grimkit: 127.0.0.1:%d: the port is in use\n" % port),
            ("port out of range", ["serve", "--port", "65536", self.texture], None),
            ("nothing to serve", ["serve", os.path.join(self.root, "notes.txt")],
             "grimkit: %s: not a texture, archive or sound bank\ngrimkit: no texture, archive or sound bank to serve\n"
             % os.path.join(self.root, "notes.txt")),
        ]
        for what, arguments, message in rows:
            with self.subTest(what):
                result = self.run_grimkit(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertTrue(result.stderr.startswith("grimkit: "), result.stderr)
                if message is not None:
                    self.assertEqual(result.stderr.split("Try")[0], message)
        taken.close()

    def test_signals_end_with_status_zero(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):  # SIGHUP: the terminal closed
            with self.subTest(sig), serve_harness.Server(GRIMKIT, [self.texture]) as server:
                self.assertEqual(server.address, "127.0.0.1")
                self.assertTrue(server.answering())
                self.assertEqual(server.stop(sig), 0)
                self.assertEqual(server.stderr, "")

    def test_ipv6_loopback(self):
        with serve_harness.Server(GRIMKIT, [self.texture], ["--bind", "::1"]) as server:
            self.assertEqual(server.address, "[::1]")
            self.assertEqual(server.get("/api/files")[0], 200)
            self.assertEqual(server.get("/api/files", host="localhost:%d" % server.port)[0], 200)
            self.assertEqual(server.get("/api/files", host="127.0.0.1:%d" % server.port)[0], 403)
            self.assertEqual(server.stop(), 0)
            self.assertEqual(server.stderr, "")

    def test_other_address_warns(self):
        with serve_harness.Server(GRIMKIT, [self.texture], ["--bind", "0.0.0.0"]) as server:
            self.assertTrue(server.request("GET", "/api/files", host="localhost:%d" % server.port)[0] == 200)
            self.assertEqual(server.stop(), 0)
            self.assertIn("grimkit: warning: 0.0.0.0 is not this machine's loopback address", server.stderr)

    def test_wildcard_address_warns_what_it_answers(self):
        # Every interface takes the connection, but only the Host the warning
        # names is answered: a browser elsewhere names this machine's address.
        for bind, host in (("0.0.0.0", "0.0.0.0"), ("::", "[::]")):
            with self.subTest(bind), serve_harness.Server(GRIMKIT, [self.texture], ["--bind", bind]) as server:
                self.assertEqual(server.address, host)
                self.assertEqual(server.get("/api/files")[0], 200)
                self.assertEqual(server.get("/api/files", host="localhost:%d" % server.port)[0], 200)
                self.assertEqual(server.get("/api/files", host="192.0.2.7:%d" % server.port)[0], 403)
                self.assertEqual(server.stop(), 0)
                self.assertEqual(
                    server.stderr,
                    "grimkit: warning: %s is not this machine's loopback address: other machines can connect, but "
                    "only a request whose Host is %s:%d or localhost:%d is answered; to serve other machines, give "
                    "--bind this machine's own address (the token still guards it)\n"
                    % (host, host, server.port, server.port))

    def test_own_address_warns_that_others_may_reach_it(self):
        # The address this machine would send from; no packet leaves for it.
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            try:
                probe.connect(("192.0.2.1", 9))
            except OSError:
                self.skipTest("no route off this machine")
            own = probe.getsockname()[0]
        if own.startswith("127."):
            self.skipTest("no address but loopback")
        with serve_harness.Server(GRIMKIT, [self.texture], ["--bind", own]) as server:
            self.assertEqual(server.get("/api/files")[0], 200)
            self.assertEqual(server.stop(), 0)
            self.assertEqual(
                server.stderr,
                "grimkit: warning: %s is not this machine's loopback address: other machines may reach the server "
                "(the token still guards it)\n" % own)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
