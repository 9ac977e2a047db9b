#!/usr/bin/env python3
"""Checks that the project's libraries form one-way layers.

It reads what the build itself records: the targets' links (<build>/include/links.txt, written by
cmake/Tarvisk.cmake), every file's compile command, ninja's record of the headers each object really read, and the
symbols of the built libraries. It prints the library graph, one line a library with the libraries it links
directly, and fails on:
  - a cycle among the project's libraries;
  - a compile line that reaches another library's include root without linking that library;
  - a header read from a library that the compiled target does not link, whatever path reached it (a parent
    library's folder or a relative path);
  - a library whose code uses a symbol that only a library it does not link defines;
  - a library that is not a folder of its own: one recorded as single files or over several folders, one whose
    sources sit in another library's folder, or one whose folder lies inside another library's folder.
A use without a link counts as a dependency in the cycle search, so a loop closed by an include or a call fails as
much as one of links. scripts/layer_debts.txt may list such uses ("User -> Library") that are known and being
removed: they are reported, not failed, and a listed use that no longer happens fails until its line goes; so may
folders known to sit inside another library's ("Inner inside Outer"). A cycle of links alone always fails.

usage: check_layers.py [BUILD_DIR]   (default: build/test of this checkout)
"""
import collections
import functools
import json
import os
import re
import subprocess
import sys


def read_links(build):
    """Each target's type, its own links and the links it passes on to its users with their include roots."""
    targets = {}
    with open(os.path.join(build, "include", "links.txt")) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, kind, own, usage = line.split("\t")
            targets[name] = (kind, [d for d in own.split(",") if d], [d for d in usage.split(",") if d])
    return targets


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


def closure(name, targets, field):
    """The libraries a target reaches: its own links, then what each of them passes on (field 2) or links (1)."""
    seen, stack = set(), list(targets[name][1]) if name in targets else []
    while stack:
        dep = stack.pop()
        if dep in seen or dep not in targets:
            continue
        seen.add(dep)
        stack.extend(targets[dep][field])
    return seen


def cycles(graph):
    """The strongly connected parts of more than one library (or a library linking itself), each as a path."""
    index, low, on_stack, stack, parts = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        # Iterative Tarjan, so a deep graph never meets Python's recursion limit.
        work = [(v, iter(graph[v]))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        while work:
            node, it = work[-1]
            advanced = False
            for w in it:
                if w not in graph:
                    continue
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(graph[w])))
                    advanced = True
                    break
                if w in on_stack:
                    low[node] = min(low[node], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                part = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    part.append(w)
                    if w == node:
                        break
                if len(part) > 1 or node in graph[node]:
                    parts.append(sorted(part))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return parts


def cycle_path(part, start, graph):
    """The shortest loop from start back to it within a strongly connected part."""
    members = set(part)
    previous, queue = {start: None}, collections.deque([start])
    while queue:
        v = queue.popleft()
        for w in sorted(graph[v]):
            if w == start:
                path = [w, v]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path[1:])) + [start]
            if w in members and w not in previous:
                previous[w] = v
                queue.append(w)
    return part + [start]


def layer_order(graph):
    """The libraries lowest first (each after every library it links), cycles left where they fall."""
    order, done = [], set()

    def place(v, path):
        if v in done or v in path:
            return
        path.add(v)
        for w in sorted(graph[v]):
            if w in graph:
                place(w, path)
        path.discard(v)
        done.add(v)
        order.append(v)

    for v in sorted(graph):
        place(v, set())
    return order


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


def include_roots(command):
    args = command.split()
    roots = [a[2:] for a in args if a.startswith("-I")]
    roots += [args[i + 1] for i, a in enumerate(args[:-1]) if a in ("-isystem", "-I")]
    return [r for r in roots if r]


def single_files(root):
    """Headers an include root offers one by one (a library that shows a single file of another folder)."""
    files = set()
    for dirpath, dirnames, filenames in os.walk(root):
        for entry in filenames:
            full = os.path.join(dirpath, entry)
            if os.path.islink(full):
                files.add(os.path.realpath(full))
    return files


DEBTS = "scripts/layer_debts.txt"


def read_debts(source):
    """The uses without a link that are known and being removed: "User -> Library" a line, # starts a comment; and
    the library folders known to sit inside another's: "Inner inside Outer", kept as ("Inner", "inside Outer")."""
    debts = set()
    path = os.path.join(source, DEBTS)
    if not os.path.exists(path):
        return debts
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if " inside " in line:
                inner, outer = (part.strip() for part in line.split(" inside "))
                debts.add((inner, f"inside {outer}"))
            elif line:
                user, lib = (part.strip() for part in line.split("->"))
                debts.add((user, lib))
    return debts


def check_folders(build, source, folders, failures):
    """Each recorded library is a folder of its own: not single files, no source of it in another library's folder,
    and its folder not inside another library's."""
    for folder, name in sorted(folders.items()):
        shown = os.path.relpath(folder, source)
        if not os.path.isdir(folder):
            failures.append(((name, "single files"),
                             f"{name} is recorded as the file {shown}, not a folder of its own"))
            continue
        outer = owner(os.path.dirname(folder), folders)
        if outer is not None:
            failures.append(((name, f"inside {outer}"), f"{name}'s folder {shown} lies inside the folder of {outer}"))
    spread = collections.Counter(folders.values())
    for name, count in sorted(spread.items()):
        if count > 1:
            failures.append(((name, "folders"), f"{name} is spread over {count} folders, not one of its own"))
    names = set(folders.values())
    for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
        match = TARGET_OF_OBJECT.search(entry.get("output") or entry.get("command") or "")
        if match is None or match.group(1) not in names:
            continue
        target = match.group(1)
        src = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not src.startswith(source + os.sep) or src.startswith(build + os.sep):
            continue
        lib = owner(src, folders)
        if lib != target:
            where = f"the folder of {lib}" if lib else "no library's folder"
            failures.append(((target, f"source in {lib}"),
                             f"{os.path.relpath(src, source)} of {target} sits in {where}"))


TARGET_OF_OBJECT = re.compile(r"CMakeFiles/([^/]+)\.dir/")


@functools.lru_cache(maxsize=None)
def real_path(path):
    """os.path.realpath, once a path: the objects name the same few thousand headers over half a million times."""
    return os.path.realpath(path)


def check_includes(build, source, targets, folders, failures, uses):
    deps = object_deps(build)
    include_root = os.path.realpath(os.path.join(build, "include"))
    offered = {}
    for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
        src = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        command = entry.get("command") or " ".join(entry.get("arguments", []))
        obj = entry.get("output")
        if obj is None:
            args = command.split()
            obj = args[args.index("-o") + 1] if "-o" in args else None
        match = TARGET_OF_OBJECT.search(obj or "")
        if obj is None or match is None:
            continue
        target = match.group(1)
        linked = closure(target, targets, 2) | {target}
        own = owner(src, folders)
        allowed = linked | ({own} if own else set())
        files = set()
        for root in include_roots(command):
            real = real_path(root)
            if not real.startswith(include_root + os.sep):
                continue
            name = os.path.relpath(real, include_root).split(os.sep)[0]
            if name not in allowed:
                failures.append(((target, name), f"{target} reaches the include root of {name}, which it does not link"))
                uses.add((target, name, "reaches the include root of"))
                continue
            if name not in offered:
                offered[name] = single_files(os.path.join(include_root, name))
            files |= offered[name]
        if obj not in deps:
            continue
        for header in deps[obj]:
            real = real_path(os.path.join(build, header))
            if not real.startswith(source + os.sep) or real.startswith(build + os.sep):
                continue
            lib = owner(real, folders)
            if lib is None or lib in allowed or real in files:
                continue
            failures.append(((target, lib), f"{os.path.relpath(src, source)} ({target}) includes "
                                            f"{os.path.relpath(real, source)} of {lib}, which it does not link"))
            uses.add((target, lib, "includes"))


STRONG = set("TDBRC")


def library_symbols(path):
    """The symbols an archive defines strongly, those it defines at all, and those it uses from elsewhere."""
    out = subprocess.run(["nm", "-g", "-P", "--defined-only", path], capture_output=True, text=True).stdout
    strong, defined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or parts[0].endswith(":"):
            continue
        defined.add(parts[0])
        if parts[1] in STRONG:
            strong.add(parts[0])
    out = subprocess.run(["nm", "-g", "-P", "--undefined-only", path], capture_output=True, text=True).stdout
    used = {line.split()[0] for line in out.splitlines() if line.split() and not line.split()[0].endswith(":")}
    return strong, defined, used - defined


def check_symbols(build, targets, failures, uses):
    archives = {}
    for name, (kind, _, _) in targets.items():
        if kind != "STATIC_LIBRARY":
            continue
        path = os.path.join(build, "lib", f"lib{name}.a")
        if os.path.exists(path):
            archives[name] = library_symbols(path)
    definers = collections.defaultdict(set)
    for name, (strong, _, _) in archives.items():
        for symbol in strong:
            definers[symbol].add(name)
    for name, (_, defined, used) in sorted(archives.items()):
        linked = closure(name, targets, 1)
        reached = collections.defaultdict(list)
        for symbol in sorted(used):
            libs = definers.get(symbol)
            if not libs or libs & linked:
                continue
            if any(symbol in archives[dep][1] for dep in linked if dep in archives):
                continue
            for lib in libs:
                reached[lib].append(symbol)
        for lib, symbols in sorted(reached.items()):
            uses.add((name, lib, "uses symbols of"))
            shown = subprocess.run(["c++filt", symbols[0]], capture_output=True, text=True).stdout.strip()
            failures.append(((name, lib), f"{name} uses {len(symbols)} symbol(s) of {lib}, which it does not link "
                                          f"(first: {shown})"))


def main():
    source = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1].startswith("-")):
        print(__doc__.strip().splitlines()[-1])
        return 2
    build = os.path.realpath(sys.argv[1] if len(sys.argv) == 2 else os.path.join(source, "build", "test"))
    if not os.path.exists(os.path.join(build, "include", "links.txt")):
        print(f"{build} is not a configured build (configure one: cmake --preset test)")
        return 2
    targets = read_links(build)
    folders = library_folders(build)
    libraries = {n for n, (kind, _, _) in targets.items() if kind != "EXECUTABLE"}
    graph = {n: [d for d in targets[n][1] if d in libraries] for n in libraries}

    where = {name: os.path.relpath(folder, source) for folder, name in folders.items()}
    print("library graph (each library, its folder: the libraries it links directly), lowest first:")
    for name in layer_order(graph):
        print(f"  {name} ({where.get(name, 'no folder of its own')}): {' '.join(graph[name]) if graph[name] else '-'}")

    failures, uses = [], set()
    check_folders(build, source, folders, failures)
    check_includes(build, source, targets, folders, failures, uses)
    check_symbols(build, targets, failures, uses)
    # A library that includes or calls another without linking it depends on it all the same: the cycles are
    # those of the links and those uses together, the uses marked on the loops.
    used = {n: list(deps) for n, deps in graph.items()}
    how = {}
    for user, lib, kind in sorted(uses):
        if user in used and lib in used and lib not in used[user]:
            used[user].append(lib)
        how.setdefault((user, lib), kind)
    debts = read_debts(source)
    cleared = {n: [d for d in deps if d in graph[n] or (n, d) not in debts] for n, deps in used.items()}
    for part in cycles(used):
        loops = []
        for start in part:
            loop = cycle_path(part, start, used)
            if not any(set(loop) == set(seen) and len(loop) == len(seen) for seen in loops):
                loops.append(loop)
        shown = []
        for loop in loops:
            text = loop[0]
            for a, b in zip(loop, loop[1:]):
                text += f" -> {b}" if b in graph[a] else f" -({how[(a, b)]})-> {b}"
            shown.append(text)
        # A cycle that only listed debts close is known; one that remains without them fails.
        known = not any(set(p) & set(part) for p in cycles(cleared))
        failures.append(((None, "known cycle") if known else None,
                         f"cycle among {', '.join(part)}: " + "; ".join(shown)))

    failing, known, met = [], [], set()
    for pair, text in sorted(set(failures), key=lambda f: (not f[1].startswith("cycle"), f[1])):
        if pair == (None, "known cycle") or pair in debts:
            known.append(text)
            met.add(pair)
        else:
            failing.append(text)
    built = libraries | set(folders.values())
    for pair in sorted(set(debts) - met):
        # A build without one of the debt's libraries (the release build has no test helpers) cannot judge it.
        if pair[0] not in built or pair[1].removeprefix("inside ") not in built:
            continue
        listed = f"{pair[0]} {pair[1]}" if pair[1].startswith("inside ") else f"{pair[0]} -> {pair[1]}"
        failing.append(f"{listed} is listed in {DEBTS} but no longer happens: remove it")
    for text in known:
        print(f"known, to burn down: {text}")
    for text in failing:
        print(text)
    if failing:
        print(f"layering check: {len(failing)} failures ({len(known)} known)")
        return 1
    if known:
        print(f"layering check: nothing new; {len(known)} known failures ({len(debts)} debts in {DEBTS}) remain")
        return 0
    print("layering check: the libraries are acyclic and every include and symbol belongs to a linked library")
    return 0


if __name__ == "__main__":
    sys.exit(main())
