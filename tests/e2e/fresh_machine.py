"""The README's play command on a fresh Debian 12 machine, as a new player runs it:
a root made by debootstrap (Debian's base system: no make, git, compiler, sudo or
python3), the sources copied in as a clone has them, and the command run there as
root with /proc and /dev/pts mounted. The game cannot open a window there, so it must get as far
as trying: the packages installed, the game built and started, the run folder
prepared, `pluffet --version` answering. Made once, the base system and the packages
fetched are kept under the build tree (PLUFFET_FRESH_CACHE), so a second run fetches
nothing. Needs root and Debian's mirror; part of make soak."""

import os
import re
import shutil
import subprocess
import sys
import time

from harness import SOURCE_DIR, check, run

CACHE = os.environ.get("PLUFFET_FRESH_CACHE", os.path.join(SOURCE_DIR, "build", "fresh-debian"))
MIRROR = os.environ.get("PLUFFET_DEBIAN_MIRROR", "http://deb.debian.org/debian")
BASE = os.path.join(CACHE, "bookworm-base.tar")
ROOT = os.path.join(CACHE, "root")
ARCHIVES = os.path.join(CACHE, "apt-archives")
TREE = "/root/pluffet"  # a clone in root's home, where a new player would make it
README_PLAY = "sh make.sh run"  # the README's first command, checked against it below
BOUND = 3600  # packages, the build and the media on a loaded machine


def sh(*argv, **kw):
    kw.setdefault("check", True)
    return subprocess.run(list(argv), **kw)


def mounts_under(path):
    with open("/proc/mounts") as f:
        points = [line.split()[1] for line in f]
    return sorted((p for p in points if p == path or p.startswith(path + "/")), reverse=True)


def clear_root():
    for point in mounts_under(ROOT):
        sh("umount", "-l", point)
    if os.path.exists(ROOT):
        shutil.rmtree(ROOT)


def base_system():
    """Debian 12's base system as debootstrap makes it, made once and kept as a tar."""
    if os.path.exists(BASE):
        return
    made = ROOT + ".debootstrap"
    if os.path.exists(made):
        shutil.rmtree(made)
    started = time.monotonic()
    sh("debootstrap", "bookworm", made, MIRROR, stdout=subprocess.DEVNULL)
    sh("tar", "-C", made, "-cf", BASE + ".part", ".")
    os.rename(BASE + ".part", BASE)
    shutil.rmtree(made)
    print("base system made in %.0f s" % (time.monotonic() - started))


def copy_sources():
    """The tracked files and any new ones not ignored, as a clone would hold them."""
    listed = sh("git", "-C", SOURCE_DIR, "ls-files", "-z", "--cached", "--others",
                "--exclude-standard", capture_output=True).stdout
    names = [n for n in listed.decode().split("\0") if n and os.path.lexists(
        os.path.join(SOURCE_DIR, n))]
    target = ROOT + TREE
    os.makedirs(target)
    sh("tar", "-C", SOURCE_DIR, "--null", "-T", "-", "-cf", "-",
       input="\0".join(names).encode(), stdout=open(target + ".tar", "wb"))
    sh("tar", "-C", target, "-xf", target + ".tar")
    os.remove(target + ".tar")


def in_root(command, **kw):
    env = {"HOME": "/root", "PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
           "LANG": "C.UTF-8", "TERM": "dumb",
           # A player's machine gives make all its cores; this one is shared.
           "JOBS": os.environ.get("JOBS", "4")}
    return subprocess.run(["chroot", ROOT, "sh", "-c", command], env=env,
                          capture_output=True, text=True, **kw)


def test_play_command_on_a_fresh_debian():
    readme = open(os.path.join(SOURCE_DIR, "README.md")).read()
    check(re.search(r"^    %s\b" % re.escape(README_PLAY), readme, re.M),
          "the README's first command is no longer %r" % README_PLAY)
    os.makedirs(ARCHIVES, exist_ok=True)
    base_system()
    clear_root()
    try:
        os.makedirs(ROOT)
        sh("tar", "-C", ROOT, "-xf", BASE)
        for tool in ("make", "git", "gcc", "g++", "cmake", "sudo", "python3"):
            check(in_root("command -v %s" % tool).returncode != 0,
                  "the base system already has %s" % tool)
        copy_sources()
        shutil.copy("/etc/resolv.conf", os.path.join(ROOT, "etc", "resolv.conf"))
        sh("mount", "-t", "proc", "proc", os.path.join(ROOT, "proc"))
        # apt's log wants a terminal of its own.
        sh("mount", "-t", "devpts", "-o", "newinstance,ptmxmode=0666", "devpts",
           os.path.join(ROOT, "dev", "pts"))
        sh("mount", "--bind", ARCHIVES, os.path.join(ROOT, "var", "cache", "apt", "archives"))

        started = time.monotonic()
        out = in_root("cd %s && %s" % (TREE, README_PLAY), timeout=BOUND)
        took = time.monotonic() - started
        tail = (out.stdout[-3000:] + out.stderr[-3000:])
        print("%s took %.0f s; its last lines:\n%s" % (README_PLAY, took, tail[-800:]))
        # No display in the root: the game built and started, and said why it stopped.
        check("Pluffet cannot start the Allegro library (is DISPLAY set?)" in out.stderr,
              "the game did not start after %s (exit %s):\n%s" % (README_PLAY, out.returncode,
                                                                tail))
        run_dir = ROOT + TREE + "/build/run"
        check(os.path.isfile(os.path.join(run_dir, "settings.ini")),
              "no settings.ini in build/run")
        media = os.listdir(os.path.join(run_dir, "media"))
        for name in ("level01.txt", "theme.ogg", "laugh.wav", "pffont.pcx"):
            check(name in media, "build/run/media has no %s: %s" % (name, sorted(media)))
        version = in_root("%s/build/pluffet --version" % TREE)
        project = re.search(r"project\(\w+ VERSION ([0-9.]+)",
                            open(os.path.join(SOURCE_DIR, "CMakeLists.txt")).read())
        check(version.returncode == 0 and version.stdout == "Pluffet %s\n" % project.group(1),
              "--version: %r, exit %s" % (version.stdout, version.returncode))
        # The manual page that --help names can be read from the tree, as it says.
        help_text = in_root("%s/build/pluffet --help" % TREE).stdout
        named = re.search(r"'man -l ([^']+)'", help_text)
        check(named, "--help names no manual page in the sources: %r" % help_text)
        check(os.path.isfile(ROOT + TREE + "/" + named.group(1)),
              "--help names %s, which the build did not make" % named.group(1))
        if in_root("command -v man").returncode == 0:
            page = in_root("cd %s && man -l %s | head -5" % (TREE, named.group(1)))
            check("two-player arcade platform game" in page.stdout,
                  "man -l %s: %r %r" % (named.group(1), page.stdout, page.stderr))
    finally:
        clear_root()


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("fresh_machine: needs root (debootstrap, chroot, mount)")
        sys.exit(77)
    run([test_play_command_on_a_fresh_debian])
