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
import stat
import tempfile
import time
from fractions import Fraction

import harness
from harness import Game, Skip, check, parse_ppm, run, wait_for
from test_frontend import is_title, shows_picture

# The build tree the game under test comes from (the binary sits at its top).
BUILD_DIR = os.path.dirname(os.path.abspath(harness.BIN))
SOURCE_DIR = harness.SOURCE_DIR
DEFAULT_SIZE = {"width": 768, "height": 544}  # the installed settings.ini's window
ICON_SIZES = (16, 32, 48, 64, 128, 256)
# Every key of the game's defaults, as the texts for players name them.
DEFAULT_KEYS = ("Left arrow", "Right arrow", "Up arrow", "Down arrow", "Right Shift", "A", "D",
                "W", "S", "Left Ctrl", "Esc", "P", "Pause", "M", "F11", "Alt+Enter")

# The launcher must find the player's folders from HOME alone.
os.environ.pop("XDG_DATA_HOME", None)
os.environ.pop("XDG_CONFIG_HOME", None)
# A wrapper (a debugger, say) is for the game's binary, not for its launcher script.
os.environ.pop("PLUFFET_WRAP", None)

SCRATCH = tempfile.mkdtemp(prefix="pluffet-install-")
# Readable by everyone: one case runs the launcher as an unprivileged user.
os.chmod(SCRATCH, 0o755)


def scratch(*parts):
    return os.path.join(SCRATCH, *parts)


def reachable_by_others(path):
    """Whether every folder from the root down to `path` lets other users through."""
    path = os.path.abspath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        if os.path.dirname(path) == path:
            return True
        path = os.path.dirname(path)


# The cases run as another user need a place that user can reach: the scratch itself,
# or, when the tree lies in a folder only its owner may enter (a clone in /root, made
# by root), a scratch of their own in /tmp, holding copies of what they run.
OTHERS_SCRATCH = SCRATCH if reachable_by_others(SCRATCH) else None


def others_scratch(*parts):
    global OTHERS_SCRATCH
    if OTHERS_SCRATCH is None:
        OTHERS_SCRATCH = tempfile.mkdtemp(prefix="pluffet-install-others-", dir="/tmp")
        os.chmod(OTHERS_SCRATCH, 0o755)
    return os.path.join(OTHERS_SCRATCH, *parts)


def for_others(tree, launcher):
    """The launcher `launcher` of the installed `tree`, from a place another user can
    reach: as it is, or from a copy of the tree (the launcher finds all from its place)."""
    if OTHERS_SCRATCH == SCRATCH:
        return launcher
    copy = others_scratch(os.path.relpath(tree, SCRATCH))
    if not os.path.exists(copy):
        shutil.copytree(tree, copy, symlinks=True)  # its modes too: a tree others may read
    return os.path.join(copy, os.path.relpath(launcher, tree))


def install(prefix):
    out = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix],
                         capture_output=True, text=True, timeout=300)
    check(out.returncode == 0, "cmake --install failed: %s%s" % (out.stdout, out.stderr))


def player_dir(home):
    return os.path.join(home, ".local", "share", "pluffet")


def config_dir(home):
    return os.path.join(home, ".config", "pluffet")


def sanitizer_build():
    """The package and the configure check run once per make test: in the release build."""
    cache = open(os.path.join(BUILD_DIR, "CMakeCache.txt")).read()
    return re.search(r"^PLUFFET_SANITIZE:BOOL=(ON|TRUE|1)$", cache, re.M) is not None


# An ALSA set-up with no device at all, so a start is the start without a sound card
# on any machine.
NO_SOUND_CARD = scratch("asound-none.conf")


def launch(launcher, home, gfx=DEFAULT_SIZE):
    """The game as a player starts it: the launcher, from a fresh folder that holds
    nothing of the game, HOME pointing at home, no sound device."""
    harness.BIN = launcher
    with open(NO_SOUND_CARD, "w"):
        pass
    # xmessage=True keeps the usual PATH: the launcher needs the basic commands.
    return Game(gfx=gfx, media=False, settings_text=False, xmessage=True,
                env={"HOME": home, "ALSA_CONFIG_PATH": NO_SOUND_CARD})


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


def desktop_value(root, key):
    """A key of the installed desktop entry's [Desktop Entry] group."""
    entry = open(os.path.join(root, "share", "applications", "pluffet.desktop")).read()
    m = re.search(r"^%s=(.*)$" % re.escape(key), entry, re.M)
    return m.group(1) if m else None


def check_window_identity(game, root):
    """The window's class is the one the installed desktop entry names, so a dock
    matches the two; _NET_WM_ICON holds the icon map, and larger exact enlargements."""
    def prop(name, *fmt):
        return subprocess.run(["xprop", "-id", game.window, "-notype"] + list(fmt) + [name],
                              env=game.xenv(), capture_output=True, text=True,
                              timeout=10).stdout

    wm_class = re.findall(r'"([^"]*)"', prop("WM_CLASS"))
    check(wm_class == ["pluffet", "Pluffet"], "WM_CLASS is %s" % wm_class)
    check(desktop_value(root, "StartupWMClass") == wm_class[1],
          "the desktop entry's StartupWMClass is %r, the window's class %r"
          % (desktop_value(root, "StartupWMClass"), wm_class[1]))

    text = prop("_NET_WM_ICON", "-f", "_NET_WM_ICON", "32c", " $0+")
    values = [int(v) for v in re.findall(r"\d+", text.partition(" ")[2])]
    check(values, "no _NET_WM_ICON on the window: %r" % text[:200])
    size, expected = read_icon_map(os.path.join(SOURCE_DIR, "assets", "images", "icon.map"))
    sizes, pos = [], 0
    while pos + 2 <= len(values):
        w, h = values[pos], values[pos + 1]
        pixels = values[pos + 2:pos + 2 + w * h]
        check(w > 0 and w == h and len(pixels) == w * h and w % size[0] == 0,
              "_NET_WM_ICON holds a %dx%d picture of %d pixels" % (w, h, len(pixels)))
        k = w // size[0]
        for (x, y), rgb in expected.items():
            want = 0 if rgb is None else 0xff000000 | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]
            got = pixels[(y * k + k // 2) * w + x * k + k // 2]
            check(got == want or (rgb is None and got >> 24 == 0),
                  "_NET_WM_ICON %dx%d pixel %d,%d is %08x, the map has %08x"
                  % (w, h, x, y, got, want))
        sizes.append(w)
        pos += 2 + w * h
    check(pos == len(values) and size[0] in sizes and max(sizes) >= 64,
          "_NET_WM_ICON sizes %s" % sizes)


# --- the installed tree ----------------------------------------------------------------

def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def icon_at(size, expected, n):
    """The icon map at n pixels, computed here on its own: each pixel the average of the
    map's pixels under it by the area they cover, colours weighted by opacity. At a
    whole multiple that is the map enlarged pixel by pixel."""
    m = size[0]
    if n % m == 0:  # a whole multiple: each map pixel a square of k x k
        k = n // m
        return {(x, y): (expected[x // k, y // k], 255 if expected[x // k, y // k] else 0)
                for y in range(n) for x in range(n)}
    span = Fraction(m, n)  # map pixels under one icon pixel, each way

    def parts(i):
        lo, hi = i * span, (i + 1) * span
        return [(j, min(hi, j + 1) - max(lo, j)) for j in range(int(lo), min(m, int(hi) + 1))
                if min(hi, j + 1) > max(lo, j)]

    out = {}
    for y in range(n):
        for x in range(n):
            rgb, opaque = [0, 0, 0], Fraction(0)
            for j, wy in parts(y):
                for i, wx in parts(x):
                    c = expected[i, j]
                    if c is not None:
                        opaque += wx * wy
                        rgb = [a + wx * wy * b for a, b in zip(rgb, c)]
            alpha = opaque / (span * span)
            out[x, y] = (tuple(v / opaque for v in rgb), alpha * 255) if opaque else (None, 0)
    return out


# The sizes drawn from pixel maps of their own; the larger ones are drawn from shapes.
ICON_MAPS = {16: "icon-small.map", 32: "icon.map", 48: "icon-48.map"}


def icon_map_path(name):
    return os.path.join(SOURCE_DIR, "assets", "images", name)


def read_png_rgba(path, n):
    """The PNG's pixels, decoded by netpbm: {(x, y): (r, g, b, alpha)}."""
    raw = subprocess.run(["pngtopam", "-alphapam", path], capture_output=True,
                         check=True).stdout
    header, data = raw.split(b"ENDHDR\n", 1)
    fields = dict(line.split(b" ", 1) for line in header.splitlines()[1:])
    check((int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), int(fields[b"DEPTH"])) == (n, n, 4),
          "%s: %s" % (path, header))
    return {(x, y): tuple(data[(y * n + x) * 4:(y * n + x) * 4 + 4])
            for y in range(n) for x in range(n)}


def check_icon_png(path, n):
    """The PNG is its pixel map at n pixels (see icon_at), clear where the map has the
    mask; a size drawn from shapes has no map to be."""
    if n not in ICON_MAPS:
        return
    size, expected = read_icon_map(icon_map_path(ICON_MAPS[n]))
    pixels = read_png_rgba(path, n)
    want = icon_at(size, expected, n)
    for y in range(n):
        for x in range(n):
            px = pixels[x, y]
            rgb, alpha = want[x, y]
            ok = abs(px[3] - alpha) <= 1 and (rgb is None or px[3] == 0 or all(
                abs(a - b) <= 1 for a, b in zip(px, rgb)))
            check(ok, "%s: pixel %d,%d is %s, the map wants %s, alpha %.1f"
                  % (path, x, y, px, rgb and tuple(round(float(v), 1) for v in rgb), alpha))


def check_icons_drawn_at_size(root):
    """Every icon is drawn for its size: each keeps a clear pixel all round, off the
    edges of a panel or dock, and none is another enlarged. Where the smaller icon's
    pixel differs from a neighbour (the edges of its shapes, where an enlargement shows
    its blocks), it enlarged (as icon_at enlarges) matches the larger one in under three
    quarters of the pixels: an enlargement matches in all. The 48-pixel one, drawn from
    a map, has every pixel opaque in one colour of the drawing, none of the blends a
    1.5-times enlargement leaves."""
    icons = {n: read_png_rgba(
        os.path.join(root, "share/icons/hicolor/%dx%d/apps/pluffet.png" % (n, n)), n)
        for n in ICON_SIZES}
    for n, icon in icons.items():
        edge = [(x, y) for (x, y), px in icon.items()
                if px[3] and (x in (0, n - 1) or y in (0, n - 1))]
        check(not edge, "%d-pixel icon: drawn on its edge at %s" % (n, edge[:5]))
    for m in ICON_SIZES:
        # the smaller icon as a map: a pixel at least half opaque is its colour
        as_map = {p: px[:3] if px[3] >= 128 else None for p, px in icons[m].items()}
        edges = {(x, y) for (x, y), c in as_map.items()
                 if any(as_map.get((x + dx, y + dy)) != c
                        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))}
        for n in (n for n in ICON_SIZES if n > m):
            big = icons[n]
            under = [(p, want) for p, want in icon_at((m, m), as_map, n).items()
                     if (p[0] * m // n, p[1] * m // n) in edges]
            same = sum(1 for p, (rgb, alpha) in under
                       if abs(big[p][3] - alpha) <= 1 and (rgb is None or big[p][3] == 0 or all(
                           abs(a - b) <= 1 for a, b in zip(big[p], rgb))))
            check(same < len(under) * 3 // 4, "%d-pixel icon: %d of %d pixels at the edges "
                  "are the %d-pixel one enlarged" % (n, same, len(under), m))
    palette = set()
    for name in ICON_MAPS.values():
        palette |= {c for c in read_icon_map(icon_map_path(name))[1].values() if c}
    blended = [p for p, px in icons[48].items() if px[3] not in (0, 255) or
               (px[3] == 255 and px[:3] not in palette)]
    check(not blended, "48-pixel icon: blended pixels at %s" % blended[:5])


def check_docs(root):
    """The installed documentation is the players': the licence is there, and every
    picture it refers to is installed beside it."""
    doc = os.path.join(root, "share", "doc", "pluffet")
    for name in os.listdir(doc):
        if name.endswith(".gz"):
            continue
        text = open(os.path.join(doc, name), errors="replace").read()
        for ref in re.findall(r"[\w./-]+\.(?:png|jpg|gif|svg)\b", text):
            check(os.path.isfile(os.path.join(doc, ref)),
                  "share/doc/pluffet/%s shows %s, which is not installed" % (name, ref))
    # Both texts a player reads name every key the game has by default.
    man = subprocess.run(["man", "-l", os.path.join(root, "share", "man", "man6", "pluffet.6.gz")],
                         env=dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8"),
                         capture_output=True, text=True, timeout=60).stdout
    for name, text in (("the manual page", man),
                       ("README", open(os.path.join(doc, "README")).read())):
        words = " ".join(text.split())
        for k in DEFAULT_KEYS:
            check(re.search(r"(?<![\w+])%s(?![\w+])" % re.escape(k), words),
                  "%s does not name the key %s" % (name, k))


def check_metainfo(root):
    """The AppStream file passes appstreamcli's pedantic check, and what it names is
    there: the desktop entry it launches and the README's pictures as screenshots."""
    files = glob.glob(os.path.join(root, "share", "metainfo", "*.metainfo.xml"))
    check(len(files) == 1, "metainfo files: %s" % files)
    out = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", files[0]],
                         capture_output=True, text=True, timeout=120)
    issues = [line for line in out.stdout.splitlines() if re.match(r"[EWP]: ", line)]
    check(out.returncode == 0 and not issues,
          "appstreamcli validate: %s%s" % (out.stdout, out.stderr))
    text = open(files[0]).read()
    launchable = re.findall(r'<launchable type="desktop-id">([^<]+)</launchable>', text)
    check(launchable and all(os.path.isfile(os.path.join(root, "share", "applications", d))
                             for d in launchable), "launchable %s" % launchable)
    shots = re.findall(r"<image>[^<]*/([^/<]+)</image>", text)
    readme = open(os.path.join(SOURCE_DIR, "README.md")).read()
    pictures = re.findall(r"!\[[^]]*\]\(docs/([^)]+)\)", readme)
    check(shots and sorted(shots) == sorted(pictures),
          "screenshots %s, the README's pictures %s" % (shots, pictures))
    for name in pictures:
        check(os.path.isfile(os.path.join(SOURCE_DIR, "docs", name)), "docs/%s is missing" % name)
    # The release, with the changelog's top entry as its notes, read here by dpkg's tool.
    entry = subprocess.run(["dpkg-parsechangelog", "-l",
                            os.path.join(SOURCE_DIR, "packaging", "changelog")],
                           capture_output=True, text=True).stdout
    version = re.search(r"^Version: (.+)$", entry, re.M).group(1)
    changes = re.search(r"^Changes:\n(.*)", entry, re.M | re.S).group(1).splitlines()
    items = []
    for line in changes:
        if line.startswith("   * "):
            items.append(line[5:].strip())
        elif line.startswith("     ") and items:
            items[-1] += " " + line.strip()
    release = re.search(r'<release version="%s"[^>]*>(.*?)</release>' % re.escape(version),
                        text, re.S)
    check(release, "no release %s in the metainfo" % version)
    notes = [" ".join(n.split()) for n in re.findall(r"<li>(.*?)</li>", release.group(1), re.S)]
    check(notes and notes == [i.replace("&", "&amp;") for i in items],
          "release notes %s, the changelog's %s" % (notes, items))


def check_tree(root, programs="bin"):
    """The FHS layout below an installed prefix (the package keeps the launcher in games)."""
    for rel in (programs + "/pluffet", "lib/pluffet/pluffet"):
        check(os.access(os.path.join(root, rel), os.X_OK), "%s is not an executable" % rel)
    for rel in ("share/pluffet/settings.ini", "share/pluffet/media/level01.txt",
                "share/pluffet/media/theme.ogg", "share/pluffet/media/item/banana.pcx",
                "share/man/man6/pluffet.6.gz", "share/doc/pluffet/copyright",
                "share/doc/pluffet/changelog.gz"):
        check(os.path.isfile(os.path.join(root, rel)), "%s is missing" % rel)
    with open(os.path.join(SOURCE_DIR, "settings.ini")) as a, \
            open(os.path.join(root, "share/pluffet/settings.ini")) as b:
        check(a.read() == b.read(), "the installed settings.ini is not the default one")
    # The licence: its own file, or (in the Debian package) the copyright file's text.
    licence = open(os.path.join(SOURCE_DIR, "LICENSE")).read()
    grant = re.search(r"Permission is hereby granted.*?SOFTWARE\.", licence, re.S).group(0)
    copyright_text = open(os.path.join(root, "share/doc/pluffet/copyright")).read()
    copyright_text = re.sub(r"\n \.?", "\n", copyright_text)
    installed = os.path.join(root, "share/doc/pluffet/LICENSE")
    check((os.path.isfile(installed) and open(installed).read() == licence)
          or (programs == "games" and " ".join(grant.split()) in " ".join(copyright_text.split())),
          "the licence is not installed")
    check_docs(root)
    check_metainfo(root)
    desktop = os.path.join(root, "share/applications/pluffet.desktop")
    out = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
    check(out.returncode == 0 and not out.stdout.strip(),
          "desktop-file-validate: %s%s" % (out.stdout, out.stderr))
    # The entry starts the launcher: by its full path in the package, where root's PATH
    # has no /usr/games; by name from a prefix the player puts on PATH.
    program = desktop_value(root, "Exec")
    check(program == "/usr/games/pluffet" if programs == "games" else program == "pluffet",
          "the desktop entry runs %r" % program)
    for n in ICON_SIZES:
        path = os.path.join(root, "share/icons/hicolor/%dx%d/apps/pluffet.png" % (n, n))
        check(os.path.isfile(path), "no %dx%d icon" % (n, n))
        check(png_size(path) == (n, n), "%s is %s" % (path, png_size(path)))
        check_icon_png(path, n)
    check_icons_drawn_at_size(root)
    man = subprocess.run(["man", "--warnings", "-l",
                          os.path.join(root, "share/man/man6/pluffet.6.gz")],
                         capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
    check(man.returncode == 0 and "PLUFFET(6)" in man.stdout and not man.stderr.strip()
          and "~/.config/pluffet/settings.ini" in man.stdout,
          "man page: %s %s" % (man.stdout[:300], man.stderr[:300]))


# --- tests -------------------------------------------------------------------------------

PREFIX = scratch("prefix")
HOME = scratch("home")
DATA = os.path.join(PREFIX, "share", "pluffet")
LAUNCHER = os.path.join(PREFIX, "bin", "pluffet")


def test_installed_tree():
    install(PREFIX)
    check_tree(PREFIX)


def test_first_start_makes_the_player_folders():
    """From an unrelated folder, HOME a scratch folder, no sound card: title screen, Esc
    gives 0; the settings are an editable copy of the default in the config folder,
    linked from the data folder, which holds links to the media; the window has the
    desktop entry's class and the icon; stderr holds the one line on the silence."""
    os.makedirs(HOME)
    with launch(LAUNCHER, HOME) as game:
        check_window_icon(game)
        check_window_identity(game, PREFIX)
        # The library opens the window small and then sizes it.
        wait_for(lambda: window_size(game) == "768x544", 10, "the default 768x544 window")
        play_to_title_and_quit(game, os.path.join(DATA, "media"))
        lines = game.read_stderr().splitlines()
        check(len(lines) == 1 and lines[0].startswith("Pluffet ") and "silent" in lines[0],
              "stderr of a start without a sound card: %r" % lines)
    settings = os.path.join(config_dir(HOME), "settings.ini")
    check(os.path.isfile(settings) and not os.path.islink(settings),
          "%s is not an editable file" % settings)
    with open(settings) as f:
        check(f.read() == open(os.path.join(DATA, "settings.ini")).read(),
              "the player's settings.ini is not a copy of the default")
    check(os.path.samefile(os.path.join(player_dir(HOME), "settings.ini"), settings),
          "the data folder's settings.ini does not lead to %s" % settings)
    check_player_media(HOME, DATA)


def test_edited_settings_survive_reinstall_and_media_follow():
    """A second start reuses the folders; a window size edited in the config folder is
    honoured and survives a second install over the first; media/ follows what is
    installed now."""
    settings = os.path.join(config_dir(HOME), "settings.ini")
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
    # A folder the installed tree no longer has, as after a removal and an install
    # elsewhere: its links lead nowhere; a file the game wrote there stays.
    old_folder = os.path.join(player_dir(HOME), "media", "older")
    os.makedirs(os.path.join(old_folder, "deeper"))
    os.symlink(os.path.join(DATA, "media", "older", "a.pcx"), os.path.join(old_folder, "a.pcx"))
    os.symlink("/nowhere/b.pcx", os.path.join(old_folder, "deeper", "b.pcx"))
    fetched = os.path.join(player_dir(HOME), "media", "fetched")
    os.makedirs(fetched)
    os.symlink("/nowhere/c.ogg", os.path.join(fetched, "c.ogg"))
    with open(os.path.join(fetched, "kept.ogg"), "w") as f:
        f.write("the game's own\n")
    with launch(LAUNCHER, HOME, gfx={"width": 640, "height": 400}) as game:
        wait_for(lambda: window_size(game) == "640x400", 10, "the edited 640x400 window")
        play_to_title_and_quit(game, os.path.join(DATA, "media"))
    check(open(settings).read() == edited, "the edited settings.ini was changed")
    check(os.path.samefile(os.path.join(player_dir(HOME), "media", "newer.txt"),
                           os.path.join(DATA, "media", "newer.txt")),
          "a newly installed media file is not linked")
    check(not os.path.lexists(gone), "a link to a file no longer installed was kept")
    check(not os.path.lexists(old_folder), "a folder of links that lead nowhere was kept")
    check(os.listdir(fetched) == ["kept.ogg"], "in a folder the game wrote to: %s"
          % os.listdir(fetched))
    shutil.rmtree(fetched)
    os.remove(os.path.join(DATA, "media", "newer.txt"))


def run_launcher(env, as_user=None, launcher=None):
    """The launcher without a display; returns (exit code, stderr)."""
    cmd = [launcher or LAUNCHER]
    if as_user:
        cmd = ["setpriv", "--reuid=%s" % as_user, "--regid=%s" % as_user, "--clear-groups"] + cmd
    full = {"PATH": os.environ["PATH"]}
    full.update(env)
    out = subprocess.run(cmd, env=full, capture_output=True, text=True, timeout=60,
                         cwd=SCRATCH)
    return out.returncode, out.stderr


def game_ran(rc, err):
    """Without a display the game itself ends at once: the launcher got that far."""
    return rc == 1 and "cannot start the Allegro library" in err


def test_settings_from_the_old_place():
    """Settings an earlier version kept in the data folder move to the config folder
    once and are used from there; when the config folder already has settings, the
    old file is set aside, and neither is overwritten."""
    home = scratch("old-place")
    os.makedirs(player_dir(home))
    old = os.path.join(player_dir(home), "settings.ini")
    with open(old, "w") as f:
        f.write("[gfx]\nwidth = 640 ; edited\n")
    rc, err = run_launcher({"HOME": home})
    check(game_ran(rc, err), "first start: exit code %s, stderr %r" % (rc, err))
    settings = os.path.join(config_dir(home), "settings.ini")
    check(open(settings).read() == "[gfx]\nwidth = 640 ; edited\n",
          "the edited settings did not move to %s" % settings)
    check(os.path.islink(old) and os.path.samefile(old, settings),
          "the data folder's settings.ini does not lead to the moved file")
    check(run_launcher({"HOME": home}) == (rc, err), "a second start differs")
    check(open(settings).read() == "[gfx]\nwidth = 640 ; edited\n",
          "a second start changed the moved settings")

    # Both places hold settings: the config folder's are kept, the old ones set aside.
    os.remove(old)
    with open(old, "w") as f:
        f.write("older\n")
    rc, err = run_launcher({"HOME": home})
    check(game_ran(rc, err), "start with both: exit code %s, stderr %r" % (rc, err))
    check(open(settings).read() == "[gfx]\nwidth = 640 ; edited\n",
          "the config folder's settings were overwritten")
    check(open(old + ".old").read() == "older\n", "the old settings were not set aside")
    check(os.path.samefile(old, settings), "settings.ini does not lead to the config folder")


def test_players_own_link_and_a_read_only_config_folder():
    """A link the player put at the data folder's settings.ini, to settings of their
    own, stays; and a config folder the player cannot write starts the game when it
    already holds settings.ini."""
    home = scratch("own-link")
    rc, err = run_launcher({"HOME": home})
    check(game_ran(rc, err), "first start: exit code %s, stderr %r" % (rc, err))
    own = os.path.join(home, "my-settings.ini")
    with open(own, "w") as f:
        f.write("[gfx]\nwidth = 640\n")
    here = os.path.join(player_dir(home), "settings.ini")
    os.remove(here)
    os.symlink(own, here)
    rc, err = run_launcher({"HOME": home})
    check(game_ran(rc, err), "own link: exit code %s, stderr %r" % (rc, err))
    check(os.readlink(here) == own, "the player's link now leads to %s" % os.readlink(here))

    # Permissions do not stop root: this runs as an unprivileged user.
    as_user = os.geteuid() == 0
    home = (others_scratch if as_user else scratch)("read-only-config")
    os.makedirs(player_dir(home))
    for top in (home, os.path.dirname(os.path.dirname(player_dir(home))),
                os.path.dirname(player_dir(home)), player_dir(home)):
        os.chmod(top, 0o777)
    os.makedirs(config_dir(home))
    shutil.copy(os.path.join(DATA, "settings.ini"), config_dir(home))
    os.chmod(config_dir(home), 0o555)
    rc, err = run_launcher({"HOME": home}, "65534" if as_user else None,
                           for_others(PREFIX, LAUNCHER) if as_user else None)
    check(game_ran(rc, err), "read-only config folder: exit code %s, stderr %r" % (rc, err))


def test_where_the_folders_go():
    """The launcher's good cases: where the player's folders go, and that the game
    starts (here without a display, so it ends at once with its own message)."""
    def relative_xdg(home):
        return {"HOME": home, "XDG_DATA_HOME": "data", "XDG_CONFIG_HOME": "conf"}, \
            player_dir(home), config_dir(home)

    def absolute_xdg(home):
        return {"HOME": home, "XDG_DATA_HOME": home + "/d", "XDG_CONFIG_HOME": home + "/c"}, \
            home + "/d/pluffet", home + "/c/pluffet"

    def no_home(home):
        return {"XDG_DATA_HOME": home + "/d", "XDG_CONFIG_HOME": home + "/c"}, \
            home + "/d/pluffet", home + "/c/pluffet"

    def home_with_a_space(home):
        home = os.path.join(home, "a b")
        return {"HOME": home}, player_dir(home), config_dir(home)

    cases = [("relative XDG_DATA_HOME and XDG_CONFIG_HOME are ignored", relative_xdg, None),
             ("absolute XDG_DATA_HOME and XDG_CONFIG_HOME", absolute_xdg, None),
             ("no HOME, both XDG folders given", no_home, None),
             ("a HOME with a space", home_with_a_space, None),
             ("started through a symlink", lambda h: ({"HOME": h}, player_dir(h), config_dir(h)),
              "link")]
    for name, make, how in cases:
        home = scratch("good", name.replace(" ", "-"))
        os.makedirs(home)
        env, data_dir, conf_dir = make(home)
        launcher = None
        if how == "link":
            launcher = os.path.join(home, "bin", "pluffet")
            os.makedirs(os.path.dirname(launcher))
            os.symlink(LAUNCHER, launcher)
        rc, err = run_launcher(env, launcher=launcher)
        check(game_ran(rc, err), "%s: exit code %s, stderr %r" % (name, rc, err))
        check(os.path.isfile(os.path.join(conf_dir, "settings.ini"))
              and os.path.samefile(os.path.join(data_dir, "settings.ini"),
                                   os.path.join(conf_dir, "settings.ini")),
              "%s: no settings in %s linked from %s" % (name, conf_dir, data_dir))
        check(os.path.isfile(os.path.join(data_dir, "media", "level01.txt")),
              "%s: no media in %s" % (name, data_dir))


def test_unusable_player_folder():
    """A player's folder, or the installed game, that cannot be used: one line naming
    the path (or the missing variables), exit 1 before the game starts, and nothing
    half set up."""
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

    def read_only_config(home):
        os.makedirs(player_dir(home))
        os.chmod(player_dir(home), 0o777)  # the data folder is fine, even for a user
        os.makedirs(config_dir(home))
        os.chmod(config_dir(home), 0o555)
        return config_dir(home)

    def config_file_in_the_way(home):
        os.makedirs(os.path.dirname(config_dir(home)))
        open(config_dir(home), "w").close()
        return config_dir(home)

    def config_under_a_file(home):
        os.makedirs(home)
        open(os.path.join(home, "conf"), "w").close()
        return os.path.join(home, "conf", "pluffet")

    def settings_a_folder(home):
        os.makedirs(os.path.join(config_dir(home), "settings.ini"))
        return os.path.join(config_dir(home), "settings.ini")

    def media_a_file(home):
        os.makedirs(player_dir(home))
        open(os.path.join(player_dir(home), "media"), "w").close()
        return os.path.join(player_dir(home), "media")

    def no_home(home):
        os.makedirs(home)
        return "XDG_DATA_HOME nor HOME"

    def no_home_for_config(home):
        os.makedirs(home)
        return "XDG_CONFIG_HOME nor HOME"

    def incomplete_install(home):
        os.makedirs(home)
        prefix = os.path.join(home, "prefix")
        shutil.copytree(PREFIX, prefix, symlinks=True)
        os.remove(os.path.join(prefix, "lib", "pluffet", "pluffet"))
        return os.path.join(prefix, "lib", "pluffet", "pluffet")

    # name, set-up (gives what the message must name), runs as a user, environment
    cases = [("read-only home", read_only_home, True, {}),
             ("a file where the folder should be", file_in_the_way, False, {}),
             ("a read-only folder", read_only_folder, True, {}),
             ("XDG_DATA_HOME below a file", xdg_under_a_file, False,
              {"XDG_DATA_HOME": "%(home)s/data"}),
             ("a read-only config folder", read_only_config, True, {}),
             ("a file where the config folder should be", config_file_in_the_way, False, {}),
             ("XDG_CONFIG_HOME below a file", config_under_a_file, False,
              {"XDG_CONFIG_HOME": "%(home)s/conf"}),
             ("a folder where the settings file should be", settings_a_folder, False, {}),
             ("media that cannot be set up in a writable folder", media_a_file, False, {}),
             ("no HOME and no XDG_DATA_HOME", no_home, False, {"HOME": None}),
             ("no HOME, a relative XDG_CONFIG_HOME", no_home_for_config, False,
              {"HOME": None, "XDG_DATA_HOME": "%(home)s/data", "XDG_CONFIG_HOME": "conf"}),
             ("an incomplete install", incomplete_install, False, {}),
             ("a relative HOME", lambda home: os.makedirs(home) or "relative/home", False,
              {"HOME": "relative/home"})]
    for name, make, needs_user, extra in cases:
        as_user = user if needs_user else None
        home = (others_scratch if as_user else scratch)("bad", name.replace(" ", "-"))
        os.makedirs(os.path.dirname(home), exist_ok=True)
        os.chmod(os.path.dirname(home), 0o755)
        path = make(home)
        env = {"HOME": home}
        env.update({k: v % {"home": home} for k, v in extra.items() if v is not None})
        env = {k: v for k, v in env.items() if extra.get(k, "") is not None}
        launcher = for_others(PREFIX, LAUNCHER) if as_user else None
        if make is incomplete_install:
            launcher = os.path.join(home, "prefix", "bin", "pluffet")
        rc, err = run_launcher(env, as_user, launcher)
        check(rc == 1, "%s: exit code %s, stderr %r" % (name, rc, err))
        check(path in err and err.startswith("pluffet: ") and err.count("\n") == 1
              and "Allegro" not in err,
              "%s: stderr is not one line naming %s: %r" % (name, path, err))
        if os.path.isdir(path) and not path.endswith("settings.ini"):
            check(os.listdir(path) == [], "%s: left %s behind" % (name, os.listdir(path)))


def test_uninstall():
    """make uninstall removes every file the install put in place, and the game's own
    folders; a second one says there is nothing to remove."""
    prefix = scratch("uninstall-prefix")
    install(prefix)
    check(os.path.exists(os.path.join(prefix, "lib", "pluffet", "pluffet")), "nothing installed")
    make = ["make", "-C", SOURCE_DIR, "uninstall", "BUILD=" + BUILD_DIR, "PREFIX=" + prefix]
    out = subprocess.run(make, capture_output=True, text=True, timeout=60)
    check(out.returncode == 0, "make uninstall failed: %s%s" % (out.stdout, out.stderr))
    left = [os.path.join(top, f) for top, _, files in os.walk(prefix) for f in files]
    check(left == [], "left after make uninstall: %s" % left[:10])
    for folder in ("lib/pluffet", "share/pluffet", "share/doc/pluffet"):
        check(not os.path.exists(os.path.join(prefix, folder)), "%s was left" % folder)
    again = subprocess.run(make, capture_output=True, text=True, timeout=60)
    check(again.returncode != 0 and "nothing was installed" in again.stderr,
          "a second make uninstall: %s" % again.stderr)


def test_command_line():
    """pluffet --version and --help answer through the launcher, without a display and
    without making the player's folders; anything else is one line and exit code 2.
    --play and --record go to the player's folder with their FILE, --host and --join
    to the player's folder."""
    first = open(os.path.join(SOURCE_DIR, "packaging", "changelog")).readline()
    version = re.match(r"pluffet \(([^)]+)\)", first).group(1)
    home = scratch("command-line-home")
    os.makedirs(home)
    env = {"PATH": os.environ["PATH"], "HOME": home}
    cases = [(["--version"], 0, "Pluffet %s\n" % version), (["--help"], 0, "Usage: pluffet"),
             (["--fullscreen"], 2, None), (["--version", "extra"], 2, None)]
    for args, code, out_start in cases:
        out = subprocess.run([LAUNCHER] + args, env=env, capture_output=True, text=True,
                             timeout=30, cwd=SCRATCH)
        check(out.returncode == code, "%s: exit %s, %s" % (args, out.returncode, out.stderr))
        if out_start:
            check(out.stdout.startswith(out_start) and out.stderr == "",
                  "%s printed %r, %r" % (args, out.stdout[:200], out.stderr))
        else:
            check(out.stdout == "" and out.stderr.count("\n") == 1
                  and out.stderr.startswith("pluffet: "), "%s: %r" % (args, out.stderr))
    check(os.listdir(home) == [], "folders made for an answer: %s" % os.listdir(home))
    # A recorded game plays in the player's folder, its FILE named from where the call
    # was made: a bad one is one line and exit code 2, before any window.
    junk = scratch("junk.pfr")
    with open(junk, "w") as f:
        f.write("no recorded game")
    play_home = scratch("command-line-play-home")
    os.makedirs(play_home)
    for args in (["--play", "junk.pfr"], ["--fast", "--play=junk.pfr"]):
        out = subprocess.run([LAUNCHER] + args, env=dict(env, HOME=play_home),
                             capture_output=True, text=True, timeout=30, cwd=SCRATCH)
        check(out.returncode == 2
              and out.stderr == "pluffet: %s is not a recorded game of Pluffet\n" % junk,
              "%s: exit %s, %r" % (args, out.returncode, out.stderr))
    check(os.path.isdir(player_dir(play_home)), "no player's folder for a recorded game")
    # A game on two machines plays in the player's folder too: the game itself refuses a
    # bad port or address there.
    net_home = scratch("command-line-net-home")
    os.makedirs(net_home)
    for args, named in ((["--host", "0"], "'0' is no port"),
                        (["--join=box:0"], "'box:0' is no IPv4 address")):
        out = subprocess.run([LAUNCHER] + args, env=dict(env, HOME=net_home),
                             capture_output=True, text=True, timeout=30, cwd=SCRATCH)
        check(out.returncode == 2 and named in out.stderr and out.stderr.count("\n") == 1,
              "%s: exit %s, %r" % (args, out.returncode, out.stderr))
    check(os.path.isdir(player_dir(net_home)), "no player's folder for a game on two machines")


def test_exit_code_passes_through():
    """The game's own failure reaches the caller: with no display it ends with 1."""
    home = scratch("no-display-home")
    os.makedirs(home)
    rc, err = run_launcher({"HOME": home})
    check(rc == 1 and "cannot start the Allegro library" in err,
          "exit code %s, stderr %r" % (rc, err))


def test_configure_without_test_libraries():
    """A player's build: configured with the tests off, it needs neither GoogleTest nor
    Google Benchmark, and has the game and its run folder to build."""
    if sanitizer_build():
        raise Skip("checked once, in the release build")
    build = scratch("game-only-build")
    out = subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", build, "-DBUILD_TESTING=OFF",
                          "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                          "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"],
                         capture_output=True, text=True, timeout=300)
    check(out.returncode == 0, "configure without the test libraries failed: %s%s"
          % (out.stdout[-2000:], out.stderr[-2000:]))
    targets = subprocess.run(["cmake", "--build", build, "--target", "help"],
                             capture_output=True, text=True, timeout=120).stdout
    names = set(re.findall(r"^\.\.\. (\S+)", targets, re.M))
    check({"pluffet", "rundir"} <= names, "targets: %s" % sorted(names))
    check(not any(n.startswith(("test_", "bench_")) for n in names),
          "tests or benchmarks in a build without them: %s" % sorted(names))


def make_package(out_dir, umask=0o022):
    out = subprocess.run(["cpack", "-G", "DEB", "--config",
                          os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", out_dir],
                         capture_output=True, text=True, timeout=600, cwd=BUILD_DIR,
                         preexec_fn=lambda: os.umask(umask))
    check(out.returncode == 0, "cpack failed: %s%s" % (out.stdout[-2000:], out.stderr[-2000:]))
    return glob.glob(os.path.join(out_dir, "*.deb"))


def test_debian_package():
    """make package's generator: the .deb's name, control fields and files; the same
    bytes when made again later; extracted with dpkg-deb -x, its launcher runs the game
    like an installed one."""
    if not shutil.which("dpkg-deb") or not shutil.which("cpack"):
        raise Skip("no dpkg-deb or cpack")
    if sanitizer_build():
        raise Skip("built and checked once, in the release build")
    out_dir = scratch("package")
    # Built under the strictest umask a builder may have, and again under a loose one.
    debs = make_package(out_dir, umask=0o077)
    first = open(os.path.join(SOURCE_DIR, "packaging", "changelog")).readline()
    version = re.match(r"pluffet \(([^)]+)\)", first).group(1)
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                          text=True).stdout.strip()
    check([os.path.basename(d) for d in debs] == ["pluffet_%s_%s.deb" % (version, arch)],
          "packages made: %s" % debs)
    deb = debs[0]
    # Made again a while later, from files touched since: not a byte differs.
    time.sleep(1.1)
    os.utime(os.path.join(BUILD_DIR, "pluffet"))
    again = make_package(scratch("package-again"), umask=0o002)
    check(open(deb, "rb").read() == open(again[0], "rb").read(),
          "the package is not the same when made again under another umask")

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
    # The game's fatal messages need xmessage in a window.
    xmessage = subprocess.run(["dpkg", "-S", "/usr/bin/xmessage"], capture_output=True,
                              text=True).stdout.split(":")[0]
    check(xmessage and re.search(r"\b%s\b" % re.escape(xmessage),
                                 field("Recommends") + ", " + field("Depends")),
          "neither Recommends nor Depends has %r" % xmessage)
    description = field("Description").splitlines()
    check(len(description) > 2 and description[0], "description: %s" % description)
    check("gamepad" in " ".join(description), "the description names no gamepads: %s" % description)

    listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True).stdout
    files = {line.split()[5] for line in listing.splitlines()}
    for rel in (["usr/games/pluffet", "usr/lib/pluffet/pluffet", "usr/share/pluffet/settings.ini",
                 "usr/share/pluffet/media/level01.txt", "usr/share/applications/pluffet.desktop",
                 "usr/share/man/man6/pluffet.6.gz", "usr/share/doc/pluffet/copyright",
                 "usr/share/doc/pluffet/changelog.gz",
                 "usr/share/metainfo/example.pluffet.pluffet.metainfo.xml"]
                + ["usr/share/icons/hicolor/%dx%d/apps/pluffet.png" % (n, n)
                   for n in ICON_SIZES]):
        check("./" + rel in files, "the package lacks /%s" % rel)
    owners = {tuple(line.split()[1].split("/")) for line in listing.splitlines()}
    check(owners == {("root", "root")}, "file owners: %s" % owners)
    # Debian's modes, whatever the umask: lintian's non-standard-dir-perm and
    # non-standard-file-perm otherwise, and a game other users cannot read.
    programs = {"./usr/games/pluffet", "./usr/lib/pluffet/pluffet"}
    for line in listing.splitlines():
        mode, path = line.split()[0], line.split()[5]
        want = ("drwxr-xr-x" if mode.startswith("d") else
                "-rwxr-xr-x" if path in programs else "-rw-r--r--")
        check(mode == want, "%s has mode %s, not %s" % (path, mode, want))
    members = subprocess.run(["ar", "tv", deb], capture_output=True, text=True).stdout
    check(all(m.startswith("rw-r--r--") for m in members.splitlines()),
          "the .deb's members: %s" % members)

    root = scratch("extracted")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    check_tree(os.path.join(root, "usr"), programs="games")
    home = scratch("package-home")
    os.makedirs(home)
    data = os.path.join(root, "usr", "share", "pluffet")
    with launch(os.path.join(root, "usr", "games", "pluffet"), home) as game:
        play_to_title_and_quit(game, os.path.join(data, "media"))
    check_player_media(home, data)
    # Another user starts the game from the package built under umask 077: the
    # launcher reaches the game (which, without a display, ends at once).
    if os.geteuid() == 0:
        other_home = others_scratch("package-other-home")
        os.makedirs(other_home)
        os.chown(other_home, 65534, 65534)
        rc, err = run_launcher({"HOME": other_home}, as_user="65534",
                               launcher=for_others(root, os.path.join(root, "usr", "games",
                                                                      "pluffet")))
        check(game_ran(rc, err), "another user cannot start the game: exit %s, %s" % (rc, err))


if __name__ == "__main__":
    try:
        run([test_installed_tree, test_first_start_makes_the_player_folders,
             test_edited_settings_survive_reinstall_and_media_follow,
             test_settings_from_the_old_place, test_players_own_link_and_a_read_only_config_folder,
             test_where_the_folders_go,
             test_unusable_player_folder, test_command_line, test_uninstall,
             test_exit_code_passes_through,
             test_configure_without_test_libraries, test_debian_package])
    finally:
        for place in {SCRATCH, OTHERS_SCRATCH} - {None}:
            for top, dirs, _ in os.walk(place):  # read-only cases, so the clean-up may go in
                for d in dirs:
                    os.chmod(os.path.join(top, d), 0o755)
            if os.environ.get("PLUFFET_KEEP_E2E"):
                print("kept", place)
            else:
                shutil.rmtree(place, ignore_errors=True)
