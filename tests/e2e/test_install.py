"""The installed game: cmake --install into a scratch prefix, the pluffet launcher
started from an unrelated folder with a scratch HOME, the player's own folder it makes,
the window's icon, and the Debian package built, inspected and run the same way."""

import ctypes
import glob
import os
import re
import shutil
import stat
import subprocess
import tempfile

import harness
from harness import Game, Skip, check, parse_ppm, run, wait_for
from test_frontend import is_title, shows_picture

# The build tree the game under test comes from (the binary sits at its top).
BUILD_DIR = os.path.dirname(os.path.abspath(harness.BIN))
SOURCE_DIR = harness.SOURCE_DIR
DEFAULT_SIZE = {"width": 768, "height": 544}  # the installed settings.ini's window
ICON_SIZES = (16, 32, 48, 64, 128, 256)

# The launcher must find the player's folder from HOME alone.
os.environ.pop("XDG_DATA_HOME", None)
# A wrapper (a debugger, say) is for the game's binary, not for its launcher script.
os.environ.pop("PLUFFET_WRAP", None)

SCRATCH = tempfile.mkdtemp(prefix="pluffet-install-")
# Readable by everyone: one case runs the launcher as an unprivileged user.
os.chmod(SCRATCH, 0o755)


def scratch(*parts):
    return os.path.join(SCRATCH, *parts)


def install(prefix):
    out = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix],
                         capture_output=True, text=True, timeout=300)
    check(out.returncode == 0, "cmake --install failed: %s%s" % (out.stdout, out.stderr))


def player_dir(home):
    return os.path.join(home, ".local", "share", "pluffet")


def launch(launcher, home, gfx=DEFAULT_SIZE):
    """The game as a player starts it: the launcher, from a fresh folder that holds
    nothing of the game, HOME pointing at home."""
    harness.BIN = launcher
    # xmessage=True keeps the usual PATH: the launcher needs the basic commands.
    return Game(gfx=gfx, media=False, settings_text=False, xmessage=True,
                env={"HOME": home})


def picture(media, name):
    raw = subprocess.run(["pcxtoppm", os.path.join(media, name)], capture_output=True,
                         check=True).stdout
    return parse_ppm(raw)


def play_to_title_and_quit(game, media):
    """Through both splash pictures to the title screen, then Esc: exit code 0."""
    for name in ("hastemoot.pcx", "title.pcx"):
        game.wait_screen(shows_picture(game, picture(media, name)), 30, name)
        game.press("Return")
    game.wait_screen(is_title(game), 30, "the title screen")
    game.press("Escape")
    rc = game.wait_exit(30)
    check(rc == 0, "exit code %s, stderr: %s" % (rc, game.read_stderr()))


def window_size(game):
    m = re.search(r"Geometry: (\d+x\d+)", game.xdotool("getwindowgeometry", game.window))
    return m.group(1) if m else None


def check_player_media(home, data):
    """Every installed media file is reachable through the player's media/, as a link
    into the installed tree (so a newer installed file takes effect at once)."""
    media = os.path.join(player_dir(home), "media")
    installed = os.path.join(data, "media")
    for top, _, files in os.walk(installed):
        for name in files:
            rel = os.path.relpath(os.path.join(top, name), installed)
            mine = os.path.join(media, rel)
            check(os.path.islink(mine), "media/%s is not a link" % rel)
            check(os.path.samefile(mine, os.path.join(installed, rel)),
                  "media/%s does not lead to the installed file" % rel)


# --- the window's icon ---------------------------------------------------------------

def read_icon_map(path):
    """The icon's pixel map, read here on its own: {(x, y): (r, g, b) or None}."""
    legend, rows, size, in_pixels = {}, [], None, False
    for line in open(path):
        line = line.rstrip("\n")
        if in_pixels:
            if line.strip():
                rows.append(line.replace(" ", ""))
        elif line.startswith("size "):
            size = tuple(int(v) for v in line.split()[1:3])
        elif line.startswith("colour "):
            words = line.split()
            legend[words[1]] = None if words[2] == "mask" else tuple(int(v) for v in words[2:5])
        elif line == "pixels":
            in_pixels = True
    return size, {(x, y): legend[c] for y, row in enumerate(rows) for x, c in enumerate(row)}


def read_pixmap(display, pixmap):
    """Size and pixel values of an X pixmap, through Xlib (xwd reads windows only)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
        [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    check(dpy, "cannot open display %s" % display)
    try:
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = (ctypes.c_uint() for _ in range(4))
        ok = x11.XGetGeometry(dpy, pixmap, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                              ctypes.byref(w), ctypes.byref(h), ctypes.byref(border),
                              ctypes.byref(depth))
        check(ok, "pixmap 0x%x does not exist" % pixmap)
        image = x11.XGetImage(dpy, pixmap, 0, 0, w.value, h.value, ctypes.c_ulong(-1).value,
                              2)  # ZPixmap
        check(image, "cannot read pixmap 0x%x" % pixmap)
        pixels = {(i, j): x11.XGetPixel(image, i, j)
                  for j in range(h.value) for i in range(w.value)}
        x11.XDestroyImage(image)
        return (w.value, h.value), pixels
    finally:
        x11.XCloseDisplay(dpy)


def check_window_icon(game):
    def hints():
        return subprocess.run(["xprop", "-id", game.window, "WM_HINTS"], env=game.xenv(),
                              capture_output=True, text=True, timeout=10).stdout

    # The library names the window a moment before it sets the hints.
    wait_for(lambda: "WM_HINTS(WM_HINTS)" in hints(), 10, "the window's WM_HINTS")
    text = hints()
    icon = re.search(r"bitmap id # to use for icon: (0x[0-9a-f]+)", text)
    mask = re.search(r"bitmap id # of mask for icon: (0x[0-9a-f]+)", text)
    check(icon and mask, "WM_HINTS names no icon pixmap and mask: %r" % text)
    # The pixmap is the game's own icon, not the library's logo: pixel for pixel the map.
    size, expected = read_icon_map(os.path.join(SOURCE_DIR, "assets", "images", "icon.map"))
    got_size, pixels = read_pixmap(game.xvfb.display, int(icon.group(1), 16))
    check(got_size == size, "icon pixmap is %s, the map %s" % (got_size, size))
    mask_size, mask_bits = read_pixmap(game.xvfb.display, int(mask.group(1), 16))
    check(mask_size == size, "icon mask is %s" % (mask_size,))
    for (x, y), rgb in expected.items():
        if rgb is None:
            check(mask_bits[x, y] == 0, "icon pixel %d,%d should be clear" % (x, y))
        else:
            want = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]
            check(mask_bits[x, y] == 1 and pixels[x, y] == want,
                  "icon pixel %d,%d is %06x, the map has %06x" % (x, y, pixels[x, y], want))


# --- the installed tree ----------------------------------------------------------------

def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def check_icon_png(path, n):
    """The PNG, decoded by netpbm, is its pixel map enlarged to n pixels, clear where
    the map has the mask."""
    small = n in (16, 48)
    size, expected = read_icon_map(os.path.join(
        SOURCE_DIR, "assets", "images", "icon-small.map" if small else "icon.map"))
    raw = subprocess.run(["pngtopam", "-alphapam", path], capture_output=True,
                         check=True).stdout
    header, data = raw.split(b"ENDHDR\n", 1)
    fields = dict(line.split(b" ", 1) for line in header.splitlines()[1:])
    check((int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), int(fields[b"DEPTH"])) == (n, n, 4),
          "%s: %s" % (path, header))
    k = n // size[0]
    for y in range(n):
        for x in range(n):
            px = tuple(data[(y * n + x) * 4:(y * n + x) * 4 + 4])
            rgb = expected[x // k, y // k]
            want = (rgb + (255,)) if rgb else None
            check(px == want if rgb else px[3] == 0,
                  "%s: pixel %d,%d is %s, the map wants %s" % (path, x, y, px, want))


def check_tree(root, programs="bin"):
    """The FHS layout below an installed prefix (the package keeps the launcher in games)."""
    for rel in (programs + "/pluffet", "lib/pluffet/pluffet"):
        check(os.access(os.path.join(root, rel), os.X_OK), "%s is not an executable" % rel)
    for rel in ("share/pluffet/settings.ini", "share/pluffet/media/level01.txt",
                "share/pluffet/media/theme.ogg", "share/pluffet/media/item/banana.pcx",
                "share/man/man6/pluffet.6.gz", "share/doc/pluffet/README.md",
                "share/doc/pluffet/copyright", "share/doc/pluffet/changelog.gz"):
        check(os.path.isfile(os.path.join(root, rel)), "%s is missing" % rel)
    with open(os.path.join(SOURCE_DIR, "settings.ini")) as a, \
            open(os.path.join(root, "share/pluffet/settings.ini")) as b:
        check(a.read() == b.read(), "the installed settings.ini is not the default one")
    desktop = os.path.join(root, "share/applications/pluffet.desktop")
    out = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
    check(out.returncode == 0 and not out.stdout.strip(),
          "desktop-file-validate: %s%s" % (out.stdout, out.stderr))
    entry = open(desktop).read()
    check("Categories=Game;ArcadeGame;" in entry and "Exec=pluffet" in entry
          and "Icon=pluffet" in entry, "desktop entry: %s" % entry)
    for n in ICON_SIZES:
        path = os.path.join(root, "share/icons/hicolor/%dx%d/apps/pluffet.png" % (n, n))
        check(os.path.isfile(path), "no %dx%d icon" % (n, n))
        check(png_size(path) == (n, n), "%s is %s" % (path, png_size(path)))
        check_icon_png(path, n)
    man = subprocess.run(["man", "-l", os.path.join(root, "share/man/man6/pluffet.6.gz")],
                         capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
    check(man.returncode == 0 and "PLUFFET(6)" in man.stdout
          and "~/.local/share/pluffet" in man.stdout,
          "man page: %s %s" % (man.stdout[:300], man.stderr[:300]))


# --- tests -------------------------------------------------------------------------------

PREFIX = scratch("prefix")
HOME = scratch("home")
DATA = os.path.join(PREFIX, "share", "pluffet")
LAUNCHER = os.path.join(PREFIX, "bin", "pluffet")


def test_installed_tree():
    install(PREFIX)
    check_tree(PREFIX)


def test_first_start_makes_the_player_folder():
    """From an unrelated folder, HOME a scratch folder: title screen, Esc gives 0, the
    player's folder holds settings.ini and links to the media; the window has the icon."""
    os.makedirs(HOME)
    with launch(LAUNCHER, HOME) as game:
        check_window_icon(game)
        # The library opens the window small and then sizes it.
        wait_for(lambda: window_size(game) == "768x544", 10, "the default 768x544 window")
        play_to_title_and_quit(game, os.path.join(DATA, "media"))
    with open(os.path.join(player_dir(HOME), "settings.ini")) as f:
        check(f.read() == open(os.path.join(DATA, "settings.ini")).read(),
              "the player's settings.ini is not a copy of the default")
    check(not os.path.islink(os.path.join(player_dir(HOME), "settings.ini")),
          "settings.ini is a link, not an editable copy")
    check_player_media(HOME, DATA)


def test_edited_settings_survive_reinstall_and_media_follow():
    """A second start reuses the folder; an edited window size is honoured and survives
    a second install over the first; media/ follows what is installed now."""
    settings = os.path.join(player_dir(HOME), "settings.ini")
    text = open(settings).read()
    edited = re.sub(r"(?m)^width = 768$", "width = 640", text)
    edited = re.sub(r"(?m)^height = 544$", "height = 400", edited)
    check(edited != text, "the default settings.ini has no width and height to edit")
    with open(settings, "w") as f:
        f.write(edited)
    install(PREFIX)
    # A file that only a newer version installs, and a link to one it no longer has.
    with open(os.path.join(DATA, "media", "newer.txt"), "w") as f:
        f.write("new\n")
    gone = os.path.join(player_dir(HOME), "media", "gone.pcx")
    os.symlink(os.path.join(DATA, "media", "gone.pcx"), gone)
    with launch(LAUNCHER, HOME, gfx={"width": 640, "height": 400}) as game:
        wait_for(lambda: window_size(game) == "640x400", 10, "the edited 640x400 window")
        play_to_title_and_quit(game, os.path.join(DATA, "media"))
    check(open(settings).read() == edited, "the edited settings.ini was changed")
    check(os.path.samefile(os.path.join(player_dir(HOME), "media", "newer.txt"),
                           os.path.join(DATA, "media", "newer.txt")),
          "a newly installed media file is not linked")
    check(not os.path.lexists(gone), "a link to a file no longer installed was kept")
    os.remove(os.path.join(DATA, "media", "newer.txt"))


def run_launcher(env, as_user=None):
    """The launcher without a display; returns (exit code, stderr)."""
    cmd = [LAUNCHER]
    if as_user:
        cmd = ["setpriv", "--reuid=%s" % as_user, "--regid=%s" % as_user, "--clear-groups"] + cmd
    full = {"PATH": os.environ["PATH"]}
    full.update(env)
    out = subprocess.run(cmd, env=full, capture_output=True, text=True, timeout=60,
                         cwd=SCRATCH)
    return out.returncode, out.stderr


def test_unusable_player_folder():
    """A player's folder that cannot be made or written: a message naming it, exit 1,
    and nothing half set up."""
    # Permissions do not stop root: root runs those cases as an unprivileged user.
    user = None
    if os.geteuid() == 0:
        user = "65534"

    def read_only_home(home):
        os.makedirs(home)
        os.chmod(home, 0o555)
        return player_dir(home)

    def file_in_the_way(home):
        os.makedirs(os.path.dirname(player_dir(home)))
        open(player_dir(home), "w").close()
        return player_dir(home)

    def read_only_folder(home):
        os.makedirs(player_dir(home))
        os.chmod(player_dir(home), 0o555)
        for d in (home, os.path.dirname(player_dir(home)), os.path.dirname(os.path.dirname(player_dir(home)))):
            os.chmod(d, 0o755)
        return player_dir(home)

    def xdg_under_a_file(home):
        os.makedirs(home)
        open(os.path.join(home, "data"), "w").close()
        return os.path.join(home, "data", "pluffet")

    cases = [("read-only home", read_only_home, True, {}),
             ("a file where the folder should be", file_in_the_way, False, {}),
             ("a read-only folder", read_only_folder, True, {}),
             ("XDG_DATA_HOME below a file", xdg_under_a_file, False,
              {"XDG_DATA_HOME": "%(home)s/data"})]
    for name, make, needs_user, extra in cases:
        home = scratch("bad", name.replace(" ", "-"))
        os.makedirs(os.path.dirname(home), exist_ok=True)
        os.chmod(os.path.dirname(home), 0o755)
        path = make(home)
        env = {"HOME": home}
        env.update({k: v % {"home": home} for k, v in extra.items()})
        rc, err = run_launcher(env, user if needs_user else None)
        check(rc == 1, "%s: exit code %s, stderr %r" % (name, rc, err))
        check(path in err and err.startswith("pluffet: ") and "Allegro" not in err,
              "%s: stderr does not name %s: %r" % (name, path, err))
        if os.path.isdir(path):
            check(os.listdir(path) == [], "%s: left %s behind" % (name, os.listdir(path)))


def test_exit_code_passes_through():
    """The game's own failure reaches the caller: with no display it ends with 1."""
    home = scratch("no-display-home")
    os.makedirs(home)
    rc, err = run_launcher({"HOME": home})
    check(rc == 1 and "cannot start the Allegro library" in err,
          "exit code %s, stderr %r" % (rc, err))


def test_debian_package():
    """make package's generator: the .deb's name, control fields and files; extracted
    with dpkg-deb -x, its launcher runs the game like an installed one."""
    if not shutil.which("dpkg-deb") or not shutil.which("cpack"):
        raise Skip("no dpkg-deb or cpack")
    out_dir = scratch("package")
    out = subprocess.run(["cpack", "-G", "DEB", "--config",
                          os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", out_dir],
                         capture_output=True, text=True, timeout=600, cwd=BUILD_DIR)
    check(out.returncode == 0, "cpack failed: %s%s" % (out.stdout[-2000:], out.stderr[-2000:]))
    first = open(os.path.join(SOURCE_DIR, "packaging", "changelog")).readline()
    version = re.match(r"pluffet \(([^)]+)\)", first).group(1)
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                          text=True).stdout.strip()
    debs = glob.glob(os.path.join(out_dir, "*.deb"))
    check([os.path.basename(d) for d in debs] == ["pluffet_%s_%s.deb" % (version, arch)],
          "packages made: %s" % debs)
    deb = debs[0]

    def field(name):
        return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True,
                              text=True).stdout.strip()
    check(field("Package") == "pluffet" and field("Version") == version
          and field("Architecture") == arch and field("Section") == "games",
          "control fields: %s" % subprocess.run(["dpkg-deb", "-f", deb], capture_output=True,
                                                text=True).stdout)
    check(re.match(r".+ <.+@.+>$", field("Maintainer")), "maintainer %r" % field("Maintainer"))
    depends = field("Depends")
    # Computed from the binary by dpkg-shlibdeps, with versions.
    for lib in ("liballegro4.4", "libvorbisfile3", "libcurl4", "libc6"):
        check(re.search(r"\b%s \(>= " % re.escape(lib), depends), "Depends lacks %s: %s"
              % (lib, depends))
    description = field("Description").splitlines()
    check(len(description) > 2 and description[0], "description: %s" % description)

    listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True).stdout
    files = {line.split()[5] for line in listing.splitlines()}
    for rel in (["usr/games/pluffet", "usr/lib/pluffet/pluffet", "usr/share/pluffet/settings.ini",
                 "usr/share/pluffet/media/level01.txt", "usr/share/applications/pluffet.desktop",
                 "usr/share/man/man6/pluffet.6.gz", "usr/share/doc/pluffet/copyright",
                 "usr/share/doc/pluffet/changelog.gz", "usr/share/doc/pluffet/README.md"]
                + ["usr/share/icons/hicolor/%dx%d/apps/pluffet.png" % (n, n)
                   for n in ICON_SIZES]):
        check("./" + rel in files, "the package lacks /%s" % rel)
    owners = {tuple(line.split()[1].split("/")) for line in listing.splitlines()}
    check(owners == {("root", "root")}, "file owners: %s" % owners)

    root = scratch("extracted")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    check_tree(os.path.join(root, "usr"), programs="games")
    home = scratch("package-home")
    os.makedirs(home)
    data = os.path.join(root, "usr", "share", "pluffet")
    with launch(os.path.join(root, "usr", "games", "pluffet"), home) as game:
        play_to_title_and_quit(game, os.path.join(data, "media"))
    check_player_media(home, data)


if __name__ == "__main__":
    try:
        run([test_installed_tree, test_first_start_makes_the_player_folder,
             test_edited_settings_survive_reinstall_and_media_follow, test_unusable_player_folder,
             test_exit_code_passes_through, test_debian_package])
    finally:
        for top, dirs, _ in os.walk(SCRATCH):  # read-only cases, so the clean-up may go in
            for d in dirs:
                os.chmod(os.path.join(top, d), 0o755)
        if os.environ.get("PLUFFET_KEEP_E2E"):
            print("kept", SCRATCH)
        else:
            shutil.rmtree(SCRATCH, ignore_errors=True)
