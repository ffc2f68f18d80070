#!/usr/bin/python3
"""Checks that the source folders read bottom-up: a source may include headers of its own
folder and of the layers below it, never of a layer above or beside it, and never a header that
another folder keeps to itself. The CMake libraries must link the same way.

Layers, bottom-up (folders on one line are siblings and may not include each other):
  base                     messages and their table, timer, run options and state,
                           utilities, the zero threshold
  refsys                   ellipsoids, projections, datum shifts
  store                    tables, paged index, network records, utilities
  matrix                   sparse store, dense routines, solvers
  model                    observation types and equations
  input                    patterns, loader, record readers, settings
  engine, approx           assembly, datum, solution, statistics; approximate values
  report, plot, export, scene   what the run writes
  app                      the driver and run_main

Known exceptions that are still to be moved are listed below with their reason; the check fails
when a listed exception no longer occurs, so that the list only ever shrinks.

Usage: check_layers.py [--without-exceptions] <source folder>; exit 0 when the layering holds,
1 otherwise. --without-exceptions checks a tree against the layers alone (the test fixtures).
"""
import os
import re
import sys

LAYERS = [
    ["base"],
    ["refsys"],
    ["store"],
    ["matrix"],
    ["model"],
    ["input"],
    ["engine", "approx"],
    ["report", "plot", "export", "scene"],
    ["app"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}

# Headers that only their own folder may include.
INTERNAL = {
    "input/records_common.h",
    "input/pattern_code.h",
    "input/pattern_helpers.h",
}

# (including file, included header): why it is still there.
EXCEPTIONS = {
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
LINK = re.compile(r"target_link_libraries\(\s*(\S+)\s+(?:PUBLIC|PRIVATE|INTERFACE)\s+([^)]*)\)", re.S)
LIBRARY = re.compile(r"add_library\(\s*(\S+)")


def folder_of(relative):
    return relative.split("/", 1)[0]


def include_problems(root, exceptions):
    problems, seen = [], set()
    for directory, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            if "/" not in relative:
                continue  # main.cpp: the executable, above everything
            folder = folder_of(relative)
            if folder not in RANK:
                problems.append("%s: folder '%s' is in no layer" % (relative, folder))
                continue
            with open(path, encoding="latin-1") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match or "/" not in match.group(1):
                        continue
                    header = match.group(1)
                    target = folder_of(header)
                    if target not in RANK or target == folder:
                        continue
                    why = None
                    if RANK[target] > RANK[folder]:
                        why = "a header of a higher layer"
                    elif RANK[target] == RANK[folder]:
                        why = "a header of a sibling layer"
                    elif header in INTERNAL:
                        why = "a header internal to %s" % target
                    if why is None:
                        continue
                    if (relative, header) in exceptions:
                        seen.add((relative, header))
                        continue
                    problems.append("%s:%d includes %s, %s" % (relative, number, header, why))
    for stale in sorted(set(exceptions) - seen):
        problems.append("exception %s -> %s no longer occurs: remove it from the list" % stale)
    return problems


def link_problems(root):
    library_folder, links = {}, []
    for directory, _, files in os.walk(root):
        if "CMakeLists.txt" not in files:
            continue
        relative = os.path.relpath(directory, root).replace(os.sep, "/")
        if relative == ".":
            continue
        folder = folder_of(relative)
        with open(os.path.join(directory, "CMakeLists.txt")) as cmake:
            text = cmake.read()
        for match in LIBRARY.finditer(text):
            library_folder[match.group(1)] = folder
        for match in LINK.finditer(text):
            links.append((folder, match.group(1), match.group(2).split()))
    problems = []
    for folder, library, used in links:
        for other in used:
            if other not in library_folder or library_folder[other] == folder:
                continue  # external libraries and the folder's own
            target = library_folder[other]
            if RANK.get(target, -1) >= RANK.get(folder, -1):
                problems.append("%s (%s) links %s of layer %s" % (library, folder, other, target))
    return problems


def main():
    arguments = sys.argv[1:]
    exceptions = EXCEPTIONS
    if arguments and arguments[0] == "--without-exceptions":
        exceptions = {}
        arguments = arguments[1:]
    root = arguments[0] if arguments else "src"
    problems = include_problems(root, exceptions) + link_problems(root)
    for problem in problems:
        print(problem)
    if problems:
        print("%d layering problem(s)" % len(problems))
        return 1
    print("layers hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
