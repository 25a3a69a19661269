"""An independent model of the menu conversion, for checking menuconvert.

Written from the two menu layouts themselves, not from the C++ code, so that
a shared misreading cannot hide: where the two disagree, one of them is
wrong. It models one legacy menu file at a time, from its bytes to
the bytes of its converted menu file or to the failure stop that ends the run.

    python3 reference_converter.py LEGACY [CONVERTED]

converts LEGACY and writes the converted bytes to CONVERTED (or shows the
outcome when no CONVERTED is given).
"""

import os
import re
import sys

import menutest

# The system the converter under test was built for.
WINDOWS = os.environ.get("MENUCONVERT_PLATFORM") == "windows"

END_OF_FILE = 26
LF = 10

DIGITS = {2: b"01", 8: b"01234567", 10: b"0123456789",
          16: b"0123456789abcdefABCDEF"}
LINE_END_BYTE = re.compile(rb"[\r\n]")
# Bytes 0 to 32 separate numbers; a number word holds at most 255 characters.
SEPARATORS = re.compile(rb"[\x00-\x20]*")
WORD = re.compile(rb"[^\x00-\x20]{0,255}")


MAX_COMMANDS = 100
MAX_ITEM_COMMANDS = 25

BAD_NUMBER = "EInOutError : Invalid input"
TOO_MANY_COMMANDS = "Exception : Menu file holds more than 100 commands"
TOO_MANY_ITEM_COMMANDS = "Exception : Menu item holds more than 25 commands"

START_UP_LINES = menutest.START_UP_LINES.split(b"\r\n")[:-1]


class Stop(Exception):
    """The failure stop: the run ends with status 217 and this report line."""

    def __init__(self, report_line):
        super().__init__(report_line)
        self.report_line = report_line


# ---------------------------------------------------------------- reading


def number_from_word(word):
    """The value of a number word, or None when the word is not a number."""
    i = 0
    if word[:1] == b"+":
        i = 1
    elif word[:1] == b"-":
        return None
    base = 10
    rest = word[i:]
    if rest[:1] in (b"$", b"x", b"X"):
        base, i = 16, i + 1
    elif rest[:2] in (b"0x", b"0X"):
        base, i = 16, i + 2
    elif rest[:1] == b"%":
        base, i = 2, i + 1
    elif rest[:1] == b"&":
        base, i = 8, i + 1
    while i < len(word) - 1 and word[i:i + 1] == b"0":
        i += 1
    digits = word[i:]
    if not digits:
        return None
    if any(byte not in DIGITS[base] for byte in digits):
        return None
    value = int(digits, base)
    if value > 0xFFFFFFFF:
        return None
    return value


class Reader:
    """Field by field over the data of a legacy file.

    The data ends at the first end-of-file character; nothing behind it is
    ever looked at, so it is cut off once here.
    """

    def __init__(self, raw):
        cut = raw.find(bytes([END_OF_FILE]))
        self.data = raw if cut < 0 else raw[:cut]
        self.pos = 0

    def at_end(self):
        return self.pos >= len(self.data)

    def string_field(self, limit):
        end = min(self.pos + limit, len(self.data))
        stop = LINE_END_BYTE.search(self.data, self.pos, end)
        start, self.pos = self.pos, stop.start() if stop else end
        return self.data[start:self.pos]

    def number_field(self):
        start = SEPARATORS.match(self.data, self.pos).end()
        self.pos = WORD.match(self.data, start).end()
        if start == self.pos:
            return 0
        value = number_from_word(self.data[start:self.pos])
        if value is None:
            raise Stop(BAD_NUMBER)
        return value

    def finish_line(self):
        # LF, CR LF and CR alone each end a line.
        stop = LINE_END_BYTE.search(self.data, self.pos)
        if stop is None:
            self.pos = len(self.data)
            return
        self.pos = stop.end()
        if (stop.group() == b"\r" and self.pos < len(self.data)
                and self.data[self.pos] == LF):
            self.pos += 1

    def text(self, limit):
        value = self.string_field(limit)
        self.finish_line()
        return value

    def byte(self):
        value = self.number_field() & 0xFF
        self.finish_line()
        return value


def read_header(reader):
    header = {}
    header["Text1"] = reader.text(255)
    header["Text2"] = reader.text(255)
    header["Number3"] = reader.byte()
    header["Text4"] = reader.text(30)
    header["Text5"] = reader.text(15)
    header["Text6"] = reader.text(20)
    header["Text7"] = reader.text(20)
    header["Mode"] = reader.byte()
    header["Number9"] = reader.byte()
    header["Number10"] = reader.byte()
    header["Number11"] = reader.byte()
    header["Number12"] = reader.byte()
    return header


def read_commands(reader):
    commands = []
    while not reader.at_end():
        if len(commands) == MAX_COMMANDS:
            raise Stop(TOO_MANY_COMMANDS)
        command = {}
        command["Text"] = reader.text(79)
        command["Key"] = reader.text(8)
        command["FallbackKey"] = reader.text(8)
        command["ShortText"] = reader.text(30)
        command["Code"] = reader.text(2)
        command["Data"] = reader.text(79)
        command["Value1"] = reader.byte()
        command["Value2"] = reader.byte()
        command["Links"] = [reader.byte() for _ in range(4)]
        command["ExtraText1"] = reader.text(79)
        command["ExtraText2"] = reader.text(79)
        if not command["Key"]:
            command["Key"] = command["FallbackKey"]
        commands.append(command)
    return commands


# --------------------------------------------------------------- assembly


def _fold_windows_1252(key):
    """Letters in one case as the Windows comparison for an English (United
    States) user sees them: ASCII, the accented letters 0xC0 to 0xDE except
    0xD7, and the pairs 0x8A/0x9A, 0x8C/0x9C, 0x8E/0x9E and 0x9F/0xFF."""
    upper_to_lower = {0x8A: 0x9A, 0x8C: 0x9C, 0x8E: 0x9E, 0x9F: 0xFF}
    for upper in range(0xC0, 0xDF):
        if upper != 0xD7:
            upper_to_lower[upper] = upper + 0x20
    return bytes(upper_to_lower.get(byte, byte) for byte in key.lower())


def keys_equal_ignoring_case(a, b):
    """The key-list test: ASCII letters fold, every other byte is exact. The
    Windows build asks the system's comparison for the user's locale, which
    folds the accented letters of its code page too."""
    if WINDOWS:
        return len(a) == len(b) and _fold_windows_1252(a) == _fold_windows_1252(b)
    return len(a) == len(b) and a.lower() == b.lower()


def assemble_items(mode, commands):
    key_list = []
    items = []
    for c_index, c in enumerate(commands):
        if any(keys_equal_ignoring_case(key, c["Key"]) for key in key_list):
            continue
        key_list.append(c["Key"])
        item = {
            "first": c_index,
            "Key": c["Key"],
            "ShortText": c["ShortText"],
            "Text": c["Text"],
            "Value1": c["Value1"],
            "Value2": c["Value2"],
            "ExtraText1": c["ExtraText1"],
            "ExtraText2": c["ExtraText2"],
            "Commands": [],
        }
        for d in commands[c_index:]:
            if d["Key"] != c["Key"] or len(d["Code"]) != 2:
                continue
            if mode != 0 and (not item["ExtraText1"] or not item["ExtraText2"]):
                for field in ("ExtraText1", "ExtraText2", "Value1", "Value2"):
                    item[field] = d[field]
            if len(item["Commands"]) == MAX_ITEM_COMMANDS:
                raise Stop(TOO_MANY_ITEM_COMMANDS)
            item["Commands"].append((d["Code"], d["ShortText"], d["Data"]))
        items.append(item)
    # Links are translated once every item exists, so a link may name an item
    # whose key first occurs further down the menu.
    for item in items:
        item["Links"] = [translate_link(link, commands, items)
                         for link in commands[item["first"]]["Links"]]
    return items


def translate_link(link, commands, items):
    if link == 0 or link > len(commands):
        return 0
    key = commands[link - 1]["Key"]
    for number, item in enumerate(items, start=1):
        if item["Key"] == key:
            return number
    return 0


# ---------------------------------------------------------------- writing


def flag_string(values):
    joined = "".join(str(value) for value in values)
    return (joined + "0" * 20)[:20].encode("ascii")


def converted_lines(header, items):
    mode = header["Mode"]
    lines = [
        b"Menu description",
        header["Text4"],
        header["Text7"],
        flag_string([0, mode, header["Number9"], header["Number3"],
                     header["Number12"]]),
        b"",
        b"",
        b"" if mode else header["Text1"],
        b"" if mode else header["Text2"],
        header["Text6"],
        b"%d" % header["Number10"],
        b"%d" % header["Number11"],
        b"",
        b"",
        b"",
    ]
    for item in items:
        flag3 = 2 if not item["Text"] and mode == 0 else 0
        lines += [
            item["Text"],
            item["ExtraText1"],
            item["ExtraText2"],
            item["Key"],
            item["ShortText"],
            flag_string([1, 0, flag3]),
            b"0",
            b"%d" % item["Value1"],
            b"%d" % item["Value2"],
            b"",
            b"",
            b"",
        ]
        lines += [b"%d" % link for link in item["Links"]]
        lines += [b"0"] * 6
        lines.append(b"%d" % len(item["Commands"]))
        for code, short_text, data in item["Commands"]:
            lines += [code, short_text, data, b"0", b"", b""]
    return lines


# -------------------------------------------------------------- one file


def convert(legacy):
    """Converts the bytes of one legacy menu file.

    Returns (converted bytes, None), or (None, report line) when the file
    ends the run through the failure stop before anything is written.
    """
    try:
        reader = Reader(legacy)
        header = read_header(reader)
        commands = read_commands(reader)
        items = assemble_items(header["Mode"], commands)
    except Stop as stop:
        return None, stop.report_line
    lines = converted_lines(header, items)
    item_commands = sum(len(item["Commands"]) for item in items)
    assert len(lines) == 14 + 23 * len(items) + 6 * item_commands
    return b"".join(line + b"\r\n" for line in lines), None


def expected_run(name, legacy):
    """What a run over a menu directory holding only `name` gives.

    Returns (exit status, standard output lines as bytes, converted bytes,
    legacy copy bytes or None once the clean-up removed it). The failure
    report's code addresses cannot be foreseen: its lines hold
    "$XXXXXXXX" where the run prints eight hexadecimal digits.
    """
    lines = START_UP_LINES + [b"Converting: " + name.encode("latin-1")]
    converted, report_line = convert(legacy)
    if report_line is None:
        return 0, lines, converted, None
    lines += [
        b"An unhandled exception occurred at $XXXXXXXX :",
        report_line.encode("ascii"),
        b"  $XXXXXXXX",
        b"",
    ]
    return 217, lines, b"", legacy


def main(arguments):
    if len(arguments) not in (1, 2):
        print("usage: reference_converter.py LEGACY [CONVERTED]", file=sys.stderr)
        return 2
    with open(arguments[0], "rb") as legacy_file:
        converted, report_line = convert(legacy_file.read())
    if report_line is not None:
        print("failure stop: " + report_line)
        return 217
    if len(arguments) == 2:
        with open(arguments[1], "wb") as converted_file:
            converted_file.write(converted)
    else:
        sys.stdout.buffer.write(converted)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
