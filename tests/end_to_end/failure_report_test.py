"""The failure report's code addresses, looked up as the README says: each
is a return address, so one less than it lies in the call that failed (or
that led there), not in what runs after it, such as a destructor."""

import os
import re
import shutil
import subprocess
import unittest

from harness import EXECUTABLE, PLATFORM, ConverterCase
from menus import lines

SOURCE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                           "..")
# Header field 8, the mode, is no number.
BAD_NUMBER_MENU = lines(b"Top", b"Second", b"0", b"Title", b"", b"Prompt",
                        b"Name", b"x", b"0", b"0", b"0", b"0")


class FailureReportAddresses(ConverterCase):

    def tools(self):
        """addr2line for this build, and what to add to a report address to
        get the address in the executable's own numbering."""
        if PLATFORM != "windows":
            tool = shutil.which("addr2line")
            if tool is None:
                self.skipTest("no addr2line (apt-get install binutils)")
            return tool, 0
        tool = shutil.which("x86_64-w64-mingw32-addr2line")
        objdump = shutil.which("x86_64-w64-mingw32-objdump")
        if tool is None or objdump is None:
            self.skipTest("no x86_64-w64-mingw32-addr2line or -objdump "
                          "(apt-get install binutils-mingw-w64-x86-64)")
        headers = subprocess.run([objdump, "-p", EXECUTABLE],
                                 capture_output=True, check=True,
                                 timeout=60).stdout
        return tool, int(re.search(rb"^ImageBase\s+([0-9a-fA-F]+)", headers,
                                   re.MULTILINE).group(1), 16)

    def place(self, tool, address):
        """The functions (innermost first) and the source line that
        `addr2line -f -C -i` names for `address`, with that line's text."""
        answer = subprocess.run(
            [tool, "-f", "-C", "-i", "-e", EXECUTABLE, "0x%x" % address],
            capture_output=True, check=True, timeout=60).stdout.decode()
        named = answer.splitlines()
        functions = named[0::2]
        path, line = named[1].rsplit(":", 1)
        path = re.sub(r"^\./", "", path)
        with open(os.path.join(SOURCE_ROOT, path), encoding="utf-8") as source:
            text = source.read().splitlines()[int(line.split()[0]) - 1]
        return functions, text

    def test_one_less_than_each_address_names_the_call(self):
        tool, base = self.tools()
        self.write_files(self.menus, {"bad.mnu": BAD_NUMBER_MENU})
        result = self.run_converter()
        self.assertEqual(result.status, 217, result.stdout)
        addresses = [int(found, 16) for found in re.findall(
            rb"^  \$([0-9A-F]{8})\r$", result.stdout, re.MULTILINE)]
        self.assertGreaterEqual(len(addresses), 2, result.stdout)
        # The failing place: the raise in the stop at the bad number.
        functions, text = self.place(tool, base + addresses[0] - 1)
        self.assertIn("StopAtBadNumber", functions[0])
        self.assertFalse([f for f in functions if "~" in f], functions)
        self.assertIn("RaiseStop(", text)
        # Its caller: the reading of the number field.
        functions, text = self.place(tool, base + addresses[1] - 1)
        self.assertIn("ReadNumberField", functions[0])
        self.assertIn("StopAtBadNumber(", text)


if __name__ == "__main__":
    unittest.main()
