#!/usr/bin/env python3
"""Checks that scripts/setup.sh's build set holds every Debian package a build of the game needs.

Reads the build_packages (and run_packages) arrays of setup.sh and every find_package, pkg_check_modules,
find_library, find_path and find_program call of the project's CMake files that a build without tests,
benchmarks or fuzzing runs (calls inside if(TARVISK_TESTS), if(TARVISK_BENCHMARKS), if(TARVISK_FUZZ) blocks and
test-only functions belong to the test set). Each name found maps to the package that provides it; a name the
table below does not know, or a package the build set lacks, fails the check.

Usage: check_build_packages.py <source root>
"""
import os
import pathlib
import re
import sys

# What each find call's name needs: find_package names, pkg-config modules, libraries, headers and programs.
PACKAGE_OF = {
    ("package", "assimp"): "libassimp-dev",
    ("package", "benchmark"): "libbenchmark-dev",
    ("package", "Boost"): "libboost-dev",
    ("package", "CURL"): "libcurl4-openssl-dev",
    ("package", "Freetype"): "libfreetype-dev",
    ("package", "glm"): "libglm-dev",
    ("package", "GTest"): "libgtest-dev",
    ("package", "JPEG"): "libjpeg62-turbo-dev",
    ("package", "OpenSSL"): "libssl-dev",
    ("package", "PkgConfig"): "pkg-config",
    ("package", "PNG"): "libpng-dev",
    ("package", "Python3"): "python3",
    ("package", "Qhull"): "libqhull-dev",
    ("package", "SDL2"): "libsdl2-dev",
    ("package", "TIFF"): "libtiff-dev",
    ("package", "ZLIB"): "zlib1g-dev",
    ("module", "bullet"): "libbullet-dev",
    ("module", "cairo"): "libcairo2-dev",
    ("module", "egl"): "libegl-dev",
    ("module", "epoxy"): "libepoxy-dev",
    ("module", "libdw"): "libdw-dev",
    ("module", "libenet"): "libenet-dev",
    ("module", "libjpeg"): "libjpeg62-turbo-dev",
    ("module", "libpng"): "libpng-dev",
    ("module", "sndfile"): "libsndfile1-dev",
    ("module", "tinyxml"): "libtinyxml-dev",
    ("library", "sodium"): "libsodium-dev",
    ("library", "squish"): "libsquish-dev",
    ("library", "tinyxml"): "libtinyxml-dev",
    ("header", "squish.h"): "libsquish-dev",
    ("header", "utf8.h"): "libutfcpp-dev",
    ("header", "stb_image_write.h"): "libstb-dev",
    ("program", "ccache"): "ccache",
    ("program", "espeak-ng"): "espeak-ng",
    ("program", "python3"): "python3",
    ("program", "rsvg-convert"): "librsvg2-bin",
    ("program", "sox"): "sox",
    ("program", "xmllint"): "libxml2-utils",
    ("program", "ld.${TARVISK_LINKER}"): "lld",
    ("file", "DejaVuSans.ttf"): "fonts-dejavu-core",
}

# Conditions under which only the test, benchmark or fuzz builds configure what follows.
TEST_ONLY = re.compile(r"\b(TARVISK_TESTS|TARVISK_BENCHMARKS|TARVISK_FUZZ)\b|TARGET\s+\w*(Tests|_bench)\b|\bTEST\s")
# Functions whose bodies run only for tests.
TEST_FUNCTIONS = {"tarvisk_tests", "tarvisk_benchmarks", "tarvisk_fuzzers"}
CALL = re.compile(r"^\s*(\w+)\s*\((.*)$")
FIND_WORDS = {"REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_DEFAULT_PATH", "CONFIG", "MODULE",
              "NAMES", "PATHS", "HINTS", "COMPONENTS", "Interpreter", "NO_CACHE"}


def setup_sets(setup_text):
    """The package names of each array assignment in setup.sh, by array name."""
    sets = {}
    for name, body in re.findall(r"^(\w+)=\(\s*(.*?)^\)", setup_text, re.M | re.S):
        words = [w for line in body.splitlines() for w in line.split("#", 1)[0].split()]
        sets[name] = set(words)
    return sets


def calls(text):
    """(command, argument words, test_only) for each command of a CMake file, with the enclosing if()s seen."""
    stack = []  # one entry per open if(): whether the branch now taken is test-only
    function_stack = []
    lines = text.splitlines()
    k = 0
    while k < len(lines):
        line = lines[k].split("#", 1)[0] if '"' not in lines[k] else lines[k]
        match = CALL.match(line)
        k += 1
        if not match:
            continue
        command, rest = match.group(1).lower(), match.group(2)
        # Arguments may run over several lines.
        depth = 1 + rest.count("(") - rest.count(")")
        while depth > 0 and k < len(lines):
            more = lines[k].split("#", 1)[0]
            rest += " " + more
            depth += more.count("(") - more.count(")")
            k += 1
        args = rest.rsplit(")", 1)[0]
        if command == "if":
            stack.append(bool(TEST_ONLY.search(args)) and "NOT " + TEST_ONLY.search(args).group(0) not in args)
        elif command in ("elseif", "else"):
            if stack:
                stack[-1] = False if command == "else" else bool(TEST_ONLY.search(args))
        elif command == "endif":
            if stack:
                stack.pop()
        elif command in ("function", "macro"):
            function_stack.append(args.split()[0] if args.split() else "")
        elif command in ("endfunction", "endmacro"):
            if function_stack:
                function_stack.pop()
        else:
            test_only = any(stack) or any(f in TEST_FUNCTIONS for f in function_stack)
            yield command, args.split(), test_only


def needed_names(command, words):
    """The (kind, name) pairs a find call looks for."""
    words = [w.strip('"') for w in words if not w.strip('"').startswith("${")]
    if command == "_tarvisk_pkg_target" and len(words) > 1:  # cmake/Dependencies.cmake's pkg-config targets
        return [("module", words[1])]
    if command == "find_package" and words:
        return [("package", words[0])]
    if command in ("pkg_check_modules", "pkg_search_module") and len(words) > 1:
        return [("module", re.split(r"[<>=]", w)[0]) for w in words[1:] if w not in FIND_WORDS]
    if command in ("find_library", "find_path", "find_program", "find_file") and len(words) > 1:
        kind = {"find_library": "library", "find_path": "header", "find_program": "program",
                "find_file": "file"}[command]
        names = []
        for w in words[1:]:
            if w in FIND_WORDS:
                if w in ("PATHS", "HINTS"):
                    break
                continue
            names.append((kind, w))
            if "NAMES" not in words:
                break
        return names
    return []


def build_files(root):
    """The CMake files of the sources: the build folders and hidden ones are never entered, since the tests running
    beside this one make and remove folders there while the walk goes on."""
    files = []
    for folder, subfolders, names in os.walk(root):
        here = pathlib.Path(folder)
        subfolders[:] = [d for d in subfolders if not d.startswith(".") and not (here == root and d == "build")]
        files += [here / n for n in names if n == "CMakeLists.txt" or n.endswith(".cmake")]
    return files


def check(root):
    root = pathlib.Path(root)
    sets = setup_sets((root / "scripts/setup.sh").read_text())
    build = sets.get("build_packages", set()) | sets.get("run_packages", set())
    problems = []
    files = build_files(root)
    for path in sorted(files):
        for command, words, test_only in calls(path.read_text()):
            if test_only:
                continue
            for key in needed_names(command, words):
                where = f"{path.relative_to(root)}: {command}({' '.join(words)})"
                package = PACKAGE_OF.get(key)
                if package is None:
                    problems.append(f"{where}: no package known for {key[0]} \"{key[1]}\" (add it to the table)")
                elif package not in build:
                    problems.append(f"{where}: needs {package}, which setup.sh's build set lacks")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    problems = check(sys.argv[1])
    for p in problems:
        print(p)
    print(f"{len(problems)} missing" if problems else "every find call's package is in the build set")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
