"""A run killed part way, then a legacy copy and a menu given to another
user, readable by that user alone. Run by the directory's owner, the preview
tells both files unknown and its plan is not sure of them; the converter
ends as the preview predicts; the recovery refuses, naming each with the
preview's own reason, and changes nothing; root refuses a directory another
user controls. Once the files are the owner's again, the recovery with the
backup puts the directory back.

  MENUCONVERT_EXE          the converter
  MENUCONVERT_CHECK_EXE    the preview
  MENUCONVERT_RECOVER_EXE  the recovery
"""

import os
import subprocess
import unittest

from kill_sweep_test import (NOTHING_CHANGED_BACKUP, OWNER, STRANGER, X, Y,
                             Z, Layout, RecoverCase, lines_of, state)
from menus import many_keys_menu

LAYOUT = Layout({"main.mnu": X, "files.mnu": Y, "door.mnu": Z,
                 "sysop.mnu": many_keys_menu(6)})


class UnreadableFiles(RecoverCase):

    def test_files_only_another_user_reads(self):
        if os.geteuid() != 0:
            self.skipTest("needs root, to give files to other users")
        original = self.original_directory(LAYOUT, OWNER)
        backup = self.fresh_directory()
        subprocess.run(["cp", "-a", original, backup], check=True)
        menus = self.clone(original)
        # Killed at its third rename: two menus converted, their copies
        # still there, two menus legacy.
        run = self.convert(OWNER, menus, self.killer("renameat2", 3))
        self.assertEqual(run.returncode, -9, run.stderr)
        copies = sorted(n for n in os.listdir(menus) if n.endswith(".oldmnu"))
        legacy = sorted(n for n in LAYOUT.files
                        if state(menus)[n] == state(original)[n])
        self.assertTrue(copies and legacy, (copies, legacy))
        private = [copies[0], legacy[0]]
        for name in private:
            os.chown(os.path.join(menus, name), STRANGER, STRANGER)
            os.chmod(os.path.join(menus, name), 0o600)
        killed = state(menus)

        listing = self.plan(OWNER, menus)
        told = {f["name"]: f.get("state") for f in listing["files"]}
        self.assertEqual(told[legacy[0]], "unknown", listing["files"])
        recovery = listing["recovery"]
        self.assertEqual(recovery["steps"], [])
        reasons = {u["name"]: u["reason"] for u in recovery["uncertain"]}
        self.assertLessEqual(set(private), set(reasons), recovery)
        for name in private:
            self.assertTrue(reasons[name].startswith("it cannot be read ("),
                            reasons)

        # The run the preview predicts.
        run = self.convert(OWNER, menus)
        self.assertEqual(run.returncode, listing["run"]["exit_status"],
                         run.stdout)
        self.assertEqual(lines_of(run.stdout)[-1],
                         listing["run"]["report"].encode("utf-8"), run.stdout)
        self.assertEqual(state(menus), killed)

        for verb in ("--abort", "--continue"):
            with self.subTest(verb):
                refused = self.recover(OWNER, verb, menus)
                self.assertEqual(refused.returncode, 1, refused.stdout)
                self.assertEqual(refused.stderr, b"")
                printed = lines_of(refused.stdout)
                self.assertEqual(printed[-1], NOTHING_CHANGED_BACKUP)
                for name, reason in reasons.items():
                    self.assertIn(("Not sure of %s: %s" % (name, reason))
                                  .encode("utf-8"), printed)
                self.assertEqual(state(menus), killed)
                # With the backup it cannot check what it cannot read
                # either.
                refused = self.recover(OWNER, verb, menus, backup=backup)
                self.assertEqual(refused.returncode, 1, refused.stdout)
                self.assertEqual(state(menus), killed)
                for name in private:
                    self.assertIn(name.encode("utf-8"), refused.stdout)

        refused = self.recover(0, "--abort", menus, backup=backup)
        self.assertEqual(refused.returncode, 1, refused.stdout)
        self.assertEqual(state(menus), killed)

        for name in private:
            os.chown(os.path.join(menus, name), OWNER, OWNER)
            os.chmod(os.path.join(menus, name), 0o644)
        done = self.recover(OWNER, "--abort", menus, backup=backup)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(state(menus), state(original))


if __name__ == "__main__":
    unittest.main()
