"""Legacy menu files for the end-to-end cases, with what they convert to."""


def lines(*fields: bytes, end: bytes = b"\r\n") -> bytes:
    return b"".join(field + end for field in fields)


# A main menu of three legacy commands: two share the key F and make one item
# with two item commands; G has a one-character code (no item command) and
# an empty text; F's first command links forward to G's item.
MAIN_MENU = lines(
    b"Welcome to the board", b"Choose below", b"0", b"Main menu", b"unused",
    b"Main prompt", b"MAIN", b"0", b"1", b"3", b"12", b"0",
    # command 1
    b"Files", b"F", b"", b"File areas", b"GO", b"files", b"0", b"0",
    b"2", b"0", b"0", b"0", b"", b"",
    # command 2
    b"", b"", b"G", b"Goodbye", b"G", b"", b"0", b"0",
    b"0", b"0", b"0", b"0", b"", b"",
    # command 3
    b"More files", b"F", b"", b"Upload", b"UP", b"upload", b"5", b"7",
    b"1", b"0", b"0", b"0", b"x", b"y",
)

MAIN_MENU_CONVERTED = lines(
    # header
    b"Menu description", b"Main menu", b"MAIN", b"00100000000000000000",
    b"", b"", b"Welcome to the board", b"Choose below", b"Main prompt",
    b"3", b"12", b"", b"", b"",
    # item 1, key F
    b"Files", b"", b"", b"F", b"File areas", b"10000000000000000000",
    b"0", b"0", b"0", b"", b"", b"", b"2", b"0", b"0", b"0",
    b"0", b"0", b"0", b"0", b"0", b"0", b"2",
    b"GO", b"File areas", b"files", b"0", b"", b"",
    b"UP", b"Upload", b"upload", b"0", b"", b"",
    # item 2, key G: empty text in mode 0 marks the item with 2
    b"", b"", b"", b"G", b"Goodbye", b"10200000000000000000",
    b"0", b"0", b"0", b"", b"", b"", b"0", b"0", b"0", b"0",
    b"0", b"0", b"0", b"0", b"0", b"0", b"0",
)

# A legacy file of header lines only (LF line ends) converts to the header.
HEADER_ONLY_MENU = lines(
    b"", b"", b"0", b"Empty", b"", b"", b"", b"1", b"12", b"0", b"0", b"255",
    end=b"\n")

HEADER_ONLY_CONVERTED = lines(
    b"Menu description", b"Empty", b"", b"01120255000000000000",
    b"", b"", b"", b"", b"", b"0", b"0", b"", b"", b"")


def many_keys_menu(key_count: int) -> bytes:
    """A legacy menu of `key_count` keys with one command each, whose
    converted file spans several 256-byte blocks."""
    commands = b"".join(
        lines(b"Entry %d" % n, b"K%d" % n, b"", b"Short %d" % n, b"GO",
              b"data %d" % n, b"1", b"2", b"%d" % n, b"0", b"0", b"0",
              b"more", b"text")
        for n in range(1, key_count + 1))
    return lines(b"Big", b"menu", b"0", b"Big menu", b"", b"", b"BIG", b"0",
                 b"0", b"0", b"0", b"0") + commands


def converted_line_count(items: int, commands: int) -> int:
    return 14 + 23 * items + 6 * commands
