#!/usr/bin/env python3
"""check_layers.py [root]: fails when a room includes a room above it or rooms include each other.

A room is a folder of platform/, base/, apis/, design/ or tools/ (the first two parts of a path,
such as base/model). Every include line of a room's sources that names another room is an edge;
an edge must point to a room of a lower level in LEVELS. Rooms of one level are siblings and
include none of each other. A room found in no level fails too, so that a new folder is placed
in the order before it is used. Includes of anything else (system headers, tests/) are not
looked at.
"""
import os
import re
import sys

# Lowest first. A pattern ending in "/*" stands for every room of that tree not named elsewhere.
LEVELS = [
    # platform/, by what each stands on
    ["platform/rtl"],
    ["platform/msg", "platform/xml", "platform/http", "platform/registry"],
    ["platform/json", "platform/ide"],  # on xml, on registry
    # base/, one room a level
    ["base/error"],
    ["base/zip"],
    ["base/model"],
    ["base/transports"],
    ["base/session"],
    ["base/xml"],
    ["base/json"],
    ["base/pnv"],
    ["base/engine"],
    # the services, none using another, then the start-up of the packages that lists them
    ["apis/*"],
    ["apis/packages"],
    ["design/registration"],
    ["design/*"],
    ["tools/*"],
]
TREES = ("platform", "base", "apis", "design", "tools")
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'\s*#\s*include\s*[<"](?:orvo/)?((?:%s)/[^/">]+)/' % "|".join(TREES))


def level_of(room):
    for i, names in enumerate(LEVELS):
        if room in names:
            return i
    for i, names in enumerate(LEVELS):
        if room.split("/")[0] + "/*" in names:
            return i
    return None


def include_edges(root):
    """Yields (file, line number, from room, to room) for every include of another room."""
    for tree in TREES:
        for folder, dirs, files in os.walk(os.path.join(root, tree)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                parts = rel.split(os.sep)
                if len(parts) < 3:
                    continue
                room = parts[0] + "/" + parts[1]
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) != room:
                            yield rel, number, room, m.group(1)


def cycles(graph):
    """The cycles of the room graph, each once, as lists of rooms."""
    found, seen = [], set()

    def walk(room, path):
        for to in sorted(graph.get(room, ())):
            if to in path:
                cycle = path[path.index(to):]
                key = frozenset(cycle)
                if key not in seen:
                    seen.add(key)
                    found.append(cycle + [to])
            elif to not in done:
                walk(to, path + [to])
        done.add(room)

    done = set()
    for room in sorted(graph):
        if room not in done:
            walk(room, [room])
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults, graph, rooms = [], {}, set()
    for rel, number, room, to in include_edges(root):
        rooms.update((room, to))
        graph.setdefault(room, set()).add(to)
        here, there = level_of(room), level_of(to)
        if here is None or there is None:
            continue
        if there > here:
            faults.append(f"{rel}:{number}: {room} includes {to}, a room above it")
        elif there == here:
            faults.append(f"{rel}:{number}: {room} includes {to}, a room beside it")
    for room in sorted(r for r in rooms if level_of(r) is None):
        faults.append(f"{room}: a room in no level of scripts/check_layers.py; place it in the order")
    for cycle in cycles(graph):
        faults.append("rooms include each other: " + " -> ".join(cycle))
    for fault in faults:
        print("check_layers: " + fault, file=sys.stderr)
    if faults:
        return 1
    print(f"check_layers: {len(rooms)} rooms, {sum(len(v) for v in graph.values())} room includes, all downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
