"""Recorded games for the end-to-end tests: a reader of the file of its own, written from
the layout the game documents (so a test does not take the game's word for what the
file holds), the long recording a helper writes in no real time, and the game playing a
recording back as fast as it can."""

import os
import re
import struct
import subprocess
import tempfile

from harness import RUN_DIR, Game, check

MAGIC = b"PLUFFREC"
HEADER_SIZE = 46
MARK_BIT = 0x8000
MARK_CHECKSUM = 0x8001
MARK_END = 0x8002
CHECKSUM_EVERY = 60
FORMAT_AT = 8  # u16: the format version
ROUND_AT = 27  # u8: the round
LEVEL_CHECKSUM_AT = 28  # u64: the checksum of the level's tiles
SETTINGS_AT = 44  # u16: how many setting rows follow the header, 8 bytes each
# Where the players' keys and the game's commands sit in a tick's word.
PLAYER_BITS = (0, 5)
ESC_HELD, ESC_PRESSED, PAUSE_PRESSED = 1 << 10, 1 << 11, 1 << 13


def tick_at(tick):
    """Where tick `tick` (from 0) of a recording without setting rows sits: after the
    header, two bytes a tick and ten bytes of checksum after every 60th."""
    return HEADER_SIZE + 2 * tick + (2 + 8) * (tick // CHECKSUM_EVERY)


class Recorded:
    """What a recording file holds: its header's fields, its ticks (one word each), the
    state checksum after every 60th tick, and its end."""

    def __init__(self, path):
        data = open(path, "rb").read()
        check(data[:8] == MAGIC, "%s is not a recording" % path)
        self.format, = struct.unpack_from("<H", data, FORMAT_AT)
        self.players, self.round = data[26], data[27]
        self.level_checksum, self.hurry_up_wait, self.too_late_wait, settings = \
            struct.unpack_from("<QIIH", data, LEVEL_CHECKSUM_AT)
        at = HEADER_SIZE + 8 * settings
        self.ticks, self.checksums = [], []
        self.end_ticks = self.final_checksum = None
        while at < len(data):
            word, = struct.unpack_from("<H", data, at)
            at += 2
            if not word & MARK_BIT:
                self.ticks.append(word)
            elif word == MARK_CHECKSUM:
                check(len(self.ticks) % CHECKSUM_EVERY == 0,
                      "a checksum after tick %d" % len(self.ticks))
                self.checksums.append(struct.unpack_from("<Q", data, at)[0])
                at += 8
            else:
                check(word == MARK_END, "unknown record %#x at byte %d" % (word, at - 2))
                self.end_ticks, self.final_checksum = struct.unpack_from("<IQ", data, at)
                at += 12
                check(at == len(data), "%d bytes after the end" % (len(data) - at))
        check(self.final_checksum is not None, "%s has no end record" % path)
        check(self.end_ticks == len(self.ticks), "the end says %d ticks, the file holds %d"
              % (self.end_ticks, len(self.ticks)))
        check(len(self.checksums) == len(self.ticks) // CHECKSUM_EVERY,
              "%d checksums for %d ticks" % (len(self.checksums), len(self.ticks)))

    def any_tick(self, mask):
        return any(t & mask for t in self.ticks)

    def player_asked(self, player, ask):
        """Whether the player asked for `ask` (an ASK_ bit) on some tick."""
        return self.any_tick(ask << PLAYER_BITS[player])


def scratch_dir():
    """A folder for recordings, under the tests' scratch folder."""
    return tempfile.mkdtemp(prefix="pluffet-rec-")


def make_long_recording(path, short=False):
    """The helper's long two-player round, through the hurry-up and the too-late, written
    to `path`; returns what it printed ("ticks", "hurry-up", "too-late", "checksum").
    With `short`, a few seconds of the same play, left with Esc."""
    helper = os.environ.get("PLUFFET_MAKE_RECORDING", "")
    check(os.path.exists(helper), "no make_recording helper (PLUFFET_MAKE_RECORDING)")
    out = subprocess.run([helper] + (["--short"] if short else []) + [path], cwd=RUN_DIR,
                         capture_output=True, text=True, timeout=120)
    check(out.returncode == 0, "make_recording: exit %d: %s" % (out.returncode, out.stderr))
    said = dict(re.findall(r"^([a-z-]+): (\S+)$", out.stdout, re.M))
    print("%s recording: %s ticks, hurry-up on tick %s, too-late on tick %s"
          % ("short" if short else "long", said["ticks"], said["hurry-up"], said["too-late"]))
    return said


def play_fast(path, sound, name="playback", timeout=120):
    """Plays the recording back with --fast; returns (exit code, the figures it printed,
    stderr)."""
    game = Game(sound=sound, name=name, args=["--play", path, "--fast"])
    try:
        game.start(wait_window=False)
        rc = game.wait_exit(timeout)
        figures = dict(re.findall(r"^([a-z ]+): (\S+)$", game.read_stdout(), re.M))
        return rc, figures, game.read_stderr()
    finally:
        game.stop()


def check_plays_back(path, sound, ticks, checksum):
    """The recording played back fast ends with exit 0 on the tick count and final
    checksum given, never going apart from what was recorded."""
    rc, figures, err = play_fast(path, sound)
    print("played back with sound %s: %s ticks in %ss, %s ticks a second"
          % (sound, figures.get("ticks"), figures.get("seconds"), figures.get("ticks per second")))
    check(rc == 0, "exit code %s with sound %s, stderr: %s" % (rc, sound, err[-600:]))
    check("went apart" not in err, "the playback went apart: %s" % err[-600:])
    check(int(figures.get("ticks", -1)) == ticks,
          "played %s ticks of %d" % (figures.get("ticks"), ticks))
    check(figures.get("checksum") == "%016x" % checksum,
          "final checksum %s, recorded %016x" % (figures.get("checksum"), checksum))


def patched(path, out, at, fmt, value):
    """A copy of the recording at `out` with one field of struct format `fmt` at byte
    `at` replaced."""
    data = bytearray(open(path, "rb").read())
    struct.pack_into(fmt, data, at, value)
    with open(out, "wb") as f:
        f.write(data)
    return out

