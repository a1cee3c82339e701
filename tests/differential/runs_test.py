#!/usr/bin/env python3
"""The comparison code of the differential runs against trees and results
made by hand: each kind of difference must be found and named, and equal
sides must give none. Also: the mutations are the same for the same seed.

    python3 tests/differential/runs_test.py
"""
import random
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import old_vs_new  # noqa: E402
import runs  # noqa: E402


def make_tree(root, files):
    """files: relative name -> bytes, or None for an empty folder."""
    for name, data in files.items():
        path = root / name
        if data is None:
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)


BASE = {"a.txt": b"one", "sub/b.bin": b"\x00\x01", "sub/deeper/c": b"", "empty": None}


class CompareTrees(unittest.TestCase):
    CASES = [
        # (what, the right side's changes, the problems expected)
        ("the same", {}, []),
        ("a byte changed", {"sub/b.bin": b"\x00\x02"}, ["sub/b.bin differs"]),
        ("a file cut short", {"a.txt": b"on"}, ["a.txt differs"]),
        ("a file more", {"sub/new": b"x"}, ["sub/new only on the right side"]),
        ("a folder more", {"sub/more": None}, ["sub/more only on the right side"]),
        ("an empty file made of nothing", {"empty/z": b""}, ["empty/z only on the right side"]),
        ("a file where a folder was", {"empty": b"x"}, ["empty is a folder only on the left side"]),
        ("a folder where a file was", {"a.txt": None}, ["a.txt differs"]),
    ]

    def test_each_kind_of_difference_is_named(self):
        for what, changes, expected in self.CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as scratch:
                left, right = Path(scratch) / "l", Path(scratch) / "r"
                make_tree(left, BASE)
                make_tree(right, {**BASE, **changes})
                problems = []
                files = runs.compare_trees(left, right, problems)
                self.assertEqual(problems, expected)
                self.assertEqual(files, 3)

    def test_what_only_the_left_side_has_is_named(self):
        with tempfile.TemporaryDirectory() as scratch:
            left, right = Path(scratch) / "l", Path(scratch) / "r"
            make_tree(left, BASE)
            make_tree(right, {"a.txt": b"one", "sub/b.bin": b"\x00\x01", "empty": None})
            problems = []
            runs.compare_trees(left, right, problems, "old", "new")
            self.assertEqual(problems, ["sub/deeper only on the old side"])


def result(status=0, out=b"", err=b"", args=("grimkit", "list")):
    return runs.StepResult(args, status, out, err)


class CompareResults(unittest.TestCase):
    CASES = [
        ("the same", [result(out=b"x\n")], [result(out=b"x\n")], []),
        ("exit status", [result(1)], [result(2)], ["exit status 1 on the left side, 2 on the right"]),
        ("standard output", [result(out=b"a")], [result(out=b"b")], ["standard output differs"]),
        ("standard error", [result(err=b"a\n")], [result(err=b"a")], ["standard error differs"]),
        ("a timeout", [result()], [result("timeout")], ["exit status 0 on the left side, timeout on the right"]),
        ("a step more", [result()], [result(), result()], ["the steps differ"]),
        ("other arguments", [result()], [result(args=("grimkit", "ls"))], ["the steps differ"]),
    ]

    def test_each_difference_of_a_run_is_reported(self):
        for what, left, right, expected in self.CASES:
            with self.subTest(what):
                problems = []
                runs.compare_results("job", left, right, problems)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, text in zip(problems, expected):
                    self.assertIn(text, problem)
                    self.assertTrue(problem.startswith("job"), problem)


class Mutations(unittest.TestCase):
    def test_the_same_seed_gives_the_same_copies_and_they_differ_from_the_original(self):
        original = bytes(range(256)) * 40
        first = [old_vs_new.mutate(original, random.Random(7 + n)) for n in range(50)]
        again = [old_vs_new.mutate(original, random.Random(7 + n)) for n in range(50)]
        self.assertEqual(first, again)
        self.assertTrue(all(copy != original for copy in first))
        self.assertTrue(any(len(copy) < len(original) for copy in first), "no truncation")
        self.assertTrue(any(len(copy) > len(original) for copy in first), "no inserted bytes")
        self.assertTrue(any(len(copy) == len(original) for copy in first), "no flipped bytes")

    def test_an_empty_file_gets_bytes(self):
        self.assertGreater(len(old_vs_new.mutate(b"", random.Random(1))), 0)


if __name__ == "__main__":
    unittest.main()
