#!/usr/bin/env python3
"""System calls of one conversion of a legacy menu file of 100 commands.

Prints the strace -c summary of the whole run, then checks the two menu
files' traffic: the legacy copy is read in blocks of the converter's read
block size (one read call per block, and one more that finds the end), and
the converted file is written in 256-byte blocks (one write call per 256
bytes, the last one shorter). Last, it prints the calls the converter makes
for the file itself beside those of the floor (bench/floor.cc) for the same
file. Standard output goes to a file, as in the directory benchmark.
"""

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

READ_BLOCK = 64 * 1024  # kDefaultReadBlockSize of formats/text_file.h
WRITE_BLOCK = 256       # kWriteBlockSize of formats/text_file.h


def fresh_directory(build, scratch, name, seed):
    directory = os.path.join(scratch, name)
    os.mkdir(directory)
    subprocess.run([os.path.join(build, "bench", "generate_menus"), directory,
                    "1", "100", str(seed)], check=True)
    shutil.copy2(os.path.join(build, "menuconvert"), directory)
    return directory


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if shutil.which("strace") is None:
        sys.exit("syscall_profile: strace is needed (apt-get install strace)")
    scratch = tempfile.mkdtemp(prefix="menuconvert-syscalls-")
    try:
        summary_dir = fresh_directory(build, scratch, "summary", args.seed)
        legacy_size = os.path.getsize(os.path.join(summary_dir, "menu0000.mnu"))
        summary = os.path.join(scratch, "summary.txt")
        console = os.path.join(scratch, "console.txt")
        run_to_file(["strace", "-f", "-c", "-o", summary,
                     os.path.join(summary_dir, "menuconvert")], console)
        converted_size = os.path.getsize(
            os.path.join(summary_dir, "menu0000.mnu"))
        print("strace -c -f of menuconvert converting one legacy menu file "
              f"of 100 commands ({legacy_size} bytes, converted "
              f"{converted_size} bytes):")
        print()
        with open(summary) as text:
            print(text.read())

        trace_dir = fresh_directory(build, scratch, "trace", args.seed)
        trace = os.path.join(scratch, "trace.txt")
        run_to_file(["strace", "-f", "-o", trace,
                     os.path.join(trace_dir, "menuconvert")], console)
        ok = report(trace, legacy_size, converted_size)

        floor_dir = fresh_directory(build, scratch, "floor", args.seed)
        sizes = os.path.join(scratch, "sizes.txt")
        with open(sizes, "w") as out:
            out.write(f"menu0000.mnu {converted_size}\n")
        floor_trace = os.path.join(scratch, "floor-trace.txt")
        run_to_file(["strace", "-f", "-o", floor_trace,
                     os.path.join(build, "bench", "floor"), floor_dir, sizes],
                    console)
        print()
        print_side_by_side(per_file_calls(trace), per_file_calls(floor_trace))
        print()
        print(f"Calls of the whole run, from the start of the process: "
              f"menuconvert {count_calls(trace)}, floor {count_calls(floor_trace)}"
              " (the floor's include reading its sizes file).")
        if not ok:
            sys.exit(1)
    finally:
        shutil.rmtree(scratch)


def run_to_file(argv, stdout_path):
    with open(stdout_path, "wb") as out:
        subprocess.run(argv, check=True, stdout=out)


CALL = re.compile(r'^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+|\?)')


def per_file_calls(trace):
    """The calls made for menu0000.mnu itself: from the first delete or
    rename of its names to the flush (the directory opened for it, or the
    syncfs), each shortened to its name and, for an open, which file."""
    calls = []
    started = False
    with open(trace) as text:
        for line in text:
            match = CALL.match(line)
            if not match:
                continue
            name, arguments = match.group(1), match.group(2)
            if not started:
                started = "menu0000" in arguments and (
                    name.startswith("unlink") or name.startswith("rename"))
                if not started:
                    continue
            if name == "syncfs" or (name == "openat" and "O_DIRECTORY" in arguments):
                break
            if name == "openat":
                name += " (legacy copy)" if ".oldmnu" in arguments else " (converted)"
            if calls and calls[-1][0] == name:
                calls[-1][1] += 1
            else:
                calls.append([name, 1])
    return [f"{name} x {count}" if count > 1 else name for name, count in calls]


def count_calls(trace):
    with open(trace) as text:
        return sum(1 for line in text if CALL.match(line))


def print_side_by_side(converter, floor):
    print("Calls for the file itself, in order (console writes aside):")
    print()
    width = max(len(c) for c in converter + ["menuconvert"]) + 4
    print("menuconvert".ljust(width) + "floor")
    for index in range(max(len(converter), len(floor))):
        left = converter[index] if index < len(converter) else ""
        right = floor[index] if index < len(floor) else ""
        print(left.ljust(width) + right)


def report(trace, legacy_size, converted_size):
    opened = {}
    calls = collections.defaultdict(list)
    call = re.compile(r'^(?:\d+\s+)?(openat|read|write|close)\((.*)\)\s+=\s+(-?\d+)')
    with open(trace) as text:
        for line in text:
            match = call.match(line)
            if not match:
                continue
            name, arguments, result = match.group(1), match.group(2), int(match.group(3))
            if name == "openat":
                path = re.search(r'"([^"]*)"', arguments).group(1)
                if path.endswith(".oldmnu") or path.endswith(".mnu"):
                    opened[result] = os.path.basename(path)
                continue
            fd = int(arguments.split(",")[0])
            if fd in opened:
                if name == "close":
                    del opened[fd]
                    continue
                size = int(arguments.rsplit(",", 1)[1])
                calls[(opened[fd], name)].append((size, result))

    reads = calls[("menu0000.oldmnu", "read")]
    writes = calls[("menu0000.mnu", "write")]
    expected_reads = -(-legacy_size // READ_BLOCK) + 1
    expected_writes = -(-converted_size // WRITE_BLOCK)
    print(f"Legacy copy: {len(reads)} read calls of {READ_BLOCK} bytes for "
          f"{legacy_size} bytes, returning {[r for _, r in reads]} "
          f"(one per block and one at the end: {expected_reads}).")
    sizes = collections.Counter(r for _, r in writes)
    shown = ", ".join(f"{count} x {size}" for size, count in sorted(sizes.items(), reverse=True))
    print(f"Converted file: {len(writes)} write calls for {converted_size} "
          f"bytes ({shown}; one per 256 bytes: {expected_writes}).")
    ok = len(reads) == expected_reads and len(writes) == expected_writes \
        and all(size == WRITE_BLOCK for size, _ in writes[:-1])
    print("One read call per block and one write call per 256 bytes: "
          + ("yes" if ok else "NO"))
    return ok


if __name__ == "__main__":
    main()
