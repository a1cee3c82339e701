"""The Windows grimkit.exe serving under Wine, asked from this (Linux) host
with plain HTTP: it prints its URL, answers the page's requests, refuses
what it must, and Ctrl-C (SIGINT to the Windows process, which Wine hands
to the program as the console's control event) ends it with status 0.

    wine_test.py WINE_RUN GRIMKIT_EXE        (run from the source tree: it serves samples/)
"""

import json
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_harness  # noqa: E402

WINE_RUN, GRIMKIT_EXE = sys.argv[1], sys.argv[2]


def windows_process(parent):
    """The process below `parent` whose command is grimkit.exe (Wine's loader
    takes the program's name)."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as stat:
                ppid = int(stat.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                command = cmdline.read().split(b"\0")[0]
        except OSError:
            continue
        if ppid == parent and command.endswith(b"grimkit.exe"):
            return int(pid)
        if ppid == parent:
            deeper = windows_process(int(pid))
            if deeper:
                return deeper
    return None


class ServeUnderWine(unittest.TestCase):
    def test_serves_and_ends_on_ctrl_c(self):
        with serve_harness.Server([WINE_RUN, GRIMKIT_EXE], ["samples"], timeout=120) as server:
            files = json.loads(server.get("/api/files")[2])["files"]
            self.assertEqual(len(files), 8)
            texture = [f["index"] for f in files if f["path"].endswith("letter_8bit.ssh")][0]
            bank = [f["index"] for f in files if f["path"].endswith("VOICE.SDT")][0]
            rows = [
                ("the page", "/", {}, True, None, 200, b"<!DOCTYPE html>"),
                ("a preview", "/api/files/%d/images/0.png" % texture, {}, True, None, 200, b"\x89PNG\r\n\x1a\n"),
                ("a sound", "/api/files/%d/sounds/0.wav" % bank, {}, True, None, 200, b"RIFF"),
                ("no token", "/api/files", {}, False, None, 403, b"{"),
                ("foreign Host", "/api/files", {}, True, "evil.example:%d" % server.port, 403, b"{"),
                ("encoded slash", "/api%2Ffiles", {}, True, None, 400, b"{"),
                ("out of range", "/api/files/99", {}, True, None, 404, b"{"),
            ]
            for what, target, headers, cookie, host, status, start in rows:
                with self.subTest(what):
                    got, answer_headers, body = server.request("GET", target, headers, None, host, cookie)
                    self.assertEqual(got, status)
                    self.assertTrue(body.startswith(start), body[:40])
                    self.assertIn("default-src 'self'", answer_headers["content-security-policy"])
            self.assertTrue(server.raw(b"\x00garbage\r\n\r\n").startswith(b"HTTP/1.1 400"))
            self.assertTrue(server.answering())
            program = windows_process(server.process.pid)
            self.assertIsNotNone(program, "no grimkit.exe below the Wine runner")
            os.kill(program, signal.SIGINT)
            self.assertEqual(server.process.wait(60), 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
