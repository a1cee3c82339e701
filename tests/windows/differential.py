#!/usr/bin/env python3
"""The differential run: the same inputs through the Linux and the Windows
programs, and what they make compared byte for byte.

    tests/windows/differential.py [LINUX_BUILD [WINDOWS_BUILD]]    (build/ci, build/windows)

Inputs: the sample files and what windows_differential_inputs (built in the
Linux build) writes: textures of every pixel type, run in every mode;
archives and banks of both packings and layouts, well-formed and damaged.
Each side works in its own copy under build/differential/<side>/; the Windows
programs run under Wine (WINEPREFIX from the environment, else the Windows
build's prefix). Standard output and standard error go to files, never pipes.

Every output tree must be the same, file for file and byte for byte. The
messages and exit statuses must be the same too, except for two things that
are the Windows console's and the Windows system's own: line ends (CR LF on
Windows; each is read back as LF) and the system's texts for folder-creation
errors (for example "Path not found." under Wine where Linux says "No such
file or directory"; such a text ends in its own CR LF). Exits 1 on any other
difference and prints it.
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "differential"))
import runs  # noqa: E402

MODES = [[], ["-out_shrink"], ["-out_asIs"], ["-out_truecolor_upsideDown"]]


def find_wine():
    for name in ("wine64", "wine"):
        found = shutil.which(name)
        if found:
            return found
    if os.access("/usr/lib/wine/wine64", os.X_OK):
        return "/usr/lib/wine/wine64"
    sys.exit("differential.py: no Wine")


def copies(*folders):
    """(file, name) of every file of the folders but their notes."""
    return [(item, item.name) for folder in folders for item in sorted(folder.iterdir())
            if item.is_file() and item.suffix != ".md"]


def jobs(inputs):
    """Every run: the files copied into its folder, the program, the arguments."""
    textures = sorted(p.name for p in (inputs / "pigmentor").iterdir())
    samples = sorted(p.name for p in (ROOT / "samples" / "pigmentor").iterdir())
    for mode in MODES:
        label = mode[0][5:] if mode else "default"
        yield runs.Job(f"pigmentor-{label}", copies(inputs / "pigmentor", ROOT / "samples" / "pigmentor"),
                       [("Pigmentor", mode + textures + samples + ["missing.ssh"])])
    yield runs.Job("pigmentor-usage", [], [("Pigmentor", [])])
    yield runs.Job("pigmentor-bad-option", copies(inputs / "pigmentor"), [("Pigmentor", ["-out_nothing", textures[0]])])
    for archive in sorted((inputs / "unbaler").iterdir()):
        yield runs.Job(f"unbaler-{archive.name}", copies(archive), [("Unbaler", [archive.name + ".LNK"])])
    yield runs.Job("unbaler-samples", copies(ROOT / "samples" / "unbaler"), [("Unbaler", ["sample.LNK"])])
    yield runs.Job("unbaler-missing", [], [("Unbaler", ["missing.LNK"])])
    banks = sorted(p.name for p in (inputs / "soundsift").iterdir())
    sample_banks = sorted(p.name for p in (ROOT / "samples" / "soundsift").glob("*.SDT"))
    yield runs.Job("soundsift", copies(inputs / "soundsift", ROOT / "samples" / "soundsift"),
                   [("Soundsift", banks + sample_banks + ["MISSING.SDT"])])
    # The bank's folder cannot be made (a file bears its name): status 1, the system's text.
    blocked = banks[0][:-4] + "_extracted"
    yield runs.Job("soundsift-no-folder", copies(inputs / "soundsift"), [("Soundsift", [banks[1], banks[0]])],
                   prepare=lambda folder: (folder / blocked).write_bytes(b"a file where a folder would go"))


def run_side(side, work, inputs, build, suffix, runner, env):
    tree = work / side / "tree"
    logs = work / side / "logs"
    programs = runs.find_programs(build, suffix)
    results = {}
    for job in jobs(inputs):
        results[job.name] = runs.run_job(job, tree / job.name, programs, runner, env, logs)
    return tree, results


def windows_text(data):
    """Windows console text as the Linux program would have written it: each
    CR LF back to LF, then the CR LF that ends a system text dropped."""
    return data.replace(b"\r\n", b"\n").replace(b"\r\n", b"")


def compare_messages(name, stream, linux, windows, problems, *_sides):
    """Equal, or lines that differ only in the system's text after ': '."""
    linux_lines = linux.split(b"\n")
    windows_lines = windows_text(windows).split(b"\n")
    allowed = 0
    if len(linux_lines) != len(windows_lines):
        problems.append(f"{name} {stream}: {len(linux_lines)} lines on Linux, {len(windows_lines)} on Windows\n"
                        f"  Linux:   {linux!r}\n  Windows: {windows!r}")
        return 0
    for left, right in zip(linux_lines, windows_lines):
        if left == right:
            continue
        common = os.path.commonprefix([left, right])
        cut = common.rfind(b": ")
        if cut > 0 and left.lstrip(b"\n\t").startswith(b"Couldn't "):
            allowed += 1
            print(f"  {name} {stream}, system text: {left[cut + 2:].decode(errors='replace')!r} / "
                  f"{right[cut + 2:].decode(errors='replace')!r}")
            continue
        problems.append(f"{name} {stream} differs:\n  Linux:   {left!r}\n  Windows: {right!r}")
    return allowed


def main():
    linux_build = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "ci").resolve()
    windows_build = Path(sys.argv[2] if len(sys.argv) > 2 else ROOT / "build" / "windows").resolve()
    work = ROOT / "build" / "differential"
    shutil.rmtree(work, ignore_errors=True)
    inputs = work / "inputs"
    subprocess.run([str(linux_build / "tests" / "windows" / "windows_differential_inputs"), str(inputs)], check=True)

    env = dict(os.environ)
    env.setdefault("WINEPREFIX", str(windows_build / "wineprefix"))
    env["WINEDEBUG"] = "-all"
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    linux_tree, linux = run_side("linux", work, inputs, linux_build, "", [], env)
    windows_tree, windows = run_side("windows", work, inputs, windows_build, ".exe", [find_wine()], env)

    problems = []
    allowed = 0
    for name, results in linux.items():
        allowed += runs.compare_results(name, results, windows[name], problems, compare_messages, "Linux", "Windows")
    files = runs.compare_trees(linux_tree, windows_tree, problems, "Linux", "Windows")
    made = sum(1 for p in linux_tree.rglob("*")
               if p.is_file() and (p.suffix == ".tga" or any(part.endswith("_extracted") for part in p.parts)))
    print(f"differential run: {len(linux)} runs on each side, {files} files compared "
          f"({made} of them made by the programs), {allowed} message lines differ only in a system text")
    if made < 100:
        problems.append(f"only {made} files were made: the inputs did not reach the programs")
    for problem in problems:
        print("DIFFERENCE: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
