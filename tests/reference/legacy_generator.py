"""Seeded generator of nasty legacy menu files.

Each file is built from one random.Random, so a case is known by its seed
and number alone and can be made again at will. The files look like legacy
menus, a 12-line header and 14-line command entries, but are bent in every
way a file met in the field may be: mixed line ends, end-of-file characters
anywhere, over-long lines, blank and empty number lines that shift every
later field, every number form including bad ones, keys that differ only in
letter case, empty keys with and without a fallback, short codes, links in
and out of range, up to a few more than 100 commands and more than 25 for
one key.
"""

import random

# Byte maps that turn random bytes into text bytes: any byte but the line
# ends and the end-of-file character, or printable ASCII.
ANY_TEXT_BYTE = bytes(b if b not in (10, 13, 26) else b + 1 for b in range(256))
PRINTABLE = bytes(32 + b % 95 for b in range(256))

VALID_NUMBER_FORMS = [
    lambda r: b"%d" % r.randrange(256),
    lambda r: b"%d" % r.randrange(256),
    lambda r: b"%d" % r.randrange(2 ** 32),
    lambda r: b"+%d" % r.randrange(256),
    lambda r: b"00%d" % r.randrange(100),
    lambda r: b"$%X" % r.randrange(2 ** 32),
    lambda r: b"x%x" % r.randrange(4096),
    lambda r: b"X%X" % r.randrange(4096),
    lambda r: b"0x%x" % r.randrange(4096),
    lambda r: b"+0X%X" % r.randrange(4096),
    lambda r: b"%%%s" % format(r.randrange(1024), "b").encode(),
    lambda r: b"&%o" % r.randrange(4096),
    lambda r: b"4294967295",
    lambda r: b"000",
    lambda r: b"$0",
    lambda r: b"0" * r.randrange(250, 300) + b"7",
    lambda r: b"  \t%d" % r.randrange(256),
    lambda r: b"%d 7" % r.randrange(256),
    lambda r: b"%d\tjunk" % r.randrange(256),
    lambda r: b"\x00%d" % r.randrange(256),
]

BAD_NUMBERS = [
    b"-1", b"12abc", b"1.5", b"$", b"0x", b"4294967296", b"+", b"-0",
    b"%2", b"&8", b"$G", b"++1", b"+-1", b"x", b"0x1g", b"99999999999",
    b"0%1", b"\xff", b"1e3",
]

KEY_STEMS = [b"A", b"b", b"Q", b"Door", b"go", b"?", b"!", b" ", b"LONGKEY12",
             b"x\xe9", b"M1"]
CODES = [b"GO", b"DF", b"LO", b"MR", b"FL", b"", b"X", b"ABC", b" 1", b"\x00\x01"]
LINE_ENDS = [b"\r\n", b"\n", b"\r"]


def _text(r, limit):
    """A text line: usually within `limit`, sometimes longer, any bytes."""
    roll = r.random()
    if roll < 0.25:
        return b""
    length = r.randrange(1, limit + 1) if roll < 0.85 else r.randrange(limit, limit + 40)
    byte_map = PRINTABLE if r.random() < 0.8 else ANY_TEXT_BYTE
    return r.randbytes(length).translate(byte_map)


def _case_variant(r, key):
    """The key with some of its letters in the other case: ASCII ones, which
    the key-list test folds, and Latin-1 ones such as \xc9 and \xe9, which it
    must not."""
    return bytes(b ^ 0x20 if (65 <= b <= 90 or 97 <= b <= 122 or 0xC0 <= b <= 0xDE
                              or 0xE0 <= b <= 0xFE) and r.random() < 0.5
                 else b for b in key)


class _Lines:
    """The lines of the file being made, with hooks to bend number lines."""

    def __init__(self, r, bad_number_chance, shift_chance):
        self.r = r
        self.lines = []
        self.bad_number_chance = bad_number_chance
        self.shift_chance = shift_chance

    def text(self, value):
        self.lines.append(value)

    def number(self, value):
        r = self.r
        if r.random() < self.shift_chance:
            # An empty or blank number line is passed over: the number comes
            # from the next line, and every later field moves down one line.
            self.lines.append(r.choice([b"", b" ", b"\t ", b"\x00"]))
        if r.random() < self.bad_number_chance:
            self.lines.append(r.choice(BAD_NUMBERS))
        elif value is not None:
            self.lines.append(value)
        else:
            self.lines.append(r.choice(VALID_NUMBER_FORMS)(r))


def _command_count(r):
    roll = r.random()
    if roll < 0.05:
        return 0
    if roll < 0.55:
        return r.randrange(1, 11)
    if roll < 0.80:
        return r.randrange(11, 41)
    if roll < 0.93:
        return r.randrange(90, 101)
    return r.randrange(101, 105)


def generate(r):
    """The bytes of one legacy menu file, made from the random source r."""
    bad_number_chance = 0.0 if r.random() < 0.85 else 0.01
    shift_chance = 0.0 if r.random() < 0.6 else 0.03
    out = _Lines(r, bad_number_chance, shift_chance)

    out.text(_text(r, 255))
    out.text(_text(r, 255))
    out.number(None)
    out.text(_text(r, 30))
    out.text(_text(r, 15))
    out.text(_text(r, 20))
    out.text(_text(r, 20))
    out.number(r.choice([b"0", b"0", b"1", b"2", b"255", b"256", b"$10"]))
    for _ in range(4):
        out.number(None)

    count = _command_count(r)
    stems = r.sample(KEY_STEMS, r.randrange(1, 6))
    crowded = r.random() < 0.08
    if crowded:
        count = max(count, r.randrange(20, 32))
    for _ in range(count):
        if crowded and r.random() < 0.9:
            key, code = stems[0], b"GO"
        else:
            key = r.choice(stems + [b""])
            key = _case_variant(r, key) if r.random() < 0.2 else key
            code = r.choice(CODES)
        fallback = b"" if r.random() < 0.6 else _case_variant(r, r.choice(stems))
        out.text(_text(r, 79))
        out.text(key)
        out.text(fallback)
        out.text(_text(r, 30))
        out.text(code)
        out.text(_text(r, 79))
        out.number(None)
        out.number(None)
        for _ in range(4):
            roll = r.random()
            if roll < 0.4:
                out.number(b"0")
            elif roll < 0.9:
                out.number(b"%d" % r.randrange(1, count + 4))
            else:
                out.number(None)
        out.text(b"" if r.random() < 0.4 else _text(r, 79))
        out.text(b"" if r.random() < 0.4 else _text(r, 79))

    if r.random() < 0.1:
        out.text(b"")  # one more empty line after the last entry

    style = r.random()
    if style < 0.6:
        ends = [b"\r\n"]
    elif style < 0.9:
        ends = [r.choice(LINE_ENDS)]
    else:
        ends = LINE_ENDS
    data = bytearray()
    for line in out.lines:
        data += line + r.choice(ends)
    if r.random() < 0.1:
        while data and data[-1] in (10, 13):
            del data[-1]  # no line end after the last line
    if r.random() < 0.08:
        del data[r.randrange(len(data) + 1):]  # a partial last entry
    if r.random() < 0.08:
        data.insert(r.randrange(len(data) + 1), 26)
    elif r.random() < 0.03:
        data.insert(r.randrange(min(len(data), 200) + 1), 26)  # in the header
    elif r.random() < 0.05:
        data += b"\x1a"
    return bytes(data)


def case_source(seed, number):
    """The random source of case `number` of the run with `seed`."""
    return random.Random("legacy menu %d/%d" % (seed, number))
