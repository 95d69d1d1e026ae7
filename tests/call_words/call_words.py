#!/usr/bin/env python3
"""Every word a caller names is a word of its table.

A word table (frame/dispatch.h) is a function
`CallValue NAME(std::string_view word, CallValue value)` whose constexpr table
lists its words as {"word", action}. A call NAME("word", ...) with a word the
table does not hold compiles and then does nothing (or is reported only when
it runs): this check refuses it, for every call in the given folders.

Usage: call_words.py ROOT [FOLDER...]   (folders default to src tools bench fuzz)
Exit 0 when every word is known, 1 with one line per unknown word.
"""
import os
import re
import sys

DEFINITION = re.compile(r"^CallValue (\w+)\(std::string_view word, CallValue value\) \{$", re.M)
TABLE_WORD = re.compile(r'\{"([^"]*)",')
SOURCE = (".cpp", ".h")


def sources(root, folders):
    for folder in folders:
        for top, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith(SOURCE):
                    path = os.path.join(top, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        yield os.path.relpath(path, root), f.read()


def tables(root):
    found = {}
    for path, text in sources(root, ["src"]):
        for match in DEFINITION.finditer(text):
            body_end = text.find("\n}\n", match.end())
            body = text[match.end():body_end if body_end >= 0 else len(text)]
            found[match.group(1)] = (path, set(TABLE_WORD.findall(body)))
    return found


def main(argv):
    root = argv[1]
    folders = argv[2:] or ["src", "tools", "bench", "fuzz"]
    known = tables(root)
    if not known:
        print("no word table found under %s/src" % root)
        return 1
    call = re.compile(r'\b(%s)\("([^"]*)"' % "|".join(sorted(known)))
    refused = 0
    checked = 0
    for path, text in sources(root, folders):
        for number, line in enumerate(text.splitlines(), 1):
            for name, word in call.findall(line):
                checked += 1
                if word not in known[name][1]:
                    print('%s:%d: "%s" is no word of %s (%s)' % (path, number, word, name,
                                                                  known[name][0]))
                    refused += 1
    print("%d word tables, %d calls checked, %d refused" % (len(known), checked, refused))
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
