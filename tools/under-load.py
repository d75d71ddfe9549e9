#!/usr/bin/env python3
"""Runs a test again and again on a few cores that busy programs keep loaded, and tallies
how often it passed: the check that a test holds on a loaded machine.

Not a test: a measurement to read. The command and the busy programs are pinned to the
same cores (taskset), so the test meets the load of a small machine whatever the
machine it runs on; other programs on a shared machine add their own.

    tools/under-load.py [--cores 0,1] [--busy 2] [--runs 20] -- COMMAND...

An end-to-end script runs with the environment CTest gives it, from the release build
in build/ (--build DIR for another), and takes the names of the test functions to run:

    tools/under-load.py -- tests/e2e/test_frontend.py test_key_during_start_up_ends_the_first_splash
    tools/under-load.py --runs 5 -- make test JOBS=2

Each failed run's last lines are printed; the tally goes last.
"""

import argparse
import json
import os
import subprocess
import sys
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def e2e_env(build, script):
    """What CTest gives the end-to-end script: its ENVIRONMENT, as the build's CTest
    files hold it, so nothing here has to list what tests/CMakeLists.txt sets."""
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                             stdout=subprocess.PIPE, text=True).stdout
    for test in json.loads(listing)["tests"]:
        if os.path.abspath(test.get("command", [""])[-1]) != script:
            continue
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                return dict(item.split("=", 1) for item in prop["value"])
        return {}
    sys.exit("%s is no test of the build in %s" % (script, build))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cores", default="0,1", help="the cores to pin everything to")
    parser.add_argument("--busy", type=int, default=2, help="busy programs on those cores")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--build", default=os.path.join(SOURCE_DIR, "build"))
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    env = dict(os.environ)
    cwd = SOURCE_DIR
    if command[0].endswith(".py") and "/e2e/" in command[0]:
        env.update(e2e_env(os.path.abspath(args.build), os.path.abspath(command[0])))
        cwd = os.path.dirname(os.path.abspath(command[0]))
        command = [sys.executable, os.path.abspath(command[0])] + command[1:]
    pin = ["taskset", "-c", args.cores]
    busy = [subprocess.Popen(pin + ["sh", "-c", "exec yes >/dev/null"])
            for _ in range(args.busy)]
    passed = 0
    try:
        for run in range(1, args.runs + 1):
            start = time.monotonic()
            out = subprocess.run(pin + command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, errors="replace")
            took = time.monotonic() - start
            with open("/proc/loadavg") as f:
                load = f.read().split()[0]
            ok = out.returncode == 0
            passed += ok
            print("run %d: %s in %.0fs (exit %d, load average %s)"
                  % (run, "pass" if ok else "FAIL", took, out.returncode, load), flush=True)
            if not ok:
                print("\n".join("    " + line for line in out.stdout.splitlines()[-25:]),
                      flush=True)
    finally:
        for p in busy:
            p.terminate()
            p.wait()
    print("%d of %d runs passed: %s, on cores %s with %d busy programs"
          % (passed, args.runs, " ".join(args.command[1:] if args.command[:1] == ["--"]
                                          else args.command), args.cores, args.busy))
    sys.exit(0 if passed == args.runs else 1)


if __name__ == "__main__":
    main()
