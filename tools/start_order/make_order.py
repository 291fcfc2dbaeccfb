#!/usr/bin/env python3
"""Writes the pelnor program's start order (Corvela/shell/pelnor.order).

    tools/buildroot.sh tools/start_order/make_order.py [BUILD]

BUILD is a configured build folder whose pelnor is built (build/check by default). The code
and read-only data that a start reaches are spread over the whole program, and the kernel maps
the 64 KiB around each page the program faults: spread out, they keep most of the file
resident. The file this writes lists the sections of the functions that ran from the program's
first instruction to 5 s after (the start window's first frame comes well before 1 s, so this
holds what it runs idle once its start is over), then the read-only data on the pages it read,
each in the order the start first reached it; the link of pelnor places them first
(--section-ordering-file), together.

How: pelnor is linked once more beside itself with a link map (in BUILD/start-order/);
first_calls.cpp, built there, starts that copy with a breakpoint on each of its functions and
its read-only data unreadable, twice in a throw-away home (a first start, then one that finds
what the first wrote), offscreen and with no session bus, as the start benchmark runs it; the
functions and pages it reached are found in the map. About half a minute.

Remake it and commit it when the start runs other code: after a change to what the program
does up to and just after its first window, or when many of the functions it runs were renamed
or moved. An entry whose section is gone (a function renamed since) matches nothing and does
no harm: the code it named is merely placed with the rest, as without the file.
"""

import bisect
import os
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

TOP = Path(__file__).resolve().parents[2]
ORDER = TOP / "Corvela" / "shell" / "pelnor.order"
SECONDS = 5
LARGE = 16 * 1024
PAGE = 4096
TARGET = "Corvela/shell/pelnor"


def run(command, **kwargs):
    return subprocess.run(command, check=True, text=True, **kwargs)


def relink(build, work):
    """Links pelnor again as pelnor-trace, beside it, with a map; returns its path and the map's."""
    line = run(["ninja", "-C", str(build), "-t", "commands", TARGET],
               capture_output=True).stdout.strip().splitlines()[-1]
    line = line.removeprefix(": && ").removesuffix(" && :")
    words = shlex.split(line)
    # Only the link, not what runs after it (the licences).
    if "&&" in words:
        words = words[:words.index("&&")]
    program = build / (TARGET + "-trace")
    link_map = work / "pelnor.map"
    at = words.index("-o")
    words[at + 1] = str(program)
    words.insert(at, f"-Wl,-Map={link_map}")
    run(words, cwd=build)
    return program, link_map


def input_sections(link_map):
    """Each input section the link placed: (address, size, name, object), by address."""
    sections = []
    pending = None
    output = None
    heading = re.compile(r"^(\.\S+)")
    one_line = re.compile(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
    name_only = re.compile(r"^ (\.\S+)$")
    placed = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
    with open(link_map, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            match = heading.match(line)
            if match:
                output = match[1]
                continue
            # Only the code and the read-only data; the debug sections have addresses of their own.
            if output not in (".text", ".rodata"):
                continue
            if pending is not None:
                match = placed.match(line)
                if match:
                    sections.append((int(match[1], 16), int(match[2], 16), pending, match[3]))
                pending = None
                continue
            match = one_line.match(line)
            if match:
                sections.append((int(match[2], 16), int(match[3], 16), match[1], match[4]))
                continue
            match = name_only.match(line)
            if match:
                pending = match[1]
    return sorted(s for s in sections if s[0] != 0 and s[1] != 0)


def layout(program):
    """The entry address of each function of the program's .text, and where its .rodata lies."""
    headers = run(["readelf", "-SW", str(program)], capture_output=True).stdout

    def extent(name):
        match = re.search(rf"\s{re.escape(name)}\s+PROGBITS\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)",
                          headers)
        return int(match[1], 16), int(match[1], 16) + int(match[2], 16)

    text = extent(".text")
    entries = set()
    symbols = run(["readelf", "-sW", str(program)], capture_output=True).stdout
    for line in symbols.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[3] == "FUNC" and fields[6] not in ("UND", "ABS"):
            address = int(fields[1], 16)
            if text[0] <= address < text[1]:
                entries.add(address)
    return sorted(entries), extent(".rodata")


def trace(build, work, program, entries, data):
    """The entries and the data pages the program reached, first reached first, over a first
    and a second start."""
    tracer = work / "first_calls"
    run(["c++", "-std=c++20", "-O2", str(Path(__file__).with_name("first_calls.cpp")),
         "-o", str(tracer)])
    addresses = work / "entries.txt"
    addresses.write_text("".join(f"{e:x}\n" for e in entries))
    reached = {"f": [], "d": []}
    with tempfile.TemporaryDirectory(dir=work) as home:
        environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config",
                           XDG_DATA_HOME=f"{home}/.local/share",
                           XDG_STATE_HOME=f"{home}/.local/state",
                           XDG_CACHE_HOME=f"{home}/.cache", QT_QPA_PLATFORM="offscreen",
                           DBUS_SESSION_BUS_ADDRESS=f"unix:path={home}/no-bus")
        for key in ("DISPLAY", "WAYLAND_DISPLAY"):
            environment.pop(key, None)
        for start in ("first", "second"):
            output = work / f"reached-{start}.txt"
            run([str(tracer), str(SECONDS), str(addresses), f"{data[0]:x}-{data[1]:x}",
                 str(output), str(program)],
                env=environment, cwd=build, stdout=subprocess.DEVNULL)
            for line in output.read_text().splitlines():
                kind, address = line.split()
                reached[kind].append(int(address, 16))
    return [list(dict.fromkeys(reached[kind])) for kind in ("f", "d")]


def pattern(section, duplicated):
    """The statement that names one input section: its object too when another has its name."""
    _, _, name, obj = section
    if name not in duplicated:
        return f"*({name})"
    # Always a wildcard, so that a stale name matches nothing instead of naming a file to link;
    # a member of a thin archive is named by its own path.
    archive = re.fullmatch(r"(.*)\((.*)\)", obj)
    if archive:
        return f"*{Path(archive[1]).name}:{archive[2]}({name})"
    return f"*/{'/'.join(obj.split('/')[-2:])}({name})"


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else TOP / "build" / "check").resolve()
    work = build / "start-order"
    work.mkdir(exist_ok=True)
    program, link_map = relink(build, work)
    sections = input_sections(link_map)
    starts = [s[0] for s in sections]

    def containing(address, prefix):
        at = bisect.bisect_right(starts, address) - 1
        if at >= 0:
            section = sections[at]
            if section[0] <= address < section[0] + section[1] and section[2].startswith(prefix):
                return section
        return None

    entries, rodata = layout(program)
    functions, pages = trace(build, work, program, entries, rodata)
    code = list(dict.fromkeys(filter(None, (containing(a, ".text.") for a in functions))))
    # The data on each page read, in the order the pages were first read. Merged constants and
    # strings (.rodata.str*, .rodata.cst*) lose their sections in the link.
    read = []
    for page in pages:
        at = max(bisect.bisect_right(starts, page) - 1, 0)
        while at < len(sections) and sections[at][0] < page + PAGE:
            if sections[at][0] + sections[at][1] > page and sections[at][2].startswith(".rodata."):
                read.append(sections[at])
            at += 1
    read = [s for s in dict.fromkeys(read) if not re.match(r"\.rodata\.(str|cst)", s[2])]
    # A large table is read only here and there: after the small data, so as not to spread it.
    data = [s for s in read if s[1] <= LARGE] + [s for s in read if s[1] > LARGE]

    names = {}
    for section in sections:
        names[section[2]] = names.get(section[2], 0) + 1
    duplicated = {name for name, count in names.items() if count > 1}
    with open(ORDER, "w", encoding="utf-8") as order:
        order.write("/* What the program's start runs and reads, first reached first: written by\n"
                    "   tools/start_order/make_order.py, which says when to remake it. */\n")
        for output, listed in ((".text", code), (".rodata", data)):
            order.write(f"{output} : {{\n")
            for statement in dict.fromkeys(pattern(s, duplicated) for s in listed):
                order.write(f"    {statement}\n")
            order.write("}\n")
    program.unlink()
    code_bytes = sum(s[1] for s in code)
    data_bytes = sum(s[1] for s in data)
    print(f"{ORDER.relative_to(TOP)}: {len(code)} code sections ({code_bytes // 1024} KiB), "
          f"{len(data)} data sections ({data_bytes // 1024} KiB)")


if __name__ == "__main__":
    main()
