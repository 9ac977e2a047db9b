#!/usr/bin/env python3
"""Checks that every include of a project header names the library that holds it.

A library's headers are written "<Library>/<path>", the path taken inside the library's folder with a leading src/
left out ("Kernel/LogManager.h", "Graphics/gfx/Light.h", "Graphics/tests/AssetTileFixture.h"); the build makes each
library's include root so (cmake/Tarvisk.cmake) and records each library's name and folder in
<build>/include/homes.txt. An include is found wherever it points today (a folder relative to the including file, a
library's root, or a spelling from before the roots were named after their libraries) and is reported when its
text is not the one its header's library gives it, or when it is written with a library's name (or an old
spelling) and reaches no header. An include of a header of the including file's own library
written relative to the file's folder is left alone. Platform stand-ins and the test helpers keep their own
spellings.

usage: check_includes.py BUILD_DIR [--fix] [FILE...]
  --fix   rewrite each reported include in place
  FILE    only these files (default: every tracked source file)
"""
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^(\s*#\s*include\s*")([^"]+)(".*)$')
SOURCES = (".h", ".hpp", ".inl", ".cpp", ".cc", ".c")


def read_pairs(path):
    with open(path) as f:
        return [line.strip().split("=") for line in f if line.strip()]


class Libraries:
    def __init__(self, build, top):
        self.top = top
        include = os.path.join(build, "include")
        self.folders = [(os.path.realpath(folder), name) for name, folder in read_pairs(os.path.join(include, "libraries.txt"))]
        self.homes = {name: (spelling, os.path.realpath(base))
                      for name, spelling, base in read_pairs(os.path.join(include, "homes.txt"))}
        self.spellings = {spelling: name for name, (spelling, _) in self.homes.items()}

    def owner(self, path):
        """The library whose folder (or file) holds path most closely, or None."""
        best = None
        for folder, name in self.folders:
            if path == folder or path.startswith(folder + os.sep):
                if best is None or len(folder) > len(best[0]):
                    best = (folder, name)
        return best[1] if best else None

    def spelling(self, path):
        """The text an include of path is written with, or None for a header no library's root offers."""
        name = self.owner(path)
        if name not in self.homes:
            return None
        spelling, base = self.homes[name]
        rel = os.path.relpath(path, base)
        if rel.startswith("src" + os.sep):
            rel = rel[4:]
        return spelling + "/" + rel.replace(os.sep, "/")

    def _existing(self, path):
        return os.path.realpath(path) if os.path.isfile(path) else None

    def through_roots(self, text):
        """The header an include reaches through a library root, named the new way or the old way."""
        first, _, rest = text.partition("/")
        if not rest:
            return None
        found = []
        name = self.spellings.get(first)
        if name:
            base = self.homes[name][1]
            for candidate in (os.path.join(base, "src", rest), os.path.join(base, rest)):
                real = self._existing(candidate)
                if real:
                    found.append(real)
                    break
        # The spellings from before: "Engine/" was the folder of the root and the graphics engine (now EngineCore's
        # and Graphics'), "Core/..." and every other "X/" a folder under Engine/, "Korvane/" and "Tarvisk/" the games'
        # src folders.
        old = {"Engine": [os.path.join(self.top, "Engine", lib, rest) for lib in ("EngineCore", "Graphics")],
               "Korvane": [os.path.join(self.top, "Korvane", "src", rest)],
               "Tarvisk": [os.path.join(self.top, "Tarvisk", "src", rest)]}.get(
                   first, [os.path.join(self.top, "Engine", text)])
        for candidate in old:
            real = self._existing(candidate)
            if real:
                found.append(real)
                break
        return found[0] if found else None


class Unfound(Exception):
    """An include written with a library's name, or a spelling from before, that reaches no header."""


def fixed_line(line, source, libraries):
    """The line with its include written as its header's library gives it (the line itself if it is right)."""
    match = INCLUDE.match(line)
    if not match:
        return line
    text = match.group(2)
    first = text.partition("/")[0]
    here = os.path.dirname(source)
    relative = os.path.realpath(os.path.join(here, text))
    if text.startswith(".") or "/" not in text:
        if not os.path.isfile(relative):
            return line
        header = relative
        if libraries.owner(header) == libraries.owner(os.path.realpath(source)):
            return line
    else:
        header = libraries.through_roots(text)
        if header is None:
            if not os.path.isfile(relative):
                if first in libraries.spellings or first in ("Engine", "Core"):
                    raise Unfound(text)
                return line
            if libraries.owner(relative) == libraries.owner(os.path.realpath(source)):
                return line
            header = relative
    spelling = libraries.spelling(header)
    if spelling is None or spelling == text:
        return line
    return match.group(1) + spelling + match.group(3)


def tracked_sources(top):
    listed = subprocess.run(["git", "-C", top, "ls-files", "-z"], check=True, capture_output=True, text=True).stdout
    return [os.path.join(top, p) for p in listed.split("\0") if p.endswith(SOURCES) and not p.startswith("Platform/")]


def main(argv):
    args = [a for a in argv[1:] if a != "--fix"]
    fix = "--fix" in argv[1:]
    if not args:
        print(__doc__.strip().splitlines()[-4])
        return 2
    top = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    libraries = Libraries(args[0], top)
    files = [os.path.realpath(f) for f in args[1:]] or tracked_sources(top)
    wrong = missing = 0
    for source in files:
        if not source.endswith(SOURCES) or not os.path.isfile(source):
            continue
        with open(source, encoding="utf-8", errors="surrogateescape") as f:
            lines = f.read().split("\n")
        changed = False
        for i, line in enumerate(lines):
            try:
                right = fixed_line(line, source, libraries)
            except Unfound as unfound:
                print(f"{os.path.relpath(source, top)}:{i + 1}: {unfound} names no header of its library")
                missing += 1
                continue
            if right != line:
                wrong += 1
                changed = True
                if not fix:
                    print(f"{os.path.relpath(source, top)}:{i + 1}: {INCLUDE.match(line).group(2)} "
                          f"is written {INCLUDE.match(right).group(2)}")
                lines[i] = right
        if changed and fix:
            with open(source, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write("\n".join(lines))
    if fix:
        print(f"include check: {wrong} include(s) rewritten, {missing} naming no header")
        return 1 if missing else 0
    if wrong or missing:
        print(f"include check: {wrong} include(s) not named by their library, {missing} naming no header")
        return 1
    print("include check: every include names its library")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
