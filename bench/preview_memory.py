#!/usr/bin/env python3
"""Peak resident memory of menuconvert-check on a 1 GiB legacy menu file.

The preview reads a legacy file once, in the converter's own blocks, so its
memory must not grow with the file. Three files of 1 GiB each, in a fresh
directory under --scratch (default TMPDIR), previewed as a menu directory:

  one line      a header whose first line runs on for the whole file
  blank lines   a header whose third (number) line is followed by blank
                lines to the end, all passed over by one number field
  after EOF     a small menu, an end-of-file character, then 1 GiB more

  python3 bench/preview_memory.py --build build
"""

import argparse
import os
import shutil
import subprocess
import tempfile

GIB = 1 << 30
CHUNK = 1 << 20
HEADER = b"Top\r\nSecond\r\n0\r\nTitle\r\n\r\nPrompt\r\nName\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"


def write(path, start, filler, end=b""):
    with open(path, "wb") as handle:
        handle.write(start)
        block = filler * (CHUNK // len(filler))
        for _ in range(GIB // len(block)):
            handle.write(block)
        handle.write(end)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--scratch", default=None)
    arguments = parser.parse_args()
    check = os.path.join(arguments.build, "menuconvert-check")
    timed_run = os.path.join(arguments.build, "bench", "timed_run")
    shapes = {
        "one line": (b"T", b"x", b"\r\n" + HEADER[5:]),
        "blank lines": (HEADER[:16], b"\r\n", HEADER[16:]),
        "after EOF": (HEADER + b"\x1a", b"junk\r\n", b""),
    }
    print("| file of 1 GiB | exit status | wall s | peak RSS MiB |")
    print("|---|---:|---:|---:|")
    for shape, (start, filler, end) in shapes.items():
        scratch = tempfile.mkdtemp(prefix="preview-memory-",
                                   dir=arguments.scratch)
        try:
            menus = os.path.join(scratch, "menus")
            os.mkdir(menus)
            write(os.path.join(menus, "big.mnu"), start, filler, end)
            report = subprocess.run(
                [timed_run, os.devnull, check, "-q", menus],
                capture_output=True, text=True, check=True).stdout.split()
            wall_ns, status, peak_kib = int(report[0]), report[1], int(report[2])
            print(f"| {shape} | {status} | {wall_ns / 1e9:.2f} | "
                  f"{peak_kib / 1024:.2f} |")
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
