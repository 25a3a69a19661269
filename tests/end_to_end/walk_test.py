"""The converter run on real menu directories: what it prints, its exit
status and every file it leaves behind."""

import os
import unittest

from harness import (BLOCK_SIZE, START_UP_LINES, TRAITS, ConverterCase,
                     converting_line, failure_report, output_pattern,
                     snapshot)
from menus import (HEADER_ONLY_CONVERTED, HEADER_ONLY_MENU, MAIN_MENU,
                   MAIN_MENU_CONVERTED)


class NormalRuns(ConverterCase):

    def test_no_legacy_file_prints_only_the_start_up_lines(self):
        self.write_files(self.menus, {"notes.txt": b"not a menu\r\n",
                                      "main.mnu.txt": b"not one either\r\n"})
        os.mkdir(os.path.join(self.menus, "folder"))
        before = snapshot(self.menus)
        result = self.run_converter()
        self.assert_run(result, 0, output_pattern(b""))
        self.assertEqual(snapshot(self.menus), before)

    def test_converts_a_menu_in_place_whatever_the_arguments(self):
        # Arguments are never looked at: none, options, and names of files
        # that exist or not all give the same run.
        argument_lists = [(), ("-h",), ("/?", "main.mnu", "missing.mnu"),
                          ("",)]
        for index, arguments in enumerate(argument_lists):
            with self.subTest(arguments=arguments):
                menus = self.make_menu_directory("run%d" % index)
                self.write_files(menus, {"main.mnu": MAIN_MENU,
                                         "empty.mnu": HEADER_ONLY_MENU})
                result = self.run_converter(menus, arguments)
                order = self.announced_order(result.stdout,
                                             [b"main.mnu", b"empty.mnu"])
                self.assert_run(result, 0, output_pattern(
                    b"".join(converting_line(name) for name in order)))
                self.assertEqual(snapshot(menus), {
                    "main.mnu": MAIN_MENU_CONVERTED,
                    "empty.mnu": HEADER_ONLY_CONVERTED,
                })

    def test_redirected_output_holds_every_line_with_cr_lf(self):
        # Enough menus for the output to pass one 256-byte block.
        names = [b"menu%02d.mnu" % n for n in range(8)]
        self.write_files(self.menus, {name.decode(): HEADER_ONLY_MENU
                                      for name in names})
        output_path = os.path.join(self.root, "output.txt")
        with open(output_path, "wb") as output:
            result = self.run_converter(stdout=output)
        with open(output_path, "rb") as output:
            printed = output.read()
        self.assertGreater(len(printed), BLOCK_SIZE)
        order = self.announced_order(printed, names)
        self.assertEqual(printed, START_UP_LINES + b"".join(
            converting_line(name) for name in order))
        self.assertEqual(result.status, 0)
        self.assertEqual(snapshot(self.menus), {
            name.decode(): HEADER_ONLY_CONVERTED for name in names})

    def test_started_elsewhere_converts_the_programs_own_directory(self):
        # The clean-up deletes the legacy copies of the menu directory and
        # leaves alone what the working directory holds.
        self.write_files(self.menus, {"main.mnu": MAIN_MENU})
        work = os.path.join(self.root, "work")
        os.makedirs(work)
        self.write_files(work, {"main.mnu": MAIN_MENU,
                                "unrelated.oldmnu": b"keep me\r\n"})
        result = self.run_converter(cwd=work)
        self.assert_run(result, 0, output_pattern(
            converting_line(b"main.mnu")))
        self.assertEqual(snapshot(self.menus),
                         {"main.mnu": MAIN_MENU_CONVERTED})
        self.assertEqual(snapshot(work), {"main.mnu": MAIN_MENU,
                                          "unrelated.oldmnu": b"keep me\r\n"})

    def test_hidden_and_read_only_menus_are_converted_like_others(self):
        self.write_files(self.menus, {"hidden.mnu": MAIN_MENU,
                                      "readonly.mnu": HEADER_ONLY_MENU})
        hidden = TRAITS.make_hidden(self.menus, "hidden.mnu")
        if hidden != "hidden.mnu":
            os.rename(os.path.join(self.menus, "hidden.mnu"),
                      os.path.join(self.menus, hidden))
        os.chmod(os.path.join(self.menus, "readonly.mnu"), 0o444)
        result = self.run_converter()
        order = self.announced_order(
            result.stdout, [hidden.encode(), b"readonly.mnu"])
        self.assert_run(result, 0, output_pattern(
            b"".join(converting_line(name) for name in order)))
        # The read-only legacy copy is gone with the clean-up too.
        self.assertEqual(snapshot(self.menus), {
            hidden: MAIN_MENU_CONVERTED,
            "readonly.mnu": HEADER_ONLY_CONVERTED,
        })
        for name in (hidden, "readonly.mnu"):
            self.assertTrue(TRAITS.is_ordinary_file(
                os.path.join(self.menus, name)), name)


class Stops(ConverterCase):

    def test_directory_named_like_a_menu_stops_with_access_denied(self):
        os.makedirs(os.path.join(self.menus, "x.mnu", "inside"))
        result = self.run_converter()
        self.assert_run(result, 217, output_pattern(
            converting_line(b"x.mnu"),
            failure_report(b"EInOutError : Access denied")))
        self.assertEqual(snapshot(self.menus), {
            "x.oldmnu": "directory", os.path.join("x.oldmnu", "inside"):
            "directory"})

    def test_locked_legacy_file_stops_the_conversion(self):
        self.need(TRAITS.hold_lock_missing)
        self.write_files(self.menus, {"main.mnu": MAIN_MENU})
        before = snapshot(self.menus)
        with TRAITS.hold_lock(os.path.join(self.menus, "main.mnu")):
            result = self.run_converter()
        if TRAITS.locked_legacy_file_fails_at == "open":
            # The lock moved with the file to its legacy copy.
            self.assert_run(result, 217, output_pattern(
                converting_line(b"main.mnu"),
                failure_report(b"EInOutError : Access denied")))
            self.assertEqual(snapshot(self.menus), {"main.oldmnu": MAIN_MENU})
        else:
            # Held with no sharing, it cannot even be looked at: the run
            # refuses before its first rename.
            self.assert_run(result, 1, output_pattern(
                b"Cannot read main.mnu: another program holds it open\r\n"
                b"Nothing was converted: restore or move the files above "
                b"first.\r\n"))
            self.assertEqual(snapshot(self.menus), before)


if __name__ == "__main__":
    unittest.main()
