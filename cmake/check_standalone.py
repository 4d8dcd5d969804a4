#!/usr/bin/env python3
"""Each source file compiles on its own, as the release and debug presets compile it.

A build in unity batches with precompiled headers (the ci preset) hides a file that uses a name it
does not include itself, when an earlier file of its batch or the precompiled header brings it in.
Compiling every file again on its own would cost as much as a second build, so this check takes
the files changed since the commit named in cmake/OrvaStandaloneBase.txt (the last one whose whole
tree was built file by file), with the files that include a changed header directly, and compiles
each with its batch's flags but without the batch and without the precompiled header
(-fsyntax-only). After a full build with the release preset passes, that commit moves up.

Usage: check_standalone.py BUILD_DIR SOURCE_DIR [--jobs N] [--all]
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys


def git(source, *args):
    r = subprocess.run(["git", "-C", source, *args], capture_output=True, text=True)
    return r.stdout if r.returncode == 0 else None


def changed_files(source):
    """Project files changed since the base commit."""
    base_file = os.path.join(source, "cmake", "OrvaStandaloneBase.txt")
    base = None
    for line in open(base_file, encoding="utf-8"):
        line = line.strip()
        if line and not line.startswith("#"):
            base = line
    untracked = set((git(source, "ls-files", "--others", "--exclude-standard") or "").split())
    if base and git(source, "cat-file", "-e", base + "^{commit}") is not None:
        out = git(source, "diff", "--name-only", base, "--")
        if out is not None:
            return set(out.split()) | untracked
    # The base is not in this clone's history (a shallow clone): the last commits' files, as far
    # back as the clone reaches. A clone of one commit has nothing to compare with, and checking the
    # whole tree would cost a second build: it checks only what is not committed.
    for back in ("HEAD~30", "HEAD~10", "HEAD~1", "HEAD"):
        out = git(source, "diff", "--name-only", back, "--")
        if out is not None:
            if back == "HEAD":
                print("the base commit is not in this clone's history: only uncommitted files are checked",
                      flush=True)
            return set(out.split()) | untracked
    return untracked


def unity_members(unity_file):
    members = []
    for line in open(unity_file, encoding="utf-8"):
        m = re.match(r'#include "(.+)"', line.strip())
        if m:
            members.append(m.group(1))
    return members


def standalone_command(command, source_file):
    """The batch's command for one of its files: no output, no precompiled header, syntax only."""
    args = shlex.split(command)
    if os.path.basename(args[0]) in ("ccache", "env"):
        while args and ("ccache" in os.path.basename(args[0]) or args[0] == "env" or "=" in args[0]):
            args = args[1:]
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ", "-include"):
            skip = True
            continue
        if a in ("-c", "-MD", "-Winvalid-pch") or a.startswith("-O"):
            continue
        if a.endswith((".cxx", ".cpp", ".cc")) and not a.startswith("-"):
            continue
        out.append(a)
    return out + ["-fsyntax-only", source_file]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    jobs = 2
    if "--jobs" in sys.argv:
        jobs = int(sys.argv[sys.argv.index("--jobs") + 1])
    entries = json.load(open(os.path.join(build, "compile_commands.json")))
    # Every project source file with the command of the compilation that holds it.
    commands = {}
    for e in entries:
        f = e["file"]
        if re.search(r"/Unity/unity_\d+_cxx\.cxx$", f):
            for member in unity_members(f):
                commands[member] = (e["command"], e["directory"])
        elif f.startswith(source + "/") and not f.startswith(build + "/") and "-include" in e["command"]:
            commands[f] = (e["command"], e["directory"])
    changed = None if "--all" in sys.argv else changed_files(source)
    if changed is None:
        wanted = set(commands)
    else:
        headers = [h for h in changed if h.endswith(".h")]
        wanted = {os.path.join(source, f) for f in changed if f.endswith(".cpp")}
        if headers:
            pattern = re.compile(r'#\s*include\s*"(%s)"' % "|".join(re.escape(h) for h in headers))
            for f in commands:
                try:
                    if pattern.search(open(f, encoding="utf-8", errors="replace").read()):
                        wanted.add(f)
                except OSError:
                    pass
        wanted &= set(commands)
    print("checking %d of %d files on their own" % (len(wanted), len(commands)), flush=True)

    def compile_one(f):
        command, directory = commands[f]
        r = subprocess.run(standalone_command(command, f), cwd=directory, capture_output=True, text=True)
        return f, r.returncode, r.stderr

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for f, rc, err in pool.map(compile_one, sorted(wanted)):
            if rc != 0:
                failed.append(f)
                print("%s compiles only inside its batch or with the precompiled header:\n%s" %
                      (os.path.relpath(f, source), "\n".join(err.splitlines()[:12])), flush=True)
    print("%d passed, %d failed" % (len(wanted) - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
