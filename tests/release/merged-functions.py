#!/usr/bin/env python3
"""Finds, in 32-bit Windows programs, one address that carries both a member function and a
function that is none (a static or free function, a lambda's invoker).

On i686 a member function is thiscall (it pops its own stack arguments) and any other function
cdecl (its caller pops them). When the compiler merges two such functions because their code is
the same, a call through the cdecl name leaves the stack pointer off by the member's arguments,
and the caller returns into its own stack. Such a pair is listed, and the exit status is 1.
    merged-functions.py NM PROGRAM_OR_FOLDER...
(a folder: every .exe under it, but for CMake's own)
"""
import collections
import os
import re
import subprocess
import sys

# Static functions that a class holds but that take no object: cdecl, though qualified.
STATIC_MEMBERS = re.compile(r"::(_M_invoke|_M_manager|_FUN|_S_[A-Za-z_]+|__invoke)\(")


def qualifier(name):
    """The scope of a demangled function name (A::B in A::B::f(int)), '' for none."""
    name = name.replace("(anonymous namespace)", "{anonymous}")
    depth, cut, i = 0, -1, 0
    while i < len(name):
        c = name[i]
        if c in "<(":
            if c == "(" and depth == 0:
                break
            depth += 1
        elif c in ">)":
            depth -= 1
        elif depth == 0 and name.startswith("::", i):
            cut = i
            i += 1
        i += 1
    return name[:cut].replace("{anonymous}", "(anonymous namespace)") if cut > 0 else ""


def classes_of(names):
    """The scopes known to be classes: each has a vtable, a type_info, a constructor or a
    destructor among the program's symbols."""
    known = set()
    for name in names:
        for prefix in ("vtable for ", "typeinfo for ", "typeinfo name for "):
            if name.startswith(prefix):
                known.add(name[len(prefix):])
        scope = qualifier(name)
        if scope:
            last = re.sub(r"<.*>$", "", scope.split("::")[-1])
            if re.search(r"::~?" + re.escape(last) + r"\(", name):
                known.add(scope)
    return known


def symbols(nm, program):
    out = subprocess.run([nm, "-C", "--defined-only", program], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3:
            yield int(parts[0], 16), parts[1], parts[2]


def mixed_addresses(nm, program):
    table = list(symbols(nm, program))
    classes = classes_of(name for _, _, name in table)
    at = collections.defaultdict(set)
    for address, kind, name in table:
        if kind in "tT" and "(" in name:
            at[address].add(name)
    for address, names in sorted(at.items()):
        members = [n for n in names if qualifier(n) in classes and not STATIC_MEMBERS.search(n)]
        others = [n for n in names if n not in members]
        if members and others:
            yield address, members, others


def programs_in(paths):
    for path in paths:
        if not os.path.isdir(path):
            yield path
            continue
        for folder, subfolders, files in os.walk(path):
            subfolders[:] = sorted(d for d in subfolders if d != "CMakeFiles")
            for f in sorted(files):
                if f.endswith(".exe"):
                    yield os.path.join(folder, f)


def main():
    nm, programs = sys.argv[1], list(programs_in(sys.argv[2:]))
    if not programs:
        print("no program to look at")
        return 1
    found = 0
    for program in programs:
        for address, members, others in mixed_addresses(nm, program):
            found += 1
            print(f"{program}: 0x{address:08x} is both")
            for n in members:
                print(f"    member:     {n}")
            for n in others:
                print(f"    non-member: {n}")
    if found:
        print(f"{found} addresses merge a member function with a non-member: build with -fno-ipa-icf")
        return 1
    print(f"no member function shares its address with a non-member in {len(programs)} programs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
