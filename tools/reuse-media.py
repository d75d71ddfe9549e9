#!/usr/bin/env python3
# reuse-media.py -- one media file for two build trees: copies the other tree's file when
# it is newer than everything it is made from, and otherwise makes it here
#
#   reuse-media.py OTHER OUTPUT SOURCE... -- COMMAND [ARGS...]
#
# OTHER is the same file in the other tree's run folder (make test builds the release tree
# first, then the sanitizer tree, which takes the release tree's media this way). SOURCEs
# are every file the command reads, its tools included; when OTHER is missing or older
# than any of them, COMMAND runs as it would without the other tree.
import os
import shutil
import subprocess
import sys


def main():
    args = sys.argv[1:]
    if "--" not in args or args.index("--") < 2 or args.index("--") == len(args) - 1:
        sys.exit("usage: reuse-media.py OTHER OUTPUT SOURCE... -- COMMAND [ARGS...]")
    cut = args.index("--")
    other, output, sources, command = args[0], args[1], args[2:cut], args[cut + 1:]
    try:
        fresh = os.path.getmtime(other) >= max(os.path.getmtime(s) for s in sources)
    except (OSError, ValueError):
        fresh = False
    if fresh:
        os.makedirs(os.path.dirname(output) or ".", exist_ok=True)
        partial = output + ".part"
        shutil.copyfile(other, partial)
        os.replace(partial, output)
        return 0
    return subprocess.run(command).returncode


if __name__ == "__main__":
    sys.exit(main())
