"""End-to-end harness: the real game in a real X window under Xvfb.

Each Game gets its own Xvfb server, a scratch run directory holding settings.ini and
a copy of the generated media, and a HOME whose .asoundrc routes ALSA where the test
wants it. Keys go to the window with xdotool; screenshots come from xwd. Every wait
polls with a time bound, so the tests hold on a loaded machine.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BIN = os.environ.get("PLUFFET_BIN", "")
RUN_DIR = os.environ.get("PLUFFET_RUN_DIR", "")
SOURCE_DIR = os.environ.get("PLUFFET_SOURCE_DIR", "")

# The harness's default display: a 640x400 window, so each logical pixel is a 2x2
# block at the window's top-left (with no window manager the window sits at 0, 0).
# One frame a tick, as the shipped settings.ini has it: with the cap off a game in a
# round draws as fast as it can, over half a core, and the suite runs many games at
# once. The round is tested with the cap off too (test_round).
DEFAULT_GFX = {"width": 640, "height": 400, "window": 1, "stretch": 0, "2xSAI": 0,
               "frame_cap": 1}

# Sound routed through ALSA so the library's real driver installs. fragsize 441 keeps
# the null device playing in real time, so voices end when they should.
SOUND_SECTIONS = {
    "null": {"digi_card": "ALSA", "alsa_device": "null", "alsa_fragsize": "441"},
    "capture": {"digi_card": "ALSA", "alsa_fragsize": "441"},
    "none": {"digi_card": "0", "midi_card": "0"},
}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout, what, interval=0.1):
    """Polls predicate until it returns a true value; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = predicate()
        if last:
            return last
        if time.monotonic() > deadline:
            raise Failure("timed out after %.1fs waiting for %s" % (timeout, what))
        time.sleep(interval)


class Screenshot:
    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    def pixel(self, x, y):
        """(r, g, b) of a screen pixel."""
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def save_png(self, path):
        ppm = b"P6\n%d %d\n255\n" % (self.width, self.height) + self.data
        subprocess.run(["pnmtopng"], input=ppm, stdout=open(path, "wb"),
                       stderr=subprocess.DEVNULL, check=True)


def parse_ppm(raw):
    # P6 header: magic, width, height, maxval, each separated by white space.
    fields = []
    pos = 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not raw[pos:pos + 1].isspace():
            pos += 1
        fields.append(raw[start:pos])
    pos += 1
    check(fields[0] == b"P6", "screenshot is not a PPM")
    w, h = int(fields[1]), int(fields[2])
    if int(fields[3]) > 255:
        # Two bytes a sample, most significant first (xwdtopnm gives these for some
        # windows): keep the high bytes.
        return Screenshot(w, h, raw[pos:pos + w * h * 6][0::2])
    return Screenshot(w, h, raw[pos:pos + w * h * 3])


def stop_process(proc):
    """Asks a helper process to end, and ends it if it has not within five seconds."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Xvfb:
    def __init__(self, size="1024x768x24"):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            # -noreset: by default the server resets when its last client leaves, and
            # turns new clients away meanwhile; a probe or an xdotool call that ends
            # just before the game connects would then fail the game's start.
            ["Xvfb", "-displayfd", str(w), "-screen", "0", size, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise Failure("Xvfb did not start")
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        # Ready by its own word; make sure a client really gets in before the game tries.
        wait_for(self.accepts_clients, 20, "Xvfb %s to accept clients" % self.display)

    def accepts_clients(self):
        if self.proc.poll() is not None:
            raise Failure("Xvfb %s exited" % self.display)
        probe = subprocess.run(["xdpyinfo", "-display", self.display],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return probe.returncode == 0

    def stop(self):
        stop_process(self.proc)


class WindowManager:
    """openbox on a test's X server, as a player's desktop has a window manager: ready
    once it names its check window on the root window, as the EWMH asks."""

    def __init__(self, display, home):
        env = dict(os.environ, DISPLAY=display, HOME=home)
        self.display = display
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self.ready, 20, "openbox on %s" % display)

    def ready(self):
        if self.proc.poll() is not None:
            raise Failure("openbox on %s exited with %s" % (self.display, self.proc.returncode))
        out = subprocess.run(["xprop", "-root", "-display", self.display,
                              "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True)
        return "window id" in out.stdout

    def stop(self):
        stop_process(self.proc)


class Game:
    """One run of the game. Use as a context manager; everything is cleaned up. With
    wm=True an openbox runs on its X server; the game's window is then where openbox
    puts it, and screenshots are of that window alone. `args` is the game's command line."""

    def __init__(self, gfx=None, sound="null", settings_extra="", media=True,
                 settings_text=None, xmessage=False, name="game", env=None, wm=False, args=(),
                 xvfb=None):
        self.gfx = dict(DEFAULT_GFX)
        self.gfx.update(gfx or {})
        self.sound = sound
        self.name = name
        self.root = tempfile.mkdtemp(prefix="pluffet-e2e-")
        self.run_dir = os.path.join(self.root, "run")
        self.home = os.path.join(self.root, "home")
        self.capture_path = os.path.join(self.root, "audio.raw")
        os.makedirs(self.run_dir)
        os.makedirs(self.home)
        if media:
            shutil.copytree(os.path.join(RUN_DIR, "media"), os.path.join(self.run_dir, "media"))
        if settings_text is None:
            settings_text = self._settings() + settings_extra
        if settings_text is not False:
            with open(os.path.join(self.run_dir, "settings.ini"), "w") as f:
                f.write(settings_text)
        if sound == "capture":
            with open(os.path.join(self.home, ".asoundrc"), "w") as f:
                f.write('pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n'
                        % self.capture_path)
        self.xmessage = xmessage
        self.extra_env = env or {}
        self.wm = wm
        self.args = [str(a) for a in args]  # the game's command line
        # What runs the game: the build's, unless a test runs it otherwise (as another
        # user, say).
        self.command = [BIN]
        # An X server the caller keeps for several games in turn, or None for one of the
        # game's own, started and stopped with it.
        self.shared_xvfb = xvfb
        self.manager = None
        self.xvfb = None
        self.proc = None
        self.window = None

    def _settings(self):
        lines = ["[gfx]"] + ["%s = %s" % kv for kv in self.gfx.items()]
        lines += ["", "[sound]"] + ["%s = %s" % kv for kv in SOUND_SECTIONS[self.sound].items()]
        # No download server unless a test sets one up: an address that refuses at once.
        lines += ["", "[curl]", "host = 127.0.0.1:9", ""]
        return "\n".join(lines) + "\n"

    def path(self, relative):
        return os.path.join(self.run_dir, relative)

    def use_media_server(self, port):
        """Points the written settings.ini's download host at a loopback server."""
        settings = self.path("settings.ini")
        text = open(settings).read().replace("host = 127.0.0.1:9", "host = 127.0.0.1:%d" % port)
        with open(settings, "w") as f:
            f.write(text)

    # --- process -------------------------------------------------------------------

    def start(self, wait_window=True, attempts=3):
        self._launch()
        while wait_window:
            try:
                self.wait_window()
                break
            except Failure:
                # A display that turned a client away is the test machine's trouble,
                # not the game's: try again on a fresh one, a bounded number of times.
                attempts -= 1
                if attempts == 0 or not self.x_connection_refused():
                    raise
                print("the game could not connect to %s; retrying on a new display"
                      % self.xvfb.display)
                self.stdout.close()
                self.stderr.close()
                self._stop_display()
                self._launch()
        return self

    def x_connection_refused(self):
        return (self.proc.poll() == 1
                and "cannot start the Allegro library" in self.read_stderr())

    def _launch(self):
        self.xvfb = self.shared_xvfb or Xvfb()
        if self.wm:
            self.manager = WindowManager(self.xvfb.display, self.home)
        env = dict(os.environ)
        env["DISPLAY"] = self.xvfb.display
        env["HOME"] = self.home
        if not self.xmessage:
            # Without xmessage on PATH the library writes its messages to stderr.
            empty = os.path.join(self.root, "bin")
            os.makedirs(empty, exist_ok=True)
            env["PATH"] = empty
        env.update(self.extra_env)
        self.stdout = open(os.path.join(self.root, "stdout.txt"), "wb")
        self.stderr = open(os.path.join(self.root, "stderr.txt"), "wb")
        wrap = os.environ.get("PLUFFET_WRAP", "").split()
        self.proc = subprocess.Popen(wrap + self.command + self.args, cwd=self.run_dir, env=env,
                                     stdout=self.stdout, stderr=self.stderr)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    def sanitizer_reports(self):
        """Reports of the sanitizer build in the game's output, if any."""
        text = self.read_stderr() if hasattr(self, "stderr") else ""
        markers = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
        return [line for line in text.splitlines() if any(m in line for m in markers)]

    def stop(self):
        reports = self.sanitizer_reports() if self.proc else []
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._stop_display()
        for f in ("stdout", "stderr"):
            if hasattr(self, f):
                getattr(self, f).close()
        if reports:
            print(open(os.path.join(self.root, "stderr.txt"), errors="replace").read())
        if os.environ.get("PLUFFET_KEEP_E2E"):
            print("kept", self.root)
        else:
            shutil.rmtree(self.root, ignore_errors=True)
        if reports:
            raise Failure("sanitizer reports: %s" % reports[:3])

    def _stop_display(self):
        if self.manager:
            self.manager.stop()
            self.manager = None
        if self.xvfb and self.xvfb is not self.shared_xvfb:
            self.xvfb.stop()

    def xenv(self):
        return dict(os.environ, DISPLAY=self.xvfb.display)

    def xdotool(self, *args, timeout=10):
        out = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.xenv(),
                             capture_output=True, timeout=timeout)
        return out.stdout.decode()

    def find_window(self):
        ids = self.xdotool("search", "--name", "^Pluffet$").split()
        return ids[0] if ids else None

    def wait_window(self, timeout=30):
        def found():
            if self.proc.poll() is not None:
                raise Failure("game exited with %s before its window appeared; output: %s"
                              % (self.proc.returncode, self.read_stdout()))
            return self.find_window()
        self.window = wait_for(found, timeout, "the Pluffet window")
        return self.window

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("game did not exit within %ds" % timeout)

    def alive(self):
        return self.proc.poll() is None

    def read_stderr(self):
        self.stderr.flush()
        with open(os.path.join(self.root, "stderr.txt"), "rb") as f:
            return f.read().decode(errors="replace")

    def read_stdout(self):
        """The library writes allegro_message texts here when xmessage is not on PATH."""
        self.stdout.flush()
        with open(os.path.join(self.root, "stdout.txt"), "rb") as f:
            return f.read().decode(errors="replace")

    # --- keyboard ------------------------------------------------------------------

    def keydown(self, *keys):
        self.xdotool("keydown", "--window", self.window, *keys)

    def keyup(self, *keys):
        self.xdotool("keyup", "--window", self.window, *keys)

    def press(self, *keys, hold=0.12):
        """Presses keys together, holds them long enough for the key array, releases."""
        self.keydown(*keys)
        time.sleep(hold)
        self.keyup(*keys)

    def hold(self, keys, seconds):
        self.keydown(*keys)
        time.sleep(seconds)
        self.keyup(*keys)

    # --- screen --------------------------------------------------------------------

    def screenshot(self):
        where = ["-id", self.window] if self.wm and self.window else ["-root"]
        xwd = subprocess.run(["xwd", "-silent"] + where, env=self.xenv(),
                             capture_output=True, timeout=20, check=True).stdout
        ppm = subprocess.run(["xwdtopnm"], input=xwd, capture_output=True, timeout=20,
                             check=True).stdout
        return parse_ppm(ppm)

    def scale(self):
        """Screen pixels per logical pixel in the harness's plain/stretched modes."""
        w, h = self.gfx["width"], self.gfx["height"]
        return max(1, min(w // 320, h // 200))

    def logical_pixel(self, shot, x, y):
        """Colour of a pixel of the game's 320x200 picture (window at 0, 0)."""
        k = self.scale()
        ox = (self.gfx["width"] - 320 * k) // 2 if k == 1 else 0
        oy = (self.gfx["height"] - 200 * k) // 2 if k == 1 else 0
        if k > 1:
            ox = self.gfx["width"] // 2 - 160 * k
            oy = self.gfx["height"] // 2 - 100 * k
        return shot.pixel(ox + x * k + k // 2, oy + y * k + k // 2)

    def wait_screen(self, predicate, timeout, what):
        """Polls screenshots until predicate(shot) holds; returns that screenshot."""
        def attempt():
            if self.proc.poll() is not None:
                raise Failure("game exited with %s while waiting for %s; stderr: %s"
                              % (self.proc.returncode, what, self.read_stderr()))
            shot = self.screenshot()
            return shot if predicate(shot) else None
        return wait_for(attempt, timeout, what, interval=0.2)

    def save_screenshot(self, shot, name):
        out = os.environ.get("PLUFFET_E2E_SHOTS")
        if out:
            os.makedirs(out, exist_ok=True)
            shot.save_png(os.path.join(out, name + ".png"))

    # --- sound ---------------------------------------------------------------------

    def captured_audio(self):
        """Captured stereo frames as (left, right) signed 16-bit, 44100 Hz."""
        import array
        with open(self.capture_path, "rb") as f:
            raw = f.read()
        samples = array.array("H")
        samples.frombytes(raw[: len(raw) // 4 * 4])
        if sys.byteorder != "little":
            samples.byteswap()
        return [s - 32768 for s in samples]


def audio_mark(game):
    """How much audio the game has captured so far, as a byte offset into its capture."""
    return os.path.getsize(game.capture_path) if os.path.exists(game.capture_path) else 0


def loudness(game, start, end):
    """Mean absolute sample value of the captured audio between two byte offsets."""
    samples = game.captured_audio()[start // 2:end // 2]
    check(samples, "no audio captured between %d and %d" % (start, end))
    return sum(abs(s) for s in samples) / len(samples)


class Skip(Exception):
    """Raised by a test that does not apply to this build; CTest shows it as skipped."""


SKIP_EXIT_CODE = 77


def outcome_of(test):
    """Runs one test function and reports it: "pass", "skip" or "fail"."""
    start = time.monotonic()
    try:
        test()
        print("PASS %s (%.1fs)" % (test.__name__, time.monotonic() - start))
        return "pass"
    except Skip as e:
        print("SKIP %s: %s" % (test.__name__, e))
        return "skip"
    except Exception as e:  # report and go on with the next test
        print("FAIL %s: %s: %s" % (test.__name__, type(e).__name__, e))
        return "fail"


def finish(outcomes):
    """Exits non-zero on any failure; when every test skipped, with SKIP_EXIT_CODE so
    CTest reports a skip."""
    if "fail" in outcomes:
        sys.exit(1)
    sys.exit(SKIP_EXIT_CODE if all(o == "skip" for o in outcomes) else 0)


def run(tests):
    """Runs test functions in order, reports each, exits non-zero on any failure."""
    finish([outcome_of(test) for test in tests])


def run_together(tests):
    """Runs test functions side by side, each in a thread of its own; they keep to as
    many games at once as they were given between them."""
    from concurrent.futures import ThreadPoolExecutor
    with ThreadPoolExecutor(max_workers=len(tests)) as pool:
        finish(list(pool.map(outcome_of, tests)))
