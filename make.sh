#!/bin/sh
# The README's two commands on a machine with nothing but Debian's base system, which
# has no make: installs make when it is missing (as root, or through sudo), then runs
# make with the arguments given (run, test, ...), whose targets install the rest.
set -eu
cd "$(dirname "$0")"
if ! command -v make >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
        sudo=""
    elif command -v sudo >/dev/null 2>&1; then
        sudo="sudo"
    else
        echo "make.sh: make is not installed, and installing it needs root or sudo" >&2
        exit 1
    fi
    echo "Installing: make"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends make
fi
exec make "$@"
