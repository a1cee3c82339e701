"""What both differential runs share: the programs looked up in a build of
either layout, a run of one job in a folder of its own, and the comparison of
two output trees and of two runs' results.

A job is a name, the files to copy into its folder and a list of steps. A
step is (program, arguments), or a function of the job's folder that gives
(program, arguments) or None (for a step that depends on what the steps
before it left, such as packing an extracted tree back). The steps run one
after the other in the job's folder; standard output and standard error go
to files, never pipes.
"""
import filecmp
import os
import shutil
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

PROGRAMS = ("Pigmentor", "Unbaler", "Soundsift", "grimkit")
TIMEOUT_SECONDS = 120


def find_program(build, name, suffix=""):
    """The program in a build folder: bin/ now, <program>/ (grimkit/core/
    for grimkit) in the layout before."""
    stem = name.lower()
    for candidate in (build / "bin", build / stem, build / stem / "core"):
        path = candidate / (name + suffix)
        if os.access(path, os.X_OK) or (suffix and path.is_file()):
            return path
    raise SystemExit(f"differential: no {name}{suffix} in {build}")


def find_programs(build, suffix=""):
    return {name: find_program(build, name, suffix) for name in PROGRAMS}


@dataclass
class Job:
    name: str
    inputs: list  # (source path, name in the job's folder)
    steps: list
    prepare: object = None  # a function of the folder, run after the copy
    results: list = field(default_factory=list)


@dataclass(frozen=True)
class StepResult:
    args: tuple
    status: object  # the exit status, or "timeout"
    out: bytes
    err: bytes


def run_job(job, folder, programs, runner=(), env=None, logs=None):
    """Copies the job's inputs into `folder` (which must not exist), runs its
    steps there, and returns one StepResult per step that ran."""
    folder.mkdir(parents=True)
    for source, name in job.inputs:
        shutil.copyfile(source, folder / name)
    if job.prepare:
        job.prepare(folder)
    logs = logs or folder.parent / (folder.name + ".logs")
    logs.mkdir(parents=True, exist_ok=True)
    results = []
    for number, step in enumerate(job.steps):
        if callable(step):
            step = step(folder)
            if step is None:
                continue
        program, args = step
        out_path, err_path = logs / f"{job.name}.{number}.out", logs / f"{job.name}.{number}.err"
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            try:
                status = subprocess.run(list(runner) + [str(programs[program])] + list(args), cwd=folder,
                                        stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env,
                                        timeout=TIMEOUT_SECONDS).returncode
            except subprocess.TimeoutExpired:
                status = "timeout"
        results.append(StepResult((program,) + tuple(args), status, out_path.read_bytes(), err_path.read_bytes()))
    return results


def compare_trees(left_tree, right_tree, problems, left="left", right="right"):
    """Every folder and file of both trees: the same names, the same bytes.
    Returns the number of files compared."""
    files = 0
    for here, folders, names in os.walk(left_tree):
        rel = Path(here).relative_to(left_tree)
        other = right_tree / rel
        if not other.is_dir():
            problems.append(f"{rel} is a folder only on the {left} side")
            folders[:] = []
            continue
        theirs = set(os.listdir(other))
        for entry in folders + names:
            if entry not in theirs:
                problems.append(f"{rel / entry} only on the {left} side")
        folders[:] = [entry for entry in folders if entry in theirs]  # said once, not again for each file in it
        for entry in sorted(theirs - set(folders) - set(names)):
            problems.append(f"{rel / entry} only on the {right} side")
        for entry in names:
            if entry in theirs:
                files += 1
                mine, yours = Path(here) / entry, other / entry
                if os.path.islink(mine) != os.path.islink(yours) or (
                        not os.path.islink(mine) and not filecmp.cmp(mine, yours, shallow=False)):
                    problems.append(f"{rel / entry} differs")
    return files


def exact_messages(name, stream, left, right, problems, left_side="left", right_side="right"):
    """The comparison of the Linux run: the same bytes."""
    if left != right:
        problems.append(f"{name} {stream} differs:\n  {left_side}: {left!r}\n  {right_side}: {right!r}")
    return 0


def compare_results(name, left, right, problems, messages=exact_messages, left_side="left", right_side="right"):
    """Two runs of one job: the same steps, exit statuses and messages (as
    `messages` compares them). Returns what `messages` counted."""
    counted = 0
    if [r.args for r in left] != [r.args for r in right]:
        problems.append(f"{name}: the steps differ:\n  {left_side}: {[r.args for r in left]}\n"
                        f"  {right_side}: {[r.args for r in right]}")
        return counted
    for number, (a, b) in enumerate(zip(left, right)):
        shown = " ".join(a.args)
        label = f"{name} step {number} ({shown if len(shown) <= 100 else shown[:97] + '...'})"
        if a.status != b.status:
            problems.append(f"{label}: exit status {a.status} on the {left_side} side, {b.status} on the {right_side}")
        counted += messages(label, "standard output", a.out, b.out, problems, left_side, right_side)
        counted += messages(label, "standard error", a.err, b.err, problems, left_side, right_side)
    return counted
