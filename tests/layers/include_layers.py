#!/usr/bin/env python3
"""The layers of src/, drawn from the #include lines.

Each folder of src/ sits on one floor (LAYERS, lowest first). A source file
may include files of its own folder and of any folder on a lower floor;
an include of a folder on its own floor or a higher one runs back up the
layers and fails the check, and so does a folder no floor lists (a new
folder gets its floor here and a row in the README's layout table).

    include_layers.py SRC_DIR     check the tree; print the floors and the
                                  includes between them
    include_layers.py --self-test check the checker on small trees
"""
import os
import re
import sys
import tempfile

# Lowest first. Folders on one floor do not include each other.
LAYERS = [
    ["platform"],                         # files directly in platform/: the invariant checks
    ["platform/os"],                      # the one seam to the system, the clock
    ["platform/door", "platform/table"],  # the door layer; the DBF/FPT/CDX tables
    ["frame"],                            # screen, prompts, ticks, paths, printing of texts, dispatch
    ["data"],                             # the game's tables: players, texts, news, maintenance
    ["host"],                             # the link to LORD and its files
    ["chat"],                             # the shared chat and messages
    ["game"],                             # the dungeon, the quests, the play loop
    ["install"],                          # the sysop's setup, upgrade and uninstall
    ["app"],                              # main, start-up, the command line, the visit, the resets
]
# Files directly in src/ that every floor may include (the build's version text).
SHARED_TOP_FILES = {"program_info.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def floor_of(folder):
    for i, floor in enumerate(LAYERS):
        if folder in floor:
            return i
    return None


def folder_of(relpath):
    """The floor folder a path under src/ belongs to ('' for src/ itself)."""
    parts = relpath.split("/")
    if len(parts) == 1:
        return ""
    if parts[0] == "platform" and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def check(src):
    """Returns (problems, edges): edges maps (from, to) to a count."""
    problems, edges = [], {}
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src)
            here = folder_of(rel)
            if here == "":
                continue  # the shared top files include only the system
            if floor_of(here) is None:
                problems.append(f"{rel}: folder {here}/ is on no floor of the layers")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if "/" not in target:
                        if target in SHARED_TOP_FILES or os.path.exists(os.path.join(root, target)):
                            continue  # beside the file, or shared by all
                        problems.append(f"{rel}:{number}: includes \"{target}\", which is in no folder")
                        continue
                    there = folder_of(target)
                    if there == here:
                        continue
                    edges[(here, there)] = edges.get((here, there), 0) + 1
                    up = floor_of(there)
                    if up is None:
                        problems.append(f"{rel}:{number}: includes \"{target}\" from {there}/, which is on no floor")
                    elif up >= floor_of(here):
                        problems.append(f"{rel}:{number}: includes \"{target}\": {here}/ (floor {floor_of(here)}) "
                                        f"may include only lower floors, {there}/ is on floor {up}")
    return problems, edges


def draw(edges):
    lines = []
    for i in reversed(range(len(LAYERS))):
        for folder in LAYERS[i]:
            below = sorted((to, n) for (frm, to), n in edges.items() if frm == folder)
            reach = ", ".join(f"{to} ({n})" for to, n in below) or "nothing"
            lines.append(f"  {i}  {folder:15} includes {reach}")
    return "\n".join(lines)


def self_test():
    cases = [
        # (files, expected problem count)
        ({"frame/a.h": "", "data/b.cpp": '#include "frame/a.h"\n'}, 0),
        ({"frame/a.h": '#include "data/b.h"\n', "data/b.h": ""}, 1),                # up one floor
        ({"chat/a.h": '#include "game/b.h"\n', "game/b.h": ""}, 1),                 # game is above chat
        ({"platform/door/a.h": '#include "platform/table/t.h"\n', "platform/table/t.h": ""}, 1),  # same floor
        ({"platform/table/t.cpp": '#include "platform/os/o.h"\n#include "t.h"\n', "platform/table/t.h": "",
          "platform/os/o.h": ""}, 0),
        ({"app/main.cpp": '#include "program_info.h"\n#include "game/g.h"\n', "game/g.h": ""}, 0),
        ({"platform/door/s.h": '#include "platform/invariant.h"\n', "platform/invariant.h": ""}, 0),
        ({"platform/invariant.h": '#include "platform/os/o.h"\n', "platform/os/o.h": ""}, 1),
        ({"lobby/a.cpp": '#include "frame/x.h"\n', "frame/x.h": ""}, 1),            # a folder with no floor
        ({"data/a.cpp": '#include "lobby/x.h"\n'}, 1),                              # into a folder with no floor
        ({"frame/a.cpp": '  #  include "app/visit.h"\n'}, 1),                      # spaced directive
        ({"frame/a.cpp": '#include <data/x.h>\n// #include "app/x.h"\n'}, 0),       # system and commented lines
    ]
    failed = 0
    for files, expected in cases:
        with tempfile.TemporaryDirectory() as tmp:
            for rel, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(tmp, rel)), exist_ok=True)
                with open(os.path.join(tmp, rel), "w") as f:
                    f.write(text)
            problems, _ = check(tmp)
            if len(problems) != expected:
                failed += 1
                print(f"FAILED: {sorted(files)}: {len(problems)} problems, expected {expected}: {problems}")
    print("self-test:", "failed" if failed else "passed", f"({len(cases)} trees)")
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    problems, edges = check(argv[1])
    print("The layers of src/, top floor first, with the includes of each:")
    print(draw(edges))
    for p in problems:
        print("UP THE LAYERS:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
