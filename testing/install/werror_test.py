#!/usr/bin/env python3
"""werror_test.py BUILD-DIR (see README.md): in a build configured with PAXMERE_WERROR, a
warning planted in a library's code fails its compile, and the same warning in a test
program's code does not. A constant and a macro that nothing uses are warned of in library
code. Each compile is the build's own command line for a unit of the
library (platform) and of a test program (platform_tests), from compile_commands.json, with
the planted file in place of the unit."""
import json
import os
import shlex
import subprocess
import sys
import tempfile

PLANTED = ("#define PLANTED_MACRO 1\nstatic const int kPlantedLimit = 64;\n"
           "int planted(int a) {\n  int unused;\n  return a;\n}\n")


def output_of(entry):
    args = shlex.split(entry.get("command", ""))
    return args[args.index("-o") + 1] if "-o" in args else ""


def command_of(entries, marker):
    for e in entries:
        if marker in output_of(e) and e["file"].endswith((".cc", ".cxx")):
            return e
    sys.exit(f"werror_test: no compile of {marker} in compile_commands.json")


def compile_planted(entry, work):
    args = shlex.split(entry["command"])
    src = os.path.join(work, "planted.cc")
    obj = os.path.join(work, "planted.o")
    with open(src, "w") as f:
        f.write(PLANTED)
    out, skip = [], False
    for i, a in enumerate(args):
        if skip:
            skip = False
            continue
        if a in ("-MT", "-MF", "-o", "-c"):
            skip = True
            continue
        if a in ("-MD", "-MMD") or a == entry["file"]:
            continue
        out.append(a)
    out += ["-c", src, "-o", obj]
    r = subprocess.run(out, cwd=entry["directory"], capture_output=True, text=True)
    return r.returncode, r.stderr


def main():
    build = sys.argv[1]
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    with tempfile.TemporaryDirectory() as work:
        lib = command_of(entries, "CMakeFiles/platform.dir/")
        rc, err = compile_planted(lib, work)
        if rc == 0 or "unused" not in err:
            sys.exit(f"werror_test: a warning in library code compiled (status {rc}):\n{err}")
        for name in ("kPlantedLimit", "PLANTED_MACRO"):
            if name not in err:
                sys.exit(f"werror_test: {name}, declared and unused, was not warned of:\n{err}")
        test = command_of(entries, "CMakeFiles/platform_tests.dir/")
        rc, err = compile_planted(test, work)
        if rc != 0:
            sys.exit(f"werror_test: a warning in test code failed its compile:\n{err}")
        if "unused" not in err:
            sys.exit("werror_test: the planted warning was not even a warning in test code")
    print("werror_test: ok")


main()
