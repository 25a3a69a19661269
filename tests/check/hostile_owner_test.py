"""Root previews a menu directory that an unprivileged user owns, and runs
its recovery script, while that user controls every name in it: a link to
one of root's files or directories at a menu's name reads nothing out to
that user, and nothing is written or moved into root's directories. Each
row checks root's files afterwards: their bytes, owner and mode.

  MENUCONVERT_EXE        the converter
  MENUCONVERT_CHECK_EXE  the preview
"""

import os
import stat
import subprocess
import unittest

from preview_run_test import (CHECK, CLEAN, ENTRY, HEADER,
                              PreviewCase)
from menutest import as_user

TIMEOUT_SECONDS = 60
# A user that exists nowhere on a test machine but as a number.
HOSTILE = 65534


def state(path):
    """What a test compares of an entry: its kind, owner, group and mode,
    and its bytes or its sorted names."""
    status = os.lstat(path)
    if stat.S_ISDIR(status.st_mode):
        content = sorted(os.listdir(path))
    elif stat.S_ISLNK(status.st_mode):
        content = os.readlink(path)
    else:
        with open(path, "rb") as handle:
            content = handle.read()
    return (stat.S_IFMT(status.st_mode), status.st_uid, status.st_gid,
            stat.S_IMODE(status.st_mode), content)


class HostileOwner(PreviewCase):

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root, to give files to another user")
        os.chmod(self.root, 0o755)

    def hostile_directory(self, name, files):
        """A directory and its files, all given to the hostile user."""
        path = self.directory(name, files)
        for entry in [path] + [os.path.join(path, f) for f in files]:
            os.chown(entry, HOSTILE, HOSTILE)
        return path

    def root_file(self, name, content, mode=0o600):
        path = os.path.join(self.root, name)
        with open(path, "wb") as handle:
            handle.write(content)
        os.chmod(path, mode)
        return path

    def as_hostile(self, command):
        return subprocess.run(command, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=TIMEOUT_SECONDS,
                              preexec_fn=as_user(HOSTILE))

    def test_output_files_hand_out_no_more_than_the_file_read(self):
        secret = self.root_file("secret", CLEAN)
        menus = self.hostile_directory("menus", {
            "own.mnu": CLEAN, "private.mnu": CLEAN, "setuid.mnu": CLEAN})
        os.chmod(os.path.join(menus, "own.mnu"), 0o640)
        os.chmod(os.path.join(menus, "private.mnu"), 0o600)
        os.chmod(os.path.join(menus, "setuid.mnu"), 0o4755)
        for name, target in (("zz.mnu", secret),
                             ("environ.mnu", "/proc/self/environ")):
            os.symlink(target, os.path.join(menus, name))
            os.lchown(os.path.join(menus, name), HOSTILE, HOSTILE)
        before = state(secret)
        output = self.directory("out", {})
        os.chmod(output, 0o755)
        # An earlier preview's file under a name, to be replaced.
        with open(os.path.join(output, "own.mnu"), "wb") as handle:
            handle.write(b"earlier")
        completed = subprocess.run(
            [CHECK, "-q", "--output", output, menus],
            stdin=subprocess.DEVNULL, capture_output=True,
            timeout=TIMEOUT_SECONDS)
        # Run by root here, the converter would refuse the directory, as
        # the preview says; it still shows what each file converts to.
        self.assertEqual(completed.returncode, 2, completed.stderr)
        self.assertIn(b"a user other than root controls the menu directory",
                      completed.stdout)
        self.assertEqual(state(secret), before)
        # The menu of a root-only file is root's alone: owner, group and
        # mode of the file read, the owner's read and write bits added, and
        # no set-user-ID bit.
        expected = {
            "zz.mnu": (0, 0, 0o600), "environ.mnu": (0, 0, 0o600),
            "own.mnu": (HOSTILE, HOSTILE, 0o640),
            "private.mnu": (HOSTILE, HOSTILE, 0o600),
            "setuid.mnu": (HOSTILE, HOSTILE, 0o755)}
        self.assertEqual(sorted(os.listdir(output)), sorted(expected))
        converted = {}
        for name, (owner, group, mode) in expected.items():
            with self.subTest(name=name):
                kind, *access, content = state(os.path.join(output, name))
                self.assertEqual((kind, access), (stat.S_IFREG,
                                                  [owner, group, mode]))
                converted[name] = content
        # The four legacy menus hold the same bytes, and so convert alike.
        self.assertNotEqual(converted["zz.mnu"], CLEAN)
        for name in ("own.mnu", "private.mnu", "setuid.mnu"):
            self.assertEqual(converted[name], converted["zz.mnu"], name)
        for name in ("zz.mnu", "environ.mnu"):
            read = self.as_hostile(["cat", os.path.join(output, name)])
            self.assertNotEqual(read.returncode, 0, name)
            self.assertEqual(read.stdout, b"", name)

    def stopped_inside(self, name):
        """A legacy menu of several blocks, and the first block of what it
        converts to: a run stopped inside its converted file left these."""
        legacy = HEADER + b"".join(
            ENTRY.replace(b"(A)\r\nA\r\n", b"(%c)\r\n%c\r\n" % (key, key))
            for key in b"ABCDEFGH")
        scratch = self.directory("scratch-" + name, {"one.mnu": legacy})
        status, _ = self.run_converter(scratch)
        self.assertEqual(status, 0)
        with open(os.path.join(scratch, "one.mnu"), "rb") as handle:
            converted = handle.read()
        self.assertGreater(len(converted), 256)
        return legacy, converted[:256]

    def recovery_script(self, menus):
        completed = subprocess.run(
            [CHECK, "--recovery-script", menus], stdin=subprocess.DEVNULL,
            capture_output=True, timeout=TIMEOUT_SECONDS)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        script = os.path.join(self.root, "recover.sh")
        with open(script, "wb") as handle:
            handle.write(completed.stdout)
        return script, completed.stdout

    def run_script(self, script, user=None):
        return subprocess.run(
            ["sh", script], stdin=subprocess.DEVNULL, capture_output=True,
            timeout=TIMEOUT_SECONDS,
            preexec_fn=None if user is None else as_user(user))

    def test_recovery_steps_never_move_a_file_into_a_directory(self):
        # A stop left main.oldmnu and an empty main.mnu; once the script is
        # printed, the user puts something else at the menu's name and
        # makes the copy set-user-ID. Root is refused the directory, and its
        # owner is told what it is not sure of: nothing moves.
        for staged in ("link", "directory"):
            with self.subTest(staged=staged):
                legacy, cut = self.stopped_inside(staged)
                menus = self.hostile_directory(
                    "menus-" + staged, {"main.oldmnu": legacy, "main.mnu": cut})
                script, _ = self.recovery_script(menus)
                vault = os.path.join(self.root, "vault-" + staged)
                os.mkdir(vault, 0o700)
                self.root_file(os.path.join(vault, "keep"), b"root's")
                menu = os.path.join(menus, "main.mnu")
                copy = os.path.join(menus, "main.oldmnu")
                os.unlink(menu)
                if staged == "link":
                    os.symlink(vault, menu)
                    os.lchown(menu, HOSTILE, HOSTILE)
                else:
                    os.mkdir(menu)
                    os.chown(menu, HOSTILE, HOSTILE)
                os.chmod(copy, 0o4755)
                before = {path: state(path) for path in (
                    vault, os.path.join(vault, "keep"), menu, copy)}
                ran = self.run_script(script)
                self.assertEqual(ran.returncode, 1, ran)
                self.assertIn(b"Refusing to run as root: user ", ran.stdout)
                ran = self.run_script(script, HOSTILE)
                self.assertEqual(ran.returncode, 1, ran)
                # The name bears no menu the run wrote: the menu or its
                # copy is not sure.
                self.assertIn(b"Not sure of main.", ran.stdout)
                self.assertEqual(
                    {path: state(path) for path in before}, before)

    def test_recovery_script_shows_names_escaped_and_moves_them_exactly(self):
        name = b"\x1b]0;owned\x07\x9b2J %s\\'"
        menus = self.hostile_directory("menus", {})
        legacy, cut = self.stopped_inside("name")
        for suffix, content in ((b".oldmnu", legacy), (b".mnu", cut)):
            path = os.path.join(os.fsencode(menus), name + suffix)
            with open(path, "wb") as handle:
                handle.write(content)
            os.chown(path, HOSTILE, HOSTILE)
        script, text = self.recovery_script(menus)
        body = text.replace(b"\n", b"")
        self.assertTrue(all(32 <= byte <= 126 for byte in body), text)
        # Root is refused the directory; its owner recovers it.
        self.assertEqual(self.run_script(script).returncode, 1)
        ran = self.run_script(script, HOSTILE)
        self.assertEqual(ran.returncode, 0, ran)
        self.assertEqual(sorted(os.listdir(os.fsencode(menus))),
                         [name + b".mnu"])
        with open(os.path.join(os.fsencode(menus), name + b".mnu"),
                  "rb") as handle:
            self.assertEqual(handle.read(), legacy)


if __name__ == "__main__":
    unittest.main()
