#!/usr/bin/env python3
"""Checks the script callers seen at run time against the static list.

The test builds count, at every entry into the script interpreter, the stack
that made it (engine/script/script_callers.h), and write the counts to the
folder ORVEX_SCRIPT_CALLERS names. This script symbolises those stacks with
addr2line and checks that every function of the project on them (engine/,
game/, platform/, app/; the interpreter's own lua40/ frames and the tests'
are passed over) is on the list that callgraph.py made. It prints the
callers seen, the entries counted, and each function missing from the list
with a stack that shows it; the exit status is 1 when one is missing.

    check_callers.py [--list tools/callgraph/script_paths.txt] FOLDER...
"""

import argparse
import bisect
import os
import re
import subprocess
import sys
from collections import Counter, defaultdict

CHECKED = ("engine/", "game/", "platform/", "app/")
HOOK = "engine/script/script_callers.cpp"
LINE = re.compile(r"^(?P<name>\S.*?)  (?P<file>[\w./-]+):(?P<start>\d+)-(?P<end>\d+)$")


def load_list(path):
    """The listed functions, by file: sorted (start, end, name)."""
    ranges = defaultdict(list)
    section = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("## "):
                section = line
                continue
            if not section or not section.startswith(("## Entries", "## Functions", "## Destructors")):
                continue
            m = LINE.match(line)
            if m:
                ranges[m["file"]].append((int(m["start"]), int(m["end"]), m["name"]))
    for spans in ranges.values():
        spans.sort()
    return ranges


def listed(ranges, file, line):
    spans = ranges.get(file)
    if not spans:
        return None
    # The innermost listed function that holds the line.
    best = None
    i = bisect.bisect_right(spans, (line, float("inf"), ""))
    for start, end, name in spans[:i]:
        if start <= line <= end and (best is None or start >= best[0]):
            best = (start, end, name)
    return best[2] if best else None


def short_name(name):
    depth = 0
    for i, ch in enumerate(name):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif ch == "(" and depth == 0 and i > 0 and not name.startswith("(anonymous", i):
            return name[:i].replace("(anonymous namespace)::", "").replace("(anonymous)::", "")
    return name


def listed_by_name(ranges, file, function):
    wanted = short_name(function)
    for start, end, name in ranges.get(file, ()):
        if short_name(name) == wanted:
            return name
    return None


def read_counts(path):
    modules = {}
    stacks = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "exe":
                continue
            if parts[0] == "module":
                modules[parts[1]] = (int(parts[2], 16), " ".join(parts[3:]))
                continue
            count = int(parts[0])
            frames = []
            for item in parts[1:]:
                number, offset = item.split("+")
                frames.append((number, int(offset, 16)))
            stacks.append((count, frames))
    return modules, stacks


def elf_is_executable(path):
    """ET_EXEC (linked at a fixed address) rather than ET_DYN."""
    try:
        with open(path, "rb") as f:
            header = f.read(18)
        return len(header) == 18 and header[:4] == b"\x7fELF" and int.from_bytes(header[16:18], "little") == 2
    except OSError:
        return False


def symbolise(path, addresses):
    """addr2line of return addresses: for each, its frames, innermost first,
    as (function, file, line)."""
    out = {}
    if not addresses:
        return out
    ordered = sorted(addresses)
    text = "\n".join("%x" % a for a in ordered) + "\n"
    proc = subprocess.run(["addr2line", "-e", path, "-f", "-i", "-C", "-a"], input=text, capture_output=True,
                          text=True, check=False)
    current = None
    pending = None
    for line in proc.stdout.splitlines():
        if line.startswith("0x") and pending is None:
            current = int(line, 16)
            out[current] = []
            continue
        if pending is None:
            pending = line
            continue
        file, _, number = line.rpartition(":")
        number = number.split(" ")[0]
        out[current].append((pending, file, int(number) if number.isdigit() else 0))
        pending = None
    return out


def project_path(file, repo):
    if not file or file.startswith("??"):
        return None
    path = os.path.normpath(file)
    if path.startswith(repo + os.sep):
        return os.path.relpath(path, repo)
    m = re.search(r"(?:^|/)((?:engine|game|platform|app|lua40|tests|fuzz)/.*)$", path)
    if m and os.path.exists(os.path.join(repo, m.group(1))):
        return m.group(1)
    return None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--list", default=os.path.join(here, "script_paths.txt"))
    ap.add_argument("--repo", default=os.path.normpath(os.path.join(here, "..", "..")))
    ap.add_argument("--top", type=int, default=40, help="callers to print, most entries first")
    ap.add_argument("folders", nargs="+")
    args = ap.parse_args()
    repo = os.path.realpath(args.repo)
    ranges = load_list(args.list)

    files = []
    for folder in args.folders:
        for name in sorted(os.listdir(folder)):
            if name.endswith(".callers"):
                files.append(os.path.join(folder, name))
    if not files:
        print("no .callers files in %s" % ", ".join(args.folders))
        return 1

    runs = []
    wanted = defaultdict(set)  # module path -> addresses for addr2line
    for path in files:
        modules, stacks = read_counts(path)
        resolved = []
        for count, frames in stacks:
            addrs = []
            for number, offset in frames:
                base, module = modules[number]
                if module.startswith(("/usr/", "/lib")):
                    addrs.append(None)
                    continue
                # A return address: the call is the instruction before it.
                address = (base + offset if elf_is_executable(module) else offset) - 1
                wanted[module].add(address)
                addrs.append((module, address))
            resolved.append((count, addrs))
        runs.append((path, resolved))

    symbols = {}
    for module, addresses in wanted.items():
        for address, frames in symbolise(module, addresses).items():
            symbols[(module, address)] = frames

    entries = 0
    callers = Counter()  # the first function outside the script module
    seen = {}  # listed name or missing (function, file) -> entries
    missing = {}  # (function, file) -> (example stack, entries)
    for path, resolved in runs:
        for count, addrs in resolved:
            entries += count
            stack = []
            for a in addrs:
                if a is None:
                    continue
                for function, file, line in symbols.get(a, []):
                    rel = project_path(file, repo)
                    # The hook's own frame (and the sanitizer's wrapper of
                    # backtrace, outside the project) are not callers.
                    if rel is not None and rel != HOOK:
                        stack.append((function, rel, line))
            first = True
            for function, rel, line in stack:
                if not rel.startswith(CHECKED):
                    continue
                name = listed(ranges, rel, line)
                if name is None and line == 0:
                    # A line the compiler did not attribute: the function
                    # is known by its name alone.
                    name = listed_by_name(ranges, rel, function)
                if first and not rel.startswith("engine/script/"):
                    callers[name or "%s (%s, not listed)" % (function, rel)] += count
                    first = False
                if name is None:
                    key = (function, rel)
                    example, n, lines = missing.get(key, (stack, 0, set()))
                    missing[key] = (example, n + count, lines | {line})
                else:
                    seen[name] = seen.get(name, 0) + count

    print("%d files, %d entries into the interpreter, %d distinct stacks" % (
        len(files), entries, sum(len(r) for _, r in runs)))
    print("%d listed functions seen on the stacks; %d distinct immediate callers (the first frame outside "
          "engine/script):" % (len(seen), len(callers)))
    for name, count in callers.most_common(args.top):
        print("  %9d  %s" % (count, name))
    if len(callers) > args.top:
        print("  ... and %d more" % (len(callers) - args.top))
    if missing:
        print("\n%d functions seen calling into a script are not on the list:" % len(missing))
        for (function, rel), (example, n, lines) in sorted(missing.items(), key=lambda kv: -kv[1][1]):
            print("\n  %s (%s, lines %s), %d entries; a stack (the interpreter's frames left out):" % (
                function, rel, ", ".join(str(x) for x in sorted(lines)[:6]), n))
            for f, r, line in [fr for fr in example if not fr[1].startswith("lua40/")][:30]:
                print("      %s  %s:%d" % (f, r, line))
        return 1
    print("\nEvery function seen calling into a script is on the list.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
