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
  While);
- tell a refused asynchronous start by errorCode's value right after the
  call: every ApplyAsync and ApplyInPlaceAsync is followed, in its method,
  by a reading of its filter's errorCode, a flip's also preceded by a test
  that the code is 0 (a flip never clears it), and errorCode is compared
  with numbers only, never kept to be compared with its later value;
- leave the user interface to the main thread: no completion routine (a
  method whose address an example passes with AddressOf), nor any method
  of the examples it calls, uses a name that the page's window table
  (between <!-- window:begin --> and <!-- window:end -->) gives to the main
  thread;
- give the error codes as the module RawTransformErrors, whose constants
  are the plug-in's codes, names and values (src/filterbase).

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


def main_thread_names(page):
    """The window's names that the window table gives to the main thread."""
    names = set()
    for cells in section(page, "window"):
        if cells[2].startswith("never"):
            names.update(re.findall(r"`(\w+)`", cells[0]))
    if not names:
        raise SystemExit("check-xojo-examples: the window table gives no name to the main thread")
    return names


def plugin_error_codes(source_dir):
    """{kErrorName: value} of the codes the plug-in writes."""
    with open(os.path.join(source_dir, "filterbase", "filter_base_records.h")) as f:
        text = f.read()
    listing = re.search(r"// errorCode values written by the plug-in\.\s*enum : int32_t \{(.*?)\};", text, re.S)
    if not listing:
        raise SystemExit(f"check-xojo-examples: no list of errorCode values in {source_dir}/filterbase")
    return {name: int(value) for name, value in re.findall(r"\b(kError\w+)\s*=\s*(\d+)", listing.group(1))}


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


def routines(blocks):
    """[(line, name, body)] of every Sub and Function of the examples, their
    comments and strings removed."""
    found = []
    for line, code in blocks:
        bare = without_comments_and_strings(code)
        for match in re.finditer(r"^\s*(?:Sub|Function)\s+(\w+)\b.*?^\s*End\s+(?:Sub|Function)\b", bare,
                                 re.S | re.M):
            found.append((line, match.group(1), match.group(0)))
    return found


def completion_problems(blocks, main_thread):
    """Names of the main thread used by a completion routine or by a method
    it calls, however deep."""
    methods = routines(blocks)
    names = {name for _, name, _ in methods}
    calls = {name: set() for name in names}
    for _, name, body in methods:
        calls[name] |= (set(re.findall(r"\b\w+\b", body)) & names) - {name}
    reached = {}  # method -> the completion routine it is reached from
    for _, code in blocks:
        for routine in re.findall(r"\bAddressOf\s+(?:\w+\.)?(\w+)", without_comments_and_strings(code)):
            waiting = [routine]
            while waiting:
                name = waiting.pop()
                if name in names and name not in reached:
                    reached[name] = routine
                    waiting += sorted(calls[name])
    problems = []
    for line, name, body in methods:
        if name not in reached:
            continue
        for used in sorted(main_thread & set(re.findall(r"\b\w+\b", body))):
            via = "" if reached[name] == name else f", which the completion routine {reached[name]} calls,"
            problems.append(f"the example at line {line}: {name}{via} runs on a thread of the base and uses {used}, "
                            "which belongs to the main thread (hand over with a Timer)")
    return problems


# errorCode compared with something that is not a number or one of the
# RawTransformErrors constants, or kept in a variable.
ERROR_CODE_AGAINST_VALUE = re.compile(r"\.errorCode\s*(?:<>|<=|>=|=|<|>)(?![<>=]|\s*(?:\d|(?:\w+\.)?kError))"
                                      r"|[\w)]\s*(?:<>|<=|>=|=|<|>)\s*\w+\.errorCode\b")


def refusal_problems(blocks):
    """Asynchronous starts whose refusal is not told by errorCode's value
    right after the call."""
    problems = []
    for line, code in blocks:
        bare = without_comments_and_strings(code)
        where = f"the example at line {line}"
        if ERROR_CODE_AGAINST_VALUE.search(bare):
            problems.append(f"{where} compares errorCode with a value kept from before; a start that is refused "
                            "may leave the code unchanged: judge it by its value right after the call")
        types = typed_names(code)
        for _, name, body in routines([(line, code)]):
            for call in re.finditer(r"\b(\w+)\.(ApplyAsync|ApplyInPlaceAsync)\(", body):
                owner = call.group(1)
                if not re.search(rf"\b{owner}\.errorCode\b", body[call.end():]):
                    problems.append(f"{where}: {name} starts {owner}.{call.group(2)} without reading errorCode "
                                    "after it; a refused start never calls the completion routine")
                flip = owner == EFFECTS[0] or types.get(owner) == EFFECTS[0]
                if flip and not re.search(rf"\b{owner}\.errorCode\s*(?:<>|=)\s*0\b", body[:call.start()]):
                    problems.append(f"{where}: {name} starts a flip without seeing to a code of 0 first; a flip "
                                    "never clears errorCode, so an old code would make the start look refused")
    return problems


def error_constant_problems(blocks, source_dir):
    """The module RawTransformErrors against the plug-in's codes."""
    codes = plugin_error_codes(source_dir)
    for line, code in blocks:
        if code.startswith("' Module RawTransformErrors"):
            given = {name: int(value) for name, value in re.findall(r"^Const\s+(\w+)\s*=\s*(\d+)", code, re.M)}
            if given == codes:
                return []
            wrong = sorted(set(given.items()) ^ set(codes.items()))
            return [f"the module RawTransformErrors at line {line} differs from the plug-in's codes "
                    f"{codes}: {wrong}"]
    return ["the page gives no module RawTransformErrors of the error codes"]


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
    problems += completion_problems(blocks, main_thread_names(page))
    problems += refusal_problems(blocks)
    problems += error_constant_problems(blocks, source_dir)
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
          "and the older syntax, test every asynchronous start for a refusal, leave the user interface to the "
          "main thread and give the plug-in's error codes")


if __name__ == "__main__":
    main(sys.argv[1:])
