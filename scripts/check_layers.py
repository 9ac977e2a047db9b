#!/usr/bin/env python3
"""Fails when a source file includes a header of a library it does not link.

Each library is seen through include roots of its own (see cmake/Tarvisk.cmake),
so most such includes fail to compile already. This check also catches what the
roots cannot: a header reached through a parent library's folder (RendererDX9
inside Renderer) or by a relative path. It reads the build's compile commands for
the include roots of every file and ninja's record of the headers each object
really read.

usage: check_layers.py BUILD_DIR
"""
import json
import os
import subprocess
import sys


def library_folders(build):
    folders = {}
    with open(os.path.join(build, "include", "libraries.txt")) as f:
        for line in f:
            line = line.strip()
            if line:
                name, folder = line.split("=", 1)
                folders[os.path.realpath(folder)] = name
    return folders


def owner(path, folders):
    """The library whose folder holds path most closely, or None."""
    best = None
    for folder, name in folders.items():
        if path == folder or path.startswith(folder + os.sep):
            if best is None or len(folder) > len(best[0]):
                best = (folder, name)
    return best[1] if best else None


def visible(command, build, folders):
    """Libraries and single headers that one compile command's include roots show."""
    libs, files = set(), set()
    include_root = os.path.realpath(os.path.join(build, "include"))
    args = command.split()
    roots = [a[2:] for a in args if a.startswith("-I")]
    roots += [args[i + 1] for i, a in enumerate(args[:-1]) if a == "-isystem"]
    for root in roots:
        real = os.path.realpath(root)
        if real.startswith(include_root + os.sep):
            for dirpath, dirnames, filenames in os.walk(root):
                for entry in dirnames + filenames:
                    full = os.path.join(dirpath, entry)
                    if os.path.islink(full):
                        target = os.path.realpath(full)
                        if os.path.isdir(target):
                            libs.add(owner(target, folders))
                        else:
                            files.add(target)
        else:
            lib = owner(real, folders)
            if lib:
                libs.add(lib)
    return libs, files


def object_deps(build):
    """Maps each object file to the headers ninja recorded for it."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True, text=True).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            current = line.split(":", 1)[0]
            deps[current] = []
        elif current is not None:
            deps[current].append(line.strip())
    return deps


def main():
    build = os.path.realpath(sys.argv[1])
    source = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    folders = library_folders(build)
    deps = object_deps(build)
    failures = []
    for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
        src = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        obj = entry.get("output")
        if obj is None:
            args = entry["command"].split()
            obj = args[args.index("-o") + 1] if "-o" in args else None
        if obj is None or obj not in deps:
            continue
        libs, files = visible(entry["command"], build, folders)
        libs.add(owner(src, folders))
        for header in deps[obj]:
            real = os.path.realpath(os.path.join(build, header))
            if not real.startswith(source + os.sep) or real.startswith(build + os.sep):
                continue
            lib = owner(real, folders)
            if lib is None or lib in libs or real in files:
                continue
            failures.append(f"{os.path.relpath(src, source)} includes {os.path.relpath(real, source)} "
                            f"of {lib}, which it does not link")
    for line in sorted(set(failures)):
        print(line)
    if failures:
        print(f"layering check: {len(set(failures))} forbidden includes")
        return 1
    print("layering check: every include belongs to a linked library")
    return 0


if __name__ == "__main__":
    sys.exit(main())
