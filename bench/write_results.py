#!/usr/bin/env python3
"""Writes the figures of one bench/run.sh run as a Markdown file.

bench/run.sh saves the output of each of its parts in a directory of its
own and calls this script last:

  bench/write_results.py --parts DIR --out bench/results.md \
      --build BUILD [--baseline OTHER_BUILD] [--scratch TMPDIR] \
      --elapsed SECONDS -- RUN_SH_ARGUMENTS...

The file says when and on what machine the run was made, with which
commands and builds, then holds each part's output whole and every target
line. No path of this machine goes into it: the source, build, baseline and
scratch directories and any absolute path among the arguments are named by
their role.
"""

import argparse
import datetime
import os
import platform
import re
import shlex
import subprocess
import tempfile

from directory_benchmark import machine_line  # this script's directory

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read_part(parts, name):
    path = os.path.join(parts, name)
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return f.read().rstrip("\n")


def cache_value(build, key):
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return ""


def commit_of(build):
    """The commit the build was configured from, and whether its tree had
    changes not committed, if its source is a git checkout."""
    source = cache_value(build, "CMAKE_HOME_DIRECTORY")
    if not source:
        return "source commit unknown"

    def git(*args):
        return subprocess.run(["git", "-C", source] + list(args),
                              capture_output=True, text=True)

    head = git("log", "-1", "--format=%h %s")
    if head.returncode != 0:
        return "source commit unknown"
    changed = git("status", "--porcelain", "--untracked-files=no").stdout
    return (f"commit `{head.stdout.strip()}`"
            + (", with changes not committed" if changed.strip() else ""))


def build_line(build):
    build_type = cache_value(build, "CMAKE_BUILD_TYPE") or "no build type"
    flags = cache_value(build, "CMAKE_CXX_FLAGS")
    return (f"{build_type} build of {commit_of(build)}"
            + (f", CXXFLAGS `{flags}`" if flags else ""))


class Anonymizer:
    """Names the directories of this machine by their role."""

    def __init__(self, roles):
        # The longest first, so that a build inside the source tree is named
        # as the build.
        pairs = {(form, name) for path, name in roles if path
                 for form in (path, os.path.realpath(path))}
        self.roles = sorted(pairs, key=lambda pair: -len(pair[0]))
        self.home = os.path.expanduser("~")

    def __call__(self, text):
        for path, name in self.roles:
            text = text.replace(path, name)
        if self.home not in ("", "/"):
            text = text.replace(self.home, "<home>")
        return text


def command_line(arguments, baseline, anonymize):
    words = ["bench/run.sh"] + [
        "<path>" if arg.startswith("/") else anonymize(arg)
        for arg in arguments]
    line = " ".join(shlex.quote(w) if not w.startswith("<") else w
                    for w in words)
    return ("BASELINE_BUILD=<baseline build> " if baseline else "") + line


def split_targets(text):
    """The part of the directory output before its target lines, and those
    lines (each with the indented lines under it)."""
    lines = text.splitlines()
    for index, line in enumerate(lines):
        if line.startswith("target "):
            return "\n".join(lines[:index]).rstrip(), lines[index:]
    return text, []


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--parts", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--baseline", default=None)
    parser.add_argument("--scratch", default=None)
    parser.add_argument("--elapsed", type=int, required=True)
    parser.add_argument("arguments", nargs="*")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    baseline = os.path.abspath(args.baseline) if args.baseline else None
    scratch = args.scratch or tempfile.gettempdir()
    anonymize = Anonymizer([(build, "<build>"), (baseline, "<baseline build>"),
                            (SOURCE, "<source>"), (scratch, "<TMPDIR>")])

    in_memory = read_part(args.parts, "in_memory.txt")
    in_memory_target = read_part(args.parts, "in_memory_target.txt")
    compare = read_part(args.parts, "compare.md")
    syscalls = read_part(args.parts, "syscalls.txt")
    directories, directory_targets = split_targets(
        read_part(args.parts, "directories.md"))
    now = datetime.datetime.now(datetime.timezone.utc)
    minutes, seconds = divmod(args.elapsed, 60)

    out = []
    out.append("# Benchmark results")
    out.append("")
    out.append(f"Written by `bench/run.sh` on {now:%Y-%m-%d %H:%M} UTC; every "
               "table below comes from that one run. Run the benchmark again "
               "rather than editing this file: it replaces the whole file.")
    out.append("")
    out.append(f"- Machine: {machine_line(scratch)} (under TMPDIR); Python "
               f"{platform.python_version()}.")
    out.append(f"- Command: `{command_line(args.arguments, baseline, anonymize)}`"
               f", {minutes} min {seconds} s.")
    out.append(f"- This build: {anonymize(build_line(build))}.")
    if baseline:
        out.append(f"- Baseline build: {anonymize(build_line(baseline))}.")
    out.append("")
    out.append("## Conversion of one legacy menu file in memory")
    out.append("")
    out.append("`bench/conversion_benchmark`, 9 repetitions of each size:")
    out.append("")
    out.append("```text")
    out.append(in_memory)
    out.append("```")
    if compare is not None:
        out.append("")
        out.append("## The same, against the baseline build, interleaved")
        out.append("")
        out.append("`bench/in_memory_compare.py`:")
        out.append("")
        out.append(compare)
    out.append("")
    out.append("## System calls of one conversion")
    out.append("")
    out.append("`bench/syscall_profile.py`:")
    out.append("")
    out.append("```text")
    out.append(syscalls)
    out.append("```")
    out.append("")
    out.append("## Whole menu directories")
    out.append("")
    out.append("`bench/directory_benchmark.py`:")
    out.append("")
    out.append(directories)
    out.append("")
    out.append("## Targets")
    out.append("")
    out.append("```text")
    out.extend(directory_targets)
    out.append(in_memory_target)
    out.append("```")
    text = anonymize("\n".join(out) + "\n")
    # A trailing blank inside a table row or code block is noise in a diff.
    text = re.sub(r"[ \t]+\n", "\n", text)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
