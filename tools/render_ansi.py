#!/usr/bin/python3
"""Draws the game's screens to PNG pictures, to look at them without a BBS.

  render_ansi.py ansi FILE OUT.png [--free ROWS] [--free-cols COLS]
                                                   an ANSI screen file
  render_ansi.py map FILE.map OUT.png [--zones]    a map inside the game frame

ANSI files may be the built code-page-437 bytes or the UTF-8 sources under
content/art. --free takes rows (e.g. 17,18 or 19-23) that the screen must
leave blank for the texts the game prints there; any character drawn in
them, and any line that runs past column 80, is reported and makes the exit
status 1; --free-cols does the same for columns on every row. Maps are drawn with the colours the game gives each symbol, in
the 54-column frame beside the status panel, with the quest name on the top
edge and the quest's figure at its first ☼; --zones draws the cells hidden
at the start (zone other than 0) in dark grey.
"""
import os
import re
import sys

from PIL import Image, ImageDraw, ImageFont

COLS, ROWS = 80, 25
CELL_W, CELL_H = 10, 19
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
    (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
    (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
# The screen glyphs of code page 437's bytes 0-31 and 127.
LOW = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]  # ANSI colour order to PC colour numbers


def cp437_char(byte):
    if byte < 32:
        return LOW[byte]
    if byte == 127:
        return "⌂"
    return bytes([byte]).decode("cp437")


class Screen:
    def __init__(self):
        self.cells = [[(" ", 7, 0) for _ in range(COLS)] for _ in range(ROWS)]
        self.written = set()
        self.row, self.col = 1, 1
        self.fg, self.bg, self.bold, self.blink = 7, 0, False, False
        self.saved = (1, 1)
        self.overflow = []

    def attr(self):
        return (self.fg + (8 if self.bold else 0), self.bg)

    def put(self, ch, fg=None, bg=None):
        if self.col > COLS:
            self.overflow.append(self.row)
            self.row, self.col = self.row + 1, 1
        if self.row > ROWS:
            self.cells.pop(0)
            self.cells.append([(" ", 7, 0) for _ in range(COLS)])
            self.row = ROWS
        f, b = self.attr() if fg is None else (fg, bg)
        self.cells[self.row - 1][self.col - 1] = (ch, f, b)
        if ch != " " or b != 0:
            self.written.add(self.row)
        self.col += 1

    def at(self, row, col, text, fg, bg=0):
        self.row, self.col = row, col
        for ch in text:
            self.put(ch, fg, bg)

    def sgr(self, params):
        for p in params or [0]:
            if p == 0:
                self.fg, self.bg, self.bold, self.blink = 7, 0, False, False
            elif p == 1:
                self.bold = True
            elif p == 5:
                self.blink = True
            elif p == 22:
                self.bold = False
            elif 30 <= p <= 37:
                self.fg = ANSI_TO_PC[p - 30]
            elif 40 <= p <= 47:
                self.bg = ANSI_TO_PC[p - 40]

    def feed(self, text):
        i = 0
        while i < len(text):
            ch = text[i]
            if ch == "\x1b" and i + 1 < len(text) and text[i + 1] == "[":
                m = re.match(r"\x1b\[([?0-9;]*)([A-Za-z])", text[i:])
                if not m:
                    i += 1
                    continue
                self.csi(m.group(1), m.group(2))
                i += m.end()
                continue
            if ch == "\r":
                self.col = 1
            elif ch == "\n":
                self.row += 1
                if self.row > ROWS:
                    self.cells.pop(0)
                    self.cells.append([(" ", 7, 0) for _ in range(COLS)])
                    self.row = ROWS
            elif ch == "\x1a":
                break  # end of file mark
            else:
                self.put(ch)
            i += 1

    def csi(self, raw, final):
        if raw.startswith("?"):
            return
        nums = [int(x) if x else 0 for x in raw.split(";")] if raw else []
        n = nums[0] if nums and nums[0] else 1
        if final == "m":
            self.sgr(nums)
        elif final in "Hf":
            self.row = nums[0] if nums and nums[0] else 1
            self.col = nums[1] if len(nums) > 1 and nums[1] else 1
        elif final == "A":
            self.row = max(1, self.row - n)
        elif final == "B":
            self.row = min(ROWS, self.row + n)
        elif final == "C":
            self.col = min(COLS + 1, self.col + n)
        elif final == "D":
            self.col = max(1, self.col - n)
        elif final == "J":
            mode = nums[0] if nums else 0
            rows = range(1, ROWS + 1) if mode == 2 else range(self.row, ROWS + 1) if mode == 0 else range(1, self.row + 1)
            for r in rows:
                for c in range(1, COLS + 1):
                    if (mode == 0 and r == self.row and c < self.col) or (mode == 1 and r == self.row and c > self.col):
                        continue
                    self.cells[r - 1][c - 1] = (" ", 7, self.bg)
                if all(ch == " " and bg == 0 for ch, fg, bg in self.cells[r - 1]):
                    self.written.discard(r)
        elif final == "K":
            for c in range(self.col, COLS + 1):
                self.cells[self.row - 1][c - 1] = (" ", 7, self.bg)
        elif final in "LM":  # line insert and delete: the rows below move
            for _ in range(min(n, ROWS - self.row + 1)):
                blank = [(" ", 7, self.bg) for _ in range(COLS)]
                if final == "M":
                    del self.cells[self.row - 1]
                    self.cells.append(blank)
                else:
                    self.cells.insert(self.row - 1, blank)
                    self.cells.pop()
            self.col = 1
        elif final == "s":
            self.saved = (self.row, self.col)
        elif final == "u":
            self.row, self.col = self.saved

    def png(self, path, marks=()):
        font = ImageFont.truetype(FONT, 15)
        img = Image.new("RGB", (COLS * CELL_W, ROWS * CELL_H), (0, 0, 0))
        draw = ImageDraw.Draw(img)
        for r, line in enumerate(self.cells):
            for c, (ch, fg, bg) in enumerate(line):
                x, y = c * CELL_W, r * CELL_H
                draw.rectangle([x, y, x + CELL_W - 1, y + CELL_H - 1], fill=PALETTE[bg & 15])
                if ch in "█▓▒░▄▀▌▐■":
                    block(draw, ch, x, y, PALETTE[fg & 15], PALETTE[bg & 15])
                elif ch != " ":
                    draw.text((x, y + 1), ch, font=font, fill=PALETTE[fg & 15])
        for r in marks:  # a thin mark at the left edge of rows kept free
            draw.rectangle([0, (r - 1) * CELL_H, 1, r * CELL_H - 1], fill=(90, 90, 0))
        img.save(path)


def block(draw, ch, x, y, fg, bg):
    w, h = CELL_W, CELL_H
    if ch == "█":
        draw.rectangle([x, y, x + w - 1, y + h - 1], fill=fg)
    elif ch == "▀":
        draw.rectangle([x, y, x + w - 1, y + h // 2 - 1], fill=fg)
    elif ch == "▄":
        draw.rectangle([x, y + h // 2, x + w - 1, y + h - 1], fill=fg)
    elif ch == "▌":
        draw.rectangle([x, y, x + w // 2 - 1, y + h - 1], fill=fg)
    elif ch == "▐":
        draw.rectangle([x + w // 2, y, x + w - 1, y + h - 1], fill=fg)
    elif ch == "■":
        draw.rectangle([x + 2, y + 6, x + w - 3, y + h - 6], fill=fg)
    else:  # the three shades
        step = {"░": 4, "▒": 2, "▓": 1}[ch]
        for yy in range(h):
            for xx in range(w):
                if ch == "▓":
                    on = (xx + yy) % 4 != 0
                else:
                    on = (xx + yy * (1 if step == 2 else 2)) % step == 0 and (yy % 2 == 0 or step == 2)
                if on:
                    draw.point((x + xx, y + yy), fill=fg)


def read_screen_text(path):
    data = open(path, "rb").read()
    try:
        text = data.decode("utf-8")
        if any(ord(c) > 127 for c in text):
            # A source: the build ends each of its lines with CR LF.
            return re.sub(r"\r?\n", "\r\n", text)
    except UnicodeDecodeError:
        pass
    return "".join(cp437_char(b) if b >= 128 or b < 32 and b not in (10, 13, 27, 26) or b == 127
                   else chr(b) for b in data)


def parse_rows(ranges):
    rows = set()
    for part in ranges.split(","):
        a, _, b = part.partition("-")
        rows.update(range(int(a), int(b or a) + 1))
    return rows


# Map symbols and their colours (foreground, background), read from the
# game's own symbol table so that the pictures can never disagree with it.
SYMBOLS_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "game", "symbols.h")
UNLISTED_COLOUR = (1, 0)


def load_symbol_colours():
    text = open(SYMBOLS_H, encoding="utf-8").read()
    body = text[text.index("kSymbols[] = {"):]
    body = body[:body.index("};")]
    colours = {}
    entry = re.compile(r"\{\s*('(?:\\\\|[^'])'|\d+)\s*,\s*Role::\w+\s*,\s*(\d+)\s*,\s*(\d+)\s*,")
    for m in entry.finditer(body):
        token = m.group(1)
        byte = ord(token[1:-1].replace("\\\\", "\\")) if token.startswith("'") else int(token)
        colours[cp437_char(byte)] = (int(m.group(2)), int(m.group(3)))
    return colours


SYMBOL_COLOURS = None


def symbol_colour(ch):
    global SYMBOL_COLOURS
    if SYMBOL_COLOURS is None:
        SYMBOL_COLOURS = load_symbol_colours()
    return SYMBOL_COLOURS.get(ch, UNLISTED_COLOUR)


FIGURES = {  # (row, column, colours set before, text) from the ☼ corner
    1: [(0, 0, "", "`b bk`╔╔╔`b r`òó`b bk`╗╗╗")],
    2: [(0, 3, "", "`b bk`│"), (1, 3, "", "│"), (2, 3, "", "│"), (3, 0, "", "┌┌┌`b r`Ö`b bk`┐┐┐")],
    3: [(0, 1, "f7", "▐"), (0, 2, "b7f4", "⌂⌂"), (1, 0, "b0f7", "╔═╩═╗"), (2, 0, "", "║≡¥≡║"),
        (3, 0, "", "♦▲↔▲♦"), (4, 0, "", "║║ ║║"), (5, 0, "", "π║ ║π"), (6, 1, "", "♦ ♦"),
        (7, 1, "", "║ ║"), (8, 1, "", "π π")],
    4: [(0, 8, "b0f8", "____"), (1, 1, "f3", "▄ ▄▓▄"), (1, 7, "f8b0", "▄    `w`▄"),
        (1, 8, "f8b7", "▀"), (1, 9, "b0f7", "███"), (2, 0, "b0f3", "▀█▀ ▓"),
        (2, 7, "f8b7", "██RIP█"), (2, 8, "b0f7", "█"), (2, 12, "", "█"),
        (3, 1, "f3b0", "█     `b bk`█`w`█████")],
}
NAMES = {"bk": 0, "bl": 1, "g": 2, "c": 3, "r": 4, "m": 5, "y": 6, "w": 7, "br": 6, "gy": 7}


def mini_language(screen, row, col, text, fg, bg):
    """Prints a text with the game's backtick colour descriptions."""
    screen.row, screen.col = row, col
    for i, part in enumerate(text.split("`")):
        if i % 2:
            bright, first = False, True
            for word in part.split():
                if word == "b":
                    bright = True
                elif word in NAMES:
                    if first:
                        fg, first = NAMES[word] + (8 if bright else 0), False
                    else:
                        bg = NAMES[word]
            continue
        for ch in part:
            screen.put(ch, fg, bg)
    return fg, bg


def render_map(path, out, show_zones=False):
    src = open(path, encoding="utf-8").read().split("\n")
    fields, grids, current = {}, {}, None
    for line in src:
        m = re.match(r"^(number|name|art|map|zones|links):\s*(.*)$", line)
        if m:
            fields[m.group(1)] = m.group(2)
            current = m.group(1) if m.group(1) in ("map", "zones", "links") else None
            grids.setdefault(current, [])
        elif current:
            grids[current].append(line)
    cells = [r for r in grids.get("map", []) if r]
    zones = grids.get("zones", [])
    s = Screen()
    box(s, 1, 1, 54, 16, 11)
    box(s, 55, 1, 78, 16, 11)
    s.at(1, 2, " %s " % fields.get("name", ""), 12)
    figure = None
    for r, line in enumerate(cells):
        for c, ch in enumerate(line):
            fg, bg = symbol_colour(ch)
            if show_zones and r < len(zones) and c < len(zones[r]) and zones[r][c] != "0":
                fg, bg = 8, 0
            s.at(2 + r, 3 + c, ch, fg, bg)
            if ch == "☼" and figure is None:
                figure = (2 + r, 3 + c)
    art = int(fields.get("art") or 0)
    if figure and art in FIGURES:
        fg, bg = 7, 0
        for dr, dc, pre, text in FIGURES[art]:
            for kind, value in re.findall(r"([bf])(\d+)", pre):
                if kind == "b":
                    bg = int(value)
                else:
                    fg = int(value)
            fg, bg = mini_language(s, figure[0] + dr, figure[1] + dc, text, fg, bg)
    s.at(2, 56, "(status panel)", 13)
    s.at(8, 56, "Rescue name:", 7)
    s.png(out)
    width = len(cells[0]) if cells else 0
    print("%s: %d rows x %d columns, screen rows 2-%d, columns 3-%d" %
          (path, len(cells), width, 1 + len(cells), 2 + width))
    return 0 if len(cells) <= 14 and width <= 51 else 1


def box(s, left, top, right, bottom, fg):
    s.at(top, left, "┌" + "─" * (right - left - 1) + "┐", fg)
    for r in range(top + 1, bottom):
        s.at(r, left, "│", fg)
        s.at(r, right, "│", fg)
    s.at(bottom, left, "└" + "─" * (right - left - 1) + "┘", fg)


def main(argv):
    if len(argv) < 4 or argv[1] not in ("ansi", "map"):
        print(__doc__, file=sys.stderr)
        return 2
    if argv[1] == "map":
        return render_map(argv[2], argv[3], "--zones" in argv)
    free = parse_rows(argv[argv.index("--free") + 1]) if "--free" in argv else set()
    s = Screen()
    s.feed(read_screen_text(argv[2]))
    s.png(argv[3], sorted(free))
    status = 0
    if s.overflow:
        print("%s: runs past column 80 on rows %s" % (argv[2], sorted(set(s.overflow))))
        status = 1
    used = sorted(s.written & free)
    if used:
        print("%s: draws on rows kept free: %s" % (argv[2], used))
        status = 1
    free_cols = parse_rows(argv[argv.index("--free-cols") + 1]) if "--free-cols" in argv else set()
    cols_used = sorted({c + 1 for line in s.cells for c, (ch, fg, bg) in enumerate(line)
                        if (c + 1) in free_cols and (ch != " " or bg != 0)})
    if cols_used:
        print("%s: draws in columns kept free: %s" % (argv[2], cols_used))
        status = 1
    print("%s: rows drawn %s" % (argv[2], sorted(s.written)))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
