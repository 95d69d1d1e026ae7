#!/usr/bin/python3
"""Draws the game's screens to PNG pictures, to look at them without a BBS.

  render_ansi.py ansi FILE OUT.png [--free ROWS] [--free-cols COLS]
                                                   an ANSI screen file
  render_ansi.py map FILE.map OUT.png [--zones]    a map inside the game frame

ANSI files may be the built code-page-437 bytes or the UTF-8 sources under
content/art. --free takes rows (e.g. 17,18 or 19-23) that the screen must
leave blank for the texts the game prints there; any character drawn in
them, and any line that runs past column 80, is reported and makes the exit
status 1; --free-cols does the same for columns on every row. Maps are drawn
as the game draws them: its frame, symbols, colours and the quest's figure;
--zones draws the cells hidden at the start (zone other than 0) in dark grey.

The bytes come from the door layer itself: build/wraydump (or $WRAY_DUMP)
plays the file or map to an ANSI caller as the door does, reports the rows
and columns it draws, read by the door's own parser and screen model (also
the line inserts and deletes of a captured chat session), and writes the
door's redraw of the resulting screen, which Debian's ansilove draws.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DUMP = os.environ.get("WRAY_DUMP") or os.path.join(HERE, "..", "build", "wraydump")
ANSILOVE = "/usr/bin/ansilove"
MAX_MAP_ROWS, MAX_MAP_COLS = 14, 51


def parse_rows(ranges):
    rows = set()
    for part in ranges.split(","):
        a, _, b = part.partition("-")
        rows.update(range(int(a), int(b or a) + 1))
    return rows


def option(argv, name):
    return argv[argv.index(name) + 1] if name in argv else None


def spawn(argv, stdout_path=None):
    """Runs a program (os alone: importing subprocess costs more than the
    drawing); its exit status."""
    actions = []
    if stdout_path:
        actions.append((os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600))
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])


def read_report(path):
    report = {}
    with open(path) as f:
        for line in f:
            key, *values = line.split()
            report[key] = [int(v) for v in values]
    return report


def render(kind, path, out, extra):
    """The door's bytes for the screen drawn into out; the layout wraydump
    reported, or None when a step failed."""
    stream, layout = out + ".ans", out + ".layout"
    try:
        if spawn([DUMP, kind, path, stream, "--redraw"] + extra, layout) != 0:
            return None
        if spawn([ANSILOVE, "-q", "-o", out, stream]) != 0:
            print("render_ansi.py: ansilove could not draw %s" % path, file=sys.stderr)
            return None
        return read_report(layout)
    finally:
        for f in (stream, layout):
            if os.path.exists(f):
                os.remove(f)


def render_ansi(argv):
    path, out = argv[2], argv[3]
    report = render("ansi", path, out, [])
    if report is None:
        return 2
    status = 0
    if report["overflow-rows"]:
        print("%s: runs past column 80 on rows %s" % (path, report["overflow-rows"]))
        status = 1
    free = parse_rows(option(argv, "--free")) if "--free" in argv else set()
    used = sorted(set(report["drawn-rows"]) & free)
    if used:
        print("%s: draws on rows kept free: %s" % (path, used))
        status = 1
    free_cols = parse_rows(option(argv, "--free-cols")) if "--free-cols" in argv else set()
    cols_used = sorted(set(report["drawn-cols"]) & free_cols)
    if cols_used:
        print("%s: draws in columns kept free: %s" % (path, cols_used))
        status = 1
    print("%s: rows drawn %s" % (path, report["drawn-rows"]))
    return status


def render_map(argv):
    path, out = argv[2], argv[3]
    report = render("map", path, out, ["--zones"] if "--zones" in argv else [])
    if report is None:
        return 2
    rows, cols = report["map"]
    print("%s: %d rows x %d columns, screen rows 2-%d, columns 3-%d" % (path, rows, cols, 1 + rows, 2 + cols))
    return 0 if rows <= MAX_MAP_ROWS and cols <= MAX_MAP_COLS else 1


def main(argv):
    if len(argv) < 4 or argv[1] not in ("ansi", "map"):
        print(__doc__, file=sys.stderr)
        return 2
    if not os.access(DUMP, os.X_OK):
        print("render_ansi.py: %s is missing: build it first (make test-fast, or set WRAY_DUMP)" % DUMP,
              file=sys.stderr)
        return 2
    if not os.access(ANSILOVE, os.X_OK):
        print("render_ansi.py: ansilove is missing: sh scripts/deps.sh test installs it", file=sys.stderr)
        return 2
    return render_map(argv) if argv[1] == "map" else render_ansi(argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
