#!/usr/bin/env python3
"""Writes the character chart panel (2003) of the help library.

    python3 make-ascii-chart.py              print the panel
    python3 make-ascii-chart.py DEVODID.HLP  replace the panel in the help library

Codes 0-127 are ASCII; 128-255 are shown as code page 437, the PC character set that the
calculator's chart has always used.
"""
import sys
import unicodedata

PANEL_ID = 2003
PANEL_TITLE = "ASCII Chart"

CONTROL_NAMES = [
    ("NUL", "null"), ("SOH", "start of heading"), ("STX", "start of text"),
    ("ETX", "end of text"), ("EOT", "end of transmission"), ("ENQ", "enquiry"),
    ("ACK", "acknowledge"), ("BEL", "bell"), ("BS", "backspace"), ("HT", "horizontal tab"),
    ("LF", "line feed"), ("VT", "vertical tab"), ("FF", "form feed"), ("CR", "carriage return"),
    ("SO", "shift out"), ("SI", "shift in"), ("DLE", "data link escape"),
    ("DC1", "device control 1 (XON)"), ("DC2", "device control 2"),
    ("DC3", "device control 3 (XOFF)"), ("DC4", "device control 4"),
    ("NAK", "negative acknowledge"), ("SYN", "synchronous idle"),
    ("ETB", "end of transmission block"), ("CAN", "cancel"), ("EM", "end of medium"),
    ("SUB", "substitute"), ("ESC", "escape"), ("FS", "file separator"),
    ("GS", "group separator"), ("RS", "record separator"), ("US", "unit separator"),
]

# What a PC screen shows for the control codes in code page 437.
CONTROL_GLYPHS = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")
DEL_GLYPH = "⌂"


def row(code):
    if code < 32:
        abbr, name = CONTROL_NAMES[code]
        glyph = CONTROL_GLYPHS[code]
        # The symbol a PC screen shows for the code, beside its abbreviation.
        return code, abbr if glyph == " " else f"{abbr:<3} {glyph}", name
    if code == 127:
        return code, f"DEL {DEL_GLYPH}", "delete"
    if code == 32:
        return code, "SP", "space"
    ch = bytes([code]).decode("cp437")
    if ch == "\u00a0":
        return code, "NBSP", "no-break space"
    return code, ch, unicodedata.name(ch).lower()


def panel():
    lines = [
        f"@panel {PANEL_ID} {PANEL_TITLE}",
        "# ASCII Chart",
        "",
        "Every character code from 0 to 255 with its character, in decimal and hexadecimal. "
        "Codes 0 to 127 are ASCII. Codes 128 to 255 are shown as in code page 437, the "
        "character set of the IBM PC, which this chart has always shown.",
        "",
        "The hexadecimal column is handy together with the calculator's **HEX** mode: type the "
        "code in hexadecimal and press **DEC** to see it in decimal, or the other way round.",
        "",
        "Codes 0 to 31 and 127 are control codes: they have a name rather than a printed "
        "character. On a PC screen they are shown as small symbols, given beside their "
        "abbreviation.",
        "",
        # Monospaced text in columns, not a table: it reads the same and is laid out at once.
        "```",
        "Dec  Hex  Char   Name",
    ]
    for code in range(256):
        c, ch, name = row(code)
        lines.append(f"{c:3d}   {c:02X}  {ch:<5}  {name}")
    lines.append("```")
    return "\n".join(lines) + "\n"


def replace_panel(path):
    with open(path, encoding="utf-8") as f:
        old = f.read().splitlines(keepends=True)
    out, skipping, found = [], False, False
    for line in old:
        if line.startswith("@panel "):
            words = line.split()
            if len(words) > 1 and words[1] == str(PANEL_ID):
                out.append(panel() + "\n")
                skipping, found = True, True
                continue
            skipping = False
        if not skipping:
            out.append(line)
    if not found:
        if out and not out[-1].endswith("\n"):
            out.append("\n")
        out.append(panel())
    text = "".join(out).rstrip("\n") + "\n"
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        replace_panel(sys.argv[1])
    else:
        sys.stdout.write(panel())
