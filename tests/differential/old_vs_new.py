#!/usr/bin/env python3
"""The differential run of two Linux builds: the same inputs through the
programs of an older tree and of this one, and everything they make
compared byte for byte: every output file, standard output, standard error
and exit status.

    tests/differential/old_vs_new.py OLD_BUILD NEW_BUILD INPUTS WORK [--mutants N] [--seed S] [--jobs J]

OLD_BUILD and NEW_BUILD are build folders of either layout. INPUTS is a
folder of generated inputs (scripts/differential.sh makes it): its files are
taken beside the sample files and every fuzz corpus file of this checkout,
and N mutated copies of all of them (byte flips, truncations, inserted
bytes; from a fixed seed, so every run makes the same ones). Each job runs
in its own copy of its input folder, under WORK/old/ and WORK/new/; the
folders of a job whose sides agree are removed, the others kept.

Prints every difference and a summary line, "N runs, N same, N different";
exits 1 on any difference.
"""
import argparse
import random
import shutil
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import runs  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
PIGMENTOR_MODES = [[], ["-out_shrink"], ["-out_asIs"], ["-out_truecolor_upsideDown"]]
GRIMKIT_EXTRACTS = {"png-wav": [], "deep": ["--deep"], "tga": ["--image", "tga"], "vag": ["--sound", "vag"]}
# The kinds that decide which programs read a file. Every program reads the
# unmutated files; a mutated copy goes to those of its original's kind.
KIND_PROGRAMS = {"texture": {"Pigmentor", "grimkit"}, "archive": {"Unbaler", "grimkit"},
                 "bank": {"Soundsift", "grimkit"}, "other": {"grimkit"}}


def kind_of(data):
    if data[:4] == b"SHPS":
        return "texture"
    if data[:4] == b"FKNL":
        return "archive"
    return "other"


def input_files(inputs):
    """(path, kind) of every unmutated input, in a fixed order."""
    found = []
    for folder, kind in ((ROOT / "samples" / "pigmentor", "texture"), (ROOT / "samples" / "unbaler", "archive"),
                         (ROOT / "samples" / "soundsift", "bank")):
        found += [(p, kind) for p in sorted(folder.iterdir()) if p.is_file() and p.suffix != ".md"]
    corpora = sorted(p for p in (ROOT / "fuzz").rglob("*") if p.is_file() and any(
        part.startswith("corpus") or part.endswith("_corpus") for part in p.relative_to(ROOT / "fuzz").parts[:-1]))
    generated = sorted(p for p in inputs.rglob("*") if p.is_file())
    for path in corpora + generated:
        data = path.read_bytes()
        kind = kind_of(data)
        if kind == "other" and (path.suffix.upper() == ".SDT" or "soundsift" in path.parts):
            kind = "bank"
        elif kind == "other" and (path.suffix.upper() == ".LNK" or "unbaler" in path.parts):
            kind = "archive"
        found.append((path, kind))
    return found


def mutate(data, rng):
    """One deterministic change: bytes flipped, the end cut off, or bytes
    put in; a file that is large gets its change near the front, where the
    headers and tables are."""
    data = bytearray(data)
    reach = max(1, min(len(data), 4096 if rng.random() < 0.8 else len(data)))
    choice = rng.randrange(3) if data else 2
    if choice == 0:
        for _ in range(rng.randint(1, 8)):
            at = rng.randrange(reach)
            data[at] ^= 1 << rng.randrange(8) if rng.random() < 0.6 else rng.randrange(1, 256)
    elif choice == 1:
        del data[rng.randrange(len(data)):]
    else:
        at = rng.randrange(reach + 1) if data else 0
        data[at:at] = bytes(rng.randrange(256) for _ in range(rng.choice((1, 2, 4, 16, 200))))
    return bytes(data)


def safe_name(path):
    name = path.name
    return name if name and not name.startswith(".") else "input" + path.suffix


def pack_back(extract_dir, original, like=True):
    """The step that packs what `extract` wrote for `original` back: the
    folder, picture or TGA named after it, with --like ORIGINAL."""
    stem = Path(original).stem

    def step(folder):
        made = [p for p in (folder / extract_dir).glob(stem + "*") if p.name == stem or p.stem == stem]
        if not made:
            return None
        source = sorted(made)[0]
        suffix = Path(original).suffix or ".bin"
        args = ["pack", str(source.relative_to(folder)), "-o", "repacked" + suffix]
        return ("grimkit", args + ["--like", original] if like else args)
    return step


def jobs_for(label, path, kind, all_programs):
    """Every job of one input file: each program that reads it, in each of
    its modes."""
    name = safe_name(path)
    inputs = [(path, name)]
    wanted = set(runs.PROGRAMS) if all_programs else KIND_PROGRAMS[kind]
    if "Pigmentor" in wanted:
        for mode in PIGMENTOR_MODES:
            yield runs.Job(f"{label}-pigmentor{''.join(mode) or '-default'}", inputs, [("Pigmentor", mode + [name])])
    if "Unbaler" in wanted:
        yield runs.Job(f"{label}-unbaler", inputs, [("Unbaler", [name])])
    if "Soundsift" in wanted:
        yield runs.Job(f"{label}-soundsift", inputs, [("Soundsift", [name])])
    if "grimkit" in wanted:
        yield runs.Job(f"{label}-grimkit-list", inputs,
                       [("grimkit", ["list", "-j", "2", name]), ("grimkit", ["list", "--json", "-j", "2", name])])
        for mode, options in GRIMKIT_EXTRACTS.items():
            steps = [("grimkit", ["extract", "-q", "-j", "2", "-C", "out"] + options + [name]),
                     pack_back("out", name)]
            if kind == "archive":
                steps.append(pack_back("out", name, like=False))
            yield runs.Job(f"{label}-grimkit-x-{mode}", inputs, steps)


def fixed_jobs():
    """The command lines that read no file or a missing one."""
    sample = ROOT / "samples" / "pigmentor" / "letter_4bit.ssh"
    return [
        runs.Job("usage-pigmentor", [], [("Pigmentor", [])]),
        runs.Job("usage-unbaler", [], [("Unbaler", [])]),
        runs.Job("usage-soundsift", [], [("Soundsift", [])]),
        runs.Job("usage-grimkit", [], [("grimkit", []), ("grimkit", ["--help"]), ("grimkit", ["--version"]),
                                       ("grimkit", ["extract"]), ("grimkit", ["pack"]), ("grimkit", ["--nothing"])]),
        runs.Job("bad-option-pigmentor", [(sample, sample.name)], [("Pigmentor", ["-out_nothing", sample.name])]),
        runs.Job("missing", [], [("Pigmentor", ["missing.ssh"]), ("Unbaler", ["missing.LNK"]),
                                 ("Soundsift", ["MISSING.SDT"]), ("grimkit", ["list", "missing.ssh"]),
                                 ("grimkit", ["extract", "-q", "missing.LNK"])]),
        runs.Job("several-textures", [(p, p.name) for p in sorted((ROOT / "samples" / "pigmentor").iterdir())
                                      if p.suffix == ".ssh"],
                 [("Pigmentor", sorted(p.name for p in (ROOT / "samples" / "pigmentor").iterdir()
                                       if p.suffix == ".ssh") + ["missing.ssh"])]),
    ]


def all_jobs(inputs, work, mutants, seed):
    files = input_files(inputs)
    jobs = fixed_jobs()
    for number, (path, kind) in enumerate(files):
        jobs += jobs_for(f"in{number:03d}", path, kind, all_programs=True)
    rng = random.Random(seed)
    mutant_dir = work / "mutants"
    mutant_dir.mkdir(parents=True)
    for number in range(mutants):
        path, kind = files[rng.randrange(len(files))]
        data = path.read_bytes()
        folder = mutant_dir / f"{number:05d}"
        folder.mkdir()
        copy = folder / safe_name(path)
        copy.write_bytes(mutate(data, rng))
        jobs += jobs_for(f"mut{number:05d}", copy, kind, all_programs=False)
    return len(files), jobs


def run_both(job, work, old, new):
    problems = []
    left = runs.run_job(job, work / "old" / job.name, old, logs=work / "logs" / "old")
    right = runs.run_job(job, work / "new" / job.name, new, logs=work / "logs" / "new")
    runs.compare_results(job.name, left, right, problems, left_side="old", right_side="new")
    tree_problems = []
    files = runs.compare_trees(work / "old" / job.name, work / "new" / job.name, tree_problems, "old", "new")
    problems += [f"{job.name}: {problem}" for problem in tree_problems]
    if not problems:
        for side in ("old", "new"):
            shutil.rmtree(work / side / job.name)
    return problems, files, len(left)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old", type=Path)
    parser.add_argument("new", type=Path)
    parser.add_argument("inputs", type=Path)
    parser.add_argument("work", type=Path)
    parser.add_argument("--mutants", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=20270104)
    parser.add_argument("--jobs", type=int, default=2)
    options = parser.parse_args()
    old, new = runs.find_programs(options.old.resolve()), runs.find_programs(options.new.resolve())
    work = options.work.resolve()
    for side in ("old", "new", "logs", "mutants"):
        shutil.rmtree(work / side, ignore_errors=True)
    count, jobs = all_jobs(options.inputs.resolve(), work, options.mutants, options.seed)

    different = 0
    steps = files = 0
    with ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for job, (problems, job_files, job_steps) in zip(jobs, pool.map(lambda j: run_both(j, work, old, new), jobs)):
            files += job_files
            steps += job_steps
            if problems:
                different += 1
                for problem in problems:
                    print("DIFFERENCE: " + problem)
    print(f"inputs: {count} files and {options.mutants} mutated copies (seed {options.seed}); "
          f"{steps} program runs on each side, {files} output files compared")
    print(f"{len(jobs)} runs, {len(jobs) - different} same, {different} different")
    if steps < len(jobs):
        print("DIFFERENCE: fewer program runs than jobs: the inputs did not reach the programs")
        return 1
    return 1 if different else 0


if __name__ == "__main__":
    sys.exit(main())
