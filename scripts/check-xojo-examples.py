#!/usr/bin/env python3
"""Checks the Xojo examples of docs/xojo-reference.md, using only the
standard library.

The examples are the page's ```xojo blocks. They must:

- use, of the filter base's and RawBitmap's members, only the names of the
  page's placeholder table (between <!-- placeholders:begin --> and
  <!-- placeholders:end -->), and use every name of that table, so that
  replacing those names is all a reader must do;
- use, of FlipEffectRaw's and RotateEffectRaw's members, only what the
  classes register (read from the class descriptions in src/flip and
  src/rotate);
- keep to one syntax: none of the newer spellings of the page's syntax table
  (between <!-- syntax:begin --> and <!-- syntax:end -->, its middle column),
  and the blocks of each example balanced (Sub, Function, If, Select, For,
  While).

    python3 scripts/check-xojo-examples.py docs/xojo-reference.md src
"""
import os
import re
import sys

EFFECTS = ("FlipEffectRaw", "RotateEffectRaw")
# Xojo's own members of every object, which the check lets pass.
XOJO_MEMBERS = {"Text", "Enabled", "Mode"}


def section(page, name):
    match = re.search(rf"<!-- {name}:begin -->(.*?)<!-- {name}:end -->", page, re.S)
    if not match:
        raise SystemExit(f"check-xojo-examples: the page has no {name} table")
    rows = [line for line in match.group(1).splitlines() if line.startswith("|")][2:]
    return [[cell.strip() for cell in row.strip("|").split("|")] for row in rows]


def placeholders(page):
    """{name: 'base' or 'RawBitmap'} from the placeholder table."""
    names = {}
    for cells in section(page, "placeholders"):
        name = re.fullmatch(r"`(\w+)`", cells[0])
        if not name:
            raise SystemExit(f"check-xojo-examples: placeholder table: '{cells[0]}' is not one `Name`")
        names[name.group(1)] = "RawBitmap" if "RawBitmap" in cells[1] else "base"
    return names


def newer_spellings(page):
    """A pattern for each newer spelling of the syntax table's middle column."""
    patterns = []
    for cells in section(page, "syntax"):
        for code in re.findall(r"`([^`]+)`", cells[1]):
            if code[0].isupper() and "." in code:
                code = code.split(".", 1)[1]   # Timer.RunModes.Single: the member
            elif "." in code:
                code = "." + code.split(".", 1)[1]  # a.Add(x): .Add(
            code = re.sub(r"\(.*\)$", "(", code)
            if code in EFFECTS or code in ("DesktopButton",):
                continue
            if "=" in code:
                code = code.split("=", 1)[0].strip()
            pattern = re.escape(code)
            if code[0].isalpha():
                pattern = r"\b" + pattern
            if code[-1].isalnum():
                pattern += r"\b"
            patterns.append((code, re.compile(pattern)))
    if not patterns:
        raise SystemExit("check-xojo-examples: the syntax table names no newer spelling")
    return patterns


def registered_members(source_dir):
    """Every name the two classes register: methods, property, constants,
    enumeration and its entries (the leading word of each string literal of
    their class descriptions)."""
    names = set()
    for path in (os.path.join(source_dir, "flip", "flip_class.cpp"), os.path.join(source_dir, "rotate", "rotate_class.cpp")):
        with open(path) as f:
            names.update(re.findall(r'"([A-Za-z_]\w*)', f.read()))
    for required in ("Apply", "ApplyAsync", "FlipType", "ROTATION_NORMAL", "CalculateDestinationSize"):
        if required not in names:
            raise SystemExit(f"check-xojo-examples: {required} not found among the registered names in {source_dir}")
    return names


def examples(page):
    return [(page[:m.start()].count("\n") + 2, m.group(1)) for m in re.finditer(r"```xojo\n(.*?)```", page, re.S)]


def without_strings(code):
    return "\n".join(re.sub(r'"[^"]*"', '""', line) for line in code.splitlines())


def without_comments_and_strings(code):
    return "\n".join(re.sub(r"'.*$", "", line) for line in without_strings(code).splitlines())


def typed_names(code):
    """The example's names of the effects' and RawBitmap's types, from
    declarations, parameters and the properties its comments name."""
    types = {}
    for name, array, kind in re.findall(
            r"\b(\w+)(\(\))?\s+As\s+(?:New\s+)?(FlipEffectRaw|RotateEffectRaw|RawBitmap)\b", code):
        if not array:  # an array's members are Xojo's
            types[name] = kind
    return types


def block_problems(code):
    """Unbalanced Sub, Function, If, Select, For and While blocks."""
    problems, stack = [], []
    openers = {"Sub": "End Sub", "Function": "End Function", "Select": "End Select", "For": "Next", "While": "Wend"}
    for number, line in enumerate(code.splitlines(), 1):
        text = line.strip()
        if not text:
            continue
        first = text.split()[0]
        if re.match(r"End (Sub|Function|If|Select)\b", text) or first in ("Next", "Wend"):
            closer = "End " + text.split()[1] if first == "End" else first
            if not stack or stack[-1] != closer:
                problems.append(f"line {number}: '{closer}' closes nothing open")
            else:
                stack.pop()
        elif first in ("Sub", "Function"):
            stack.append(openers[first])
        elif first == "Select":
            stack.append("End Select")
        elif first in ("For", "While"):
            stack.append(openers[first])
        elif first == "If" and re.search(r"\bThen\s*$", text):
            stack.append("End If")
    problems += [f"'{closer}' missing at the end" for closer in stack]
    return problems


def check(page, source_dir):
    names = placeholders(page)
    newer = newer_spellings(page)
    registered = registered_members(source_dir)
    blocks = examples(page)
    if not blocks:
        raise SystemExit("check-xojo-examples: the page has no ```xojo example")
    problems, used = [], set()
    for line, code in blocks:
        bare = without_comments_and_strings(code)
        where = f"the example at line {line}"
        for spelling, pattern in newer:
            # The comments too: they name the events a snippet belongs to.
            if pattern.search(without_strings(code)):
                problems.append(f"{where} uses the newer spelling {spelling}; the examples keep to the older one")
        problems += [f"{where}: {p}" for p in block_problems(bare)]
        types = typed_names(code)
        for owner, member in re.findall(r"\b(\w+)\.(\w+)", bare):
            kind = EFFECTS[0] if owner in EFFECTS[:1] else EFFECTS[1] if owner in EFFECTS[1:] else types.get(owner)
            if owner in EFFECTS:
                if member not in registered:
                    problems.append(f"{where}: {owner}.{member} is not registered by the class")
                continue
            if kind is None:
                continue
            if member in names:
                used.add(member)
                if (names[member] == "RawBitmap") != (kind == "RawBitmap"):
                    problems.append(f"{where}: {owner}.{member}: the table makes {member} a member of "
                                    f"{'RawBitmap' if names[member] == 'RawBitmap' else 'the base'}, not of {kind}")
            elif kind == "RawBitmap" or member not in registered:
                if member not in XOJO_MEMBERS:
                    problems.append(f"{where}: {owner}.{member} is neither registered by {kind} nor in the "
                                    "placeholder table")
    problems += [f"the placeholder table names {name}, which no example uses" for name in sorted(set(names) - used)]
    return problems, len(blocks), names


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    with open(argv[0]) as f:
        page = f.read()
    problems, count, names = check(page, argv[1])
    if problems:
        raise SystemExit(f"check-xojo-examples: {argv[0]}:\n  " + "\n  ".join(problems))
    print(f"check-xojo-examples: {count} examples use only the table's names ({', '.join(sorted(names))}) "
          "and the older syntax")


if __name__ == "__main__":
    main(sys.argv[1:])
