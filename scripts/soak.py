#!/usr/bin/env python3
"""A soak of many real nodes at once.

Runs the built game as a BBS runs it, on every node of a fresh copy of the
game directory: each node is the real program (a plain door on a terminal,
or LORD's in-game module), its standard input and output a pseudo-terminal
that is the node's controlling terminal, as a BBS line is. Callers come one
after another on each node, with random keys at a caller's pace; each visit
ends as the caller plays it out, as a hang-up (the terminal closes: SIGHUP)
or as kill -9 at a random moment. Callers share a small pool of names, so
the same caller is often on two nodes at once.

At the end it checks every table with `wraydbf check` and reads every
record of it with Perl's XBase module (an independent reader), looks for
doubled players (two live records of one name) and lost ones (a caller who
reached the game without a record at the end), and checks that LORD's
player.dat kept its size and its players' names. It prints its figures and
exits non-zero when a node crashed or hung, or a check failed.

Usage: soak.py --game DIR --wraydbf PATH [--seconds N] [--nodes N] [--seed N]
"""

import argparse
import collections
import fcntl
import os
import pty
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

HANG_UP_PATIENCE = 15.0      # seconds a node may take to end after its hang-up
LORD_SHARE = 0.3             # visits that come through LORD
PLAY_OUT_LIMIT = 45.0        # a visit played out is hung up after this long
KEY_GAP_MEAN = 0.18          # seconds between a caller's keys, on average
RECORD_SIZE = 236            # one LORD player record
LORD_PLAYERS = 12

# Keys a caller presses, with their weights. Never T or t: the game's T
# deletes the caller's character, which would read as a lost player.
KEYS = ([("\r", 30), ("M", 8), ("y", 6), ("n", 2), ("m", 3), ("f", 1), ("F", 1),
         ("V", 2), ("!", 2), ("/q\r", 1), ("Q", 1), ("q", 1), ("?", 1), (" ", 3),
         ("\x1b[A", 4), ("\x1b[B", 4), ("\x1b[C", 4), ("\x1b[D", 4), ("H", 1),
         ("S", 1), ("P", 1), ("Y", 2), ("N", 1)] +
        [(d, 3) for d in "12346789"] +
        [(c, 1) for c in "abcdeghijklopruvwxz"])
KEY_TEXTS = [k for k, _ in KEYS]
KEY_WEIGHTS = [w for _, w in KEYS]


def caller_names(count):
    return ["Soak Caller %02d" % i for i in range(1, count + 1)]


def lord_record(name, seed):
    rng = random.Random(seed)
    record = bytearray(rng.getrandbits(8) for _ in range(RECORD_SIZE))
    raw = name.encode("ascii")[:20]
    record[0] = len(raw)
    record[1:1 + len(raw)] = raw
    record[170] = 0  # not online
    return bytes(record)


def lord_names(data):
    return [data[i + 1:i + 1 + min(data[i], 20)] for i in range(0, len(data), RECORD_SIZE)]


class Soak:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.work = tempfile.mkdtemp(prefix="wraysoak.")
        self.game = self.work + "/game/"
        self.lord = self.work + "/lord/"
        self.names = caller_names(max(6, args.nodes // 2))
        self.count = collections.Counter()
        self.exit_codes = collections.Counter()
        self.problems = []
        self.nodes = {}

    # --- the game directory -------------------------------------------------

    def lay_out(self):
        shutil.copytree(self.args.game, self.game, symlinks=False)
        os.makedirs(self.lord)
        for n in range(1, self.args.nodes + 1):
            os.makedirs(self.game + "node%d" % n)
        lines = ["Line 2: LORD's directory", self.lord, "Line 4: chat", self.game + "ZUZODUZE/",
                 "Line 6: bulletins", self.game + "BULLETIN/"] + ["Reserved"] * 8 + [""]
        lines += [self.game + "node%d/DOOR32.SYS" % n for n in range(1, self.args.nodes + 1)]
        with open(self.game + "SETUP.FIL", "w", newline="") as f:
            f.write("".join(l + "\r\n" for l in lines))
        # Half the callers are privileged: they may play again the same day,
        # so visits go on past the once-a-day rule.
        with open(self.game + "CONFIG.CFG", "w", newline="") as f:
            for name in self.names[::2]:
                f.write("PrivilegedName %s\r\n" % name)
        self.lord_dat = b"".join(lord_record("Lord Soaker %02d" % i, i) for i in range(LORD_PLAYERS))
        with open(self.lord + "player.dat", "wb") as f:
            f.write(self.lord_dat)

    # --- one visit ----------------------------------------------------------

    def start_visit(self, n, now):
        lord = self.rng.random() < LORD_SHARE
        if lord:
            record = self.rng.randrange(LORD_PLAYERS)
            name = "Lord Soaker %02d" % record
            with open(self.lord + "INFO.%d" % n, "w", newline="") as f:
                f.write("\r\n".join([str(record), "3", "RIP NO", "FAIRY NO", "30", name, "Soak", "Er",
                                     "1", "38400", "38400", "FOSSIL", "REGISTERED", "CLEAN MODE OFF"]) + "\r\n")
        else:
            name = self.rng.choice(self.names)
        with open(self.game + "node%d/DOOR32.SYS" % n, "w", newline="") as f:
            f.write("\r\n".join(["1", "0", "38400", "Soak BBS", "1", name, name, "100", "60", "1",
                                 str(n)]) + "\r\n")
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        err = open(self.work + "/node%d.err" % n, "ab")

        def own_terminal():  # the line is the node's controlling terminal
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        proc = subprocess.Popen([self.game + "wray", "LORD" if lord else "door", str(n)],
                                stdin=slave, stdout=slave, stderr=err, cwd="/",
                                preexec_fn=own_terminal, close_fds=True)
        os.close(slave)
        err.close()
        fl = fcntl.fcntl(master, fcntl.F_GETFL)
        fcntl.fcntl(master, fcntl.F_SETFL, fl | os.O_NONBLOCK)
        ending = self.rng.choices(["play", "hangup", "kill"], [0.45, 0.35, 0.2])[0]
        end_at = now + (PLAY_OUT_LIMIT if ending == "play" else self.rng.uniform(1.0, 25.0))
        self.nodes[n] = {"proc": proc, "master": master, "ending": ending, "end_at": end_at,
                         "next_key": now + self.rng.expovariate(1 / KEY_GAP_MEAN), "hung_up_at": None,
                         "killed": False}
        self.count["visits"] += 1

    def hang_up(self, node, now):
        if node["master"] is not None:
            os.close(node["master"])
            node["master"] = None
        node["hung_up_at"] = now

    def step(self, n, node, now):
        proc = node["proc"]
        if proc.poll() is not None:
            self.finish(n, node)
            return
        if node["hung_up_at"] is not None:
            if now - node["hung_up_at"] > HANG_UP_PATIENCE and not node["killed"]:
                self.problems.append("node %d did not end within %.0f s of its hang-up" % (n, HANG_UP_PATIENCE))
                self.count["hangs"] += 1
                node["killed"] = True
                proc.kill()
            return
        if now >= node["end_at"]:
            if node["ending"] == "kill":
                node["killed"] = True
                proc.kill()
                self.count["kill -9s"] += 1
                self.hang_up(node, now)
            else:
                self.count["hang-ups"] += 1
                self.hang_up(node, now)
            return
        if now >= node["next_key"]:
            key = self.rng.choices(KEY_TEXTS, KEY_WEIGHTS)[0]
            try:
                os.write(node["master"], key.encode("ascii"))
                self.count["keys"] += 1
            except (BlockingIOError, OSError):
                pass  # the node reads no keys just now
            node["next_key"] = now + self.rng.expovariate(1 / KEY_GAP_MEAN)

    def finish(self, n, node):
        if node["master"] is not None:
            os.close(node["master"])
        code = node["proc"].returncode
        if code < 0 and not (node["killed"] and code == -signal.SIGKILL):
            self.problems.append("node %d died of signal %d" % (n, -code))
            self.count["crashes"] += 1
        elif code >= 0:
            self.exit_codes[code] += 1
            if node["hung_up_at"] is None:
                self.count["played out"] += 1
        del self.nodes[n]

    def drain(self, timeout):
        masters = {node["master"]: node for node in self.nodes.values() if node["master"] is not None}
        if not masters:
            time.sleep(timeout)
            return
        ready, _, _ = select.select(list(masters), [], [], timeout)
        for fd in ready:
            try:
                data = os.read(fd, 65536)
                self.count["bytes out"] += len(data)
            except (BlockingIOError, OSError):
                data = None
            if not data:  # the node closed its terminal
                pass

    def run(self):
        start = time.monotonic()
        stop = start + self.args.seconds
        while True:
            now = time.monotonic()
            if now < stop:
                for n in range(1, self.args.nodes + 1):
                    if n not in self.nodes:
                        self.start_visit(n, now)
            elif not self.nodes:
                break
            else:
                for node in self.nodes.values():
                    if node["hung_up_at"] is None:
                        self.count["hang-ups"] += 1
                        self.hang_up(node, now)
            for n, node in list(self.nodes.items()):
                self.step(n, node, now)
            self.drain(0.02)

    # --- the checks ---------------------------------------------------------

    def tables(self):
        found = []
        for folder in (self.game, self.game + "ZUZODUZE/"):
            for name in sorted(os.listdir(folder)):
                if name.lower().endswith(".dbf"):
                    found.append(folder + name)
        return found

    def check_tables(self):
        tables = self.tables()
        checked = read = 0
        for table in tables:
            got = subprocess.run([self.args.wraydbf, "check", table], capture_output=True, text=True)
            if got.returncode == 0:
                checked += 1
            else:
                self.problems.append("wraydbf check: " + (got.stdout + got.stderr).strip())
            perl = subprocess.run(["perl", "-MXBase", "-e", PERL_READ, table], capture_output=True, text=True)
            if perl.returncode == 0 and perl.stdout.startswith("records "):
                read += 1
            else:
                self.problems.append("Perl XBase could not read %s: %s" % (table, perl.stderr.strip()))
        return len(tables), checked, read

    def players(self):
        perl = subprocess.run(["perl", "-MXBase", "-e", PERL_NAMES, self.game + "players.dbf"],
                              capture_output=True, text=True, errors="replace")
        names = [line[1:] for line in perl.stdout.splitlines() if line.startswith(" ")]
        return [n.rstrip()[:35].lower() for n in names]

    def played(self):
        callers = set()
        for name in os.listdir(self.game):
            if not re.fullmatch(r"GAME\d+\.LOG", name):
                continue
            caller = None
            with open(self.game + name, errors="replace") as f:
                for line in f:
                    if "Caller: " in line:
                        caller = line.split("Caller: ", 1)[1].rstrip("\r\n")
                    elif "Play the Game!" in line and caller:
                        callers.add(caller[:35].lower())
        return callers

    def report(self, elapsed):
        count = self.count
        print("soak: %d nodes for %d s (work folder %s)" % (self.args.nodes, elapsed, self.work))
        print("visits %d, keys %d, bytes to callers %d" % (count["visits"], count["keys"], count["bytes out"]))
        print("endings: played out %d, hang-ups %d, kill -9s %d, hangs %d, crashes %d" %
              (count["played out"], count["hang-ups"], count["kill -9s"], count["hangs"], count["crashes"]))
        print("exit codes: " + ", ".join("%d: %d" % kv for kv in sorted(self.exit_codes.items())))
        tables, checked, read = self.check_tables()
        print("tables: %d; consistent by wraydbf check: %d; read whole by Perl XBase: %d" % (tables, checked, read))
        names = self.players()
        doubled = sorted(n for n, c in collections.Counter(names).items() if c > 1)
        lost = sorted(self.played() - set(names))
        print("players: %d records, doubled %d, lost %d" % (len(names), len(doubled), len(lost)))
        for n in doubled:
            self.problems.append("doubled player: " + n)
        for n in lost:
            self.problems.append("lost player: " + n)
        with open(self.lord + "player.dat", "rb") as f:
            after = f.read()
        lord_ok = len(after) == len(self.lord_dat) and lord_names(after) == lord_names(self.lord_dat)
        print("LORD player.dat: %s" % ("same size, every name intact" if lord_ok else "CHANGED"))
        if not lord_ok:
            self.problems.append("LORD's player.dat changed size or names")
        sanitizer = 0
        for name in os.listdir(self.work):
            if name.endswith(".err"):
                with open(self.work + "/" + name, errors="replace") as f:
                    text = f.read()
                if "ERROR: AddressSanitizer" in text or "runtime error:" in text:
                    sanitizer += 1
                    self.problems.append("sanitizer report in " + name)
        print("sanitizer reports: %d" % sanitizer)
        for p in self.problems:
            print("PROBLEM: " + p)
        print("soak: " + ("passed" if not self.problems else "FAILED"))
        return not self.problems


# Every record of a table, read by XBase: the count, or an error.
PERL_READ = r'''
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
my $n = 0;
for my $i (0 .. $t->last_record) {
  my @r = $t->get_record($i);
  die "record $i: " . $t->errstr unless @r;
  ++$n;
}
print "records $n\n";
'''

# The live records' P_NAME, one a line after a blank.
PERL_NAMES = r'''
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
for my $i (0 .. $t->last_record) {
  my ($deleted, $name) = $t->get_record($i, "P_NAME");
  print " $name\n" unless $deleted;
}
'''


def main():
    parser = argparse.ArgumentParser(description="many real nodes with random keys, hang-ups and kill -9s")
    parser.add_argument("--game", required=True, help="the built game directory (build/game)")
    parser.add_argument("--wraydbf", required=True, help="the table tool")
    parser.add_argument("--seconds", type=float, default=float(os.environ.get("SOAK_SECONDS", 60)))
    parser.add_argument("--nodes", type=int, default=int(os.environ.get("SOAK_NODES", 8)))
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    soak = Soak(args)
    print("soak: seed %d" % args.seed)
    started = time.monotonic()
    ok = False
    try:
        soak.lay_out()
        soak.run()
        ok = soak.report(time.monotonic() - started)
    finally:
        for node in soak.nodes.values():
            node["proc"].kill()
        if ok and not args.keep:
            shutil.rmtree(soak.work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
