# chipsynth.py -- renders the game's chiptune scores (assets/music/*.txt) to samples
#
# A score names its voices (a wave, an envelope, a volume), defines patterns of notes
# and says which patterns each voice plays. Every distinct note is rendered once and
# mixed in by slices, each a whole array at a time (numpy).
# Pieces marked "loop on" are mixed circularly: the tails of the last notes sound over
# the first ones, so the end runs straight into the start without a click.

import functools
import math
import os
import re

import numpy as np

import loudness

NOTE_STEPS = {"c": 0, "d": 2, "e": 4, "f": 5, "g": 7, "a": 9, "b": 11}
COMMENT = re.compile(r"(^|\s)#.*")  # a '#' after a note letter is a sharp
DEFAULT_RATE = 44100
DEFAULT_PEAK = 0.7  # peak level after mixing, as a fraction of full scale
CEILING = 0.95  # the loudest sample a piece levelled by loudness may have

VOICE_DEFAULTS = {
    "wave": "square", "duty": 0.5, "volume": 0.2, "attack": 0.005, "decay": 0.08,
    "sustain": 0.6, "release": 0.05, "gate": 0.9, "transpose": 0,
    "vibrato": 0.0, "vibrato_rate": 5.5, "vibrato_delay": 0.15,
}


class ScoreError(Exception):
    pass


# ---------------------------------------------------------------- parsing

def _number(text, where):
    try:
        return float(text)
    except ValueError:
        raise ScoreError(f"{where}: '{text}' is not a number")


def parse_pitch(text, where):
    """'c4' -> MIDI 60, 'f#5', 'bb3' (B flat)."""
    name = text[0].lower()
    if name not in NOTE_STEPS:
        raise ScoreError(f"{where}: bad note '{text}'")
    rest, step = text[1:], NOTE_STEPS[name]
    if rest[:1] == "#":
        step, rest = step + 1, rest[1:]
    elif rest[:1] == "b" and len(rest) > 1:
        step, rest = step - 1, rest[1:]
    if not rest.isdigit():
        raise ScoreError(f"{where}: bad octave in '{text}'")
    return 12 * (int(rest) + 1) + step


def parse_length(text, where):
    """'4' quarter = 1 beat, '8' eighth, '4.' dotted quarter, '12' triplet eighth."""
    dotted = text.endswith(".")
    digits = text[:-1] if dotted else text
    if not digits.isdigit() or int(digits) == 0:
        raise ScoreError(f"{where}: bad length '/{text}'")
    beats = 4.0 / int(digits)
    return beats * 1.5 if dotted else beats


def _read_lines(path, seen):
    """The score's lines with their places, 'include' lines replaced by the named file."""
    if path in seen:
        raise ScoreError(f"{path}: included twice")
    seen.add(path)
    out = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = COMMENT.sub("", raw).rstrip()
            words = line.split()
            if words[:1] == ["include"] and len(words) == 2:
                out += _read_lines(os.path.join(os.path.dirname(path), words[1]), seen)
            elif words:
                out.append((f"{os.path.basename(path)}:{number}", line))
    return out


def parse_score(path):
    score = {"tempo": 120.0, "meter": 4, "rate": DEFAULT_RATE, "loop": False,
             "peak": DEFAULT_PEAK, "loudness": None, "voices": {}, "patterns": {}, "plays": {}}
    pattern = None
    for where, line in _read_lines(path, set()):
        words = line.split()
        if line[0].isspace():
            if pattern is None:
                raise ScoreError(f"{where}: indented line outside a pattern")
            score["patterns"][pattern] += [(w, where) for w in words]
            continue
        pattern = None
        key, args = words[0], words[1:]
        if key in ("tempo", "peak", "loudness"):
            score[key] = _number(args[0], where)
        elif key in ("meter", "rate"):
            score[key] = int(_number(args[0], where))
        elif key == "loop":
            score["loop"] = args[0] == "on"
        elif key == "voice":
            voice = dict(VOICE_DEFAULTS)
            for arg in args[1:]:
                name, _, value = arg.partition("=")
                if name not in VOICE_DEFAULTS:
                    raise ScoreError(f"{where}: unknown voice setting '{name}'")
                voice[name] = value if name == "wave" else _number(value, where)
            score["voices"][args[0]] = voice
        elif key == "pattern":
            pattern = args[0]
            score["patterns"][pattern] = []
        elif key == "play":
            if args[0] not in score["voices"]:
                raise ScoreError(f"{where}: play for unknown voice '{args[0]}'")
            score["plays"][args[0]] = [(w, where) for w in args[1:]]
        else:
            raise ScoreError(f"{where}: unknown directive '{key}'")
    return score


def _expand(tokens, patterns, depth=0):
    if depth > 8:
        raise ScoreError("patterns nest too deeply")
    for text, where in tokens:
        if text.startswith("@"):
            name, _, times = text[1:].partition("*")
            if name not in patterns:
                raise ScoreError(f"{where}: unknown pattern '{name}'")
            for _ in range(int(times or 1)):
                yield from _expand(patterns[name], patterns, depth + 1)
        else:
            yield text, where


def voice_events(score, voice):
    """[(start beat, length in beats, [pitches or drum names])] and the voice's total beats."""
    events, beat, meter = [], 0.0, score["meter"]
    for text, where in _expand(score["plays"][voice], score["patterns"]):
        if text == "|":
            if abs(beat / meter - round(beat / meter)) > 1e-9:
                raise ScoreError(f"{where}: bar line at beat {beat:g}, not on a bar")
            continue
        notes, slash, length = text.partition("/")
        if not slash:
            raise ScoreError(f"{where}: '{text}' has no length")
        beats = parse_length(length, where)
        if notes != "r":
            if score["voices"][voice]["wave"] == "drums":
                hits = notes.split("+")
                for hit in hits:
                    if hit not in DRUMS:
                        raise ScoreError(f"{where}: unknown drum '{hit}'")
            else:
                hits = [parse_pitch(n, where) for n in notes.split("+")]
            events.append((beat, beats, hits))
        beat += beats
    return events, beat


# ---------------------------------------------------------------- sounds
#
# Every voice is band-limited: a note is read from one cycle of its wave built from its
# harmonics below BAND_TOP (the top ones tapered off), and the drums' noise is filtered
# to below BAND_TOP, so nothing folds back from above half the sampling rate and next to
# nothing sounds above 16 kHz.

BAND_FULL = 12000.0  # Hz: harmonics up to here at their full level,
BAND_TOP = 15000.0   # tapered to nothing here
TABLE = 4096         # points in one cycle of a wave, read with linear interpolation
FINE = 1 << 16       # points of the plain wave the harmonics are measured on


def _band_gains(freqs):
    """Each frequency's gain under the band's top: 1, a raised-cosine taper, then 0."""
    t = np.clip((freqs - BAND_FULL) / (BAND_TOP - BAND_FULL), 0.0, 1.0)
    return 0.5 + 0.5 * np.cos(np.pi * t)


@functools.lru_cache(maxsize=None)
def _plain_spectrum(wave, duty):
    """The harmonics of one cycle of the wave with its steps left sharp, measured on
    FINE points (what folds back among so many is under -90 dB)."""
    return np.fft.rfft(_plain_wave(wave, duty))[:TABLE // 2]


def _plain_wave(wave, duty):
    """One cycle of the wave with its steps left sharp, at FINE points, without DC."""
    phase = np.arange(FINE) / FINE
    if wave == "triangle":
        return 4.0 * np.abs(phase - 0.5) - 1.0
    if wave == "sine":
        return np.sin(2.0 * np.pi * phase)
    pulse = np.where(phase < duty, 1.0, -1.0)
    return pulse - pulse.mean()


def _cycle(wave, duty, top_freq):
    """One cycle of the wave, TABLE points and one more (the first again), holding only
    the harmonics that stay under the band's top when the fundamental is `top_freq`."""
    spectrum = _plain_spectrum(wave, duty)
    harmonics = np.arange(len(spectrum))
    spectrum = spectrum * _band_gains(harmonics * top_freq) * (TABLE / FINE)
    spectrum[0] = 0.0
    cycle = np.fft.irfft(spectrum, TABLE)
    return np.append(cycle, cycle[0])


def _envelope(voice, rate, gate):
    attack = max(1, int(voice["attack"] * rate))
    decay = max(1, int(voice["decay"] * rate))
    release = max(1, int(voice["release"] * rate))
    sustain = voice["sustain"]
    n = np.arange(gate, dtype=float)
    levels = np.where(n < attack, n / attack,
                      np.where(n < attack + decay, 1.0 - (1.0 - sustain) * (n - attack) / decay,
                               sustain))
    end = levels[-1] if gate else 0.0
    return np.concatenate([levels, end * (1.0 - np.arange(release) / release)])


def render_note(voice, midi, gate, rate):
    """One note: gate samples held, then the release."""
    freq = 440.0 * 2.0 ** ((midi + voice["transpose"] - 69) / 12.0)
    levels = _envelope(voice, rate, gate)
    wave, duty = voice["wave"], voice["duty"]
    if wave == "square":
        duty = 0.5
    depth, vrate = voice["vibrato"] / 12.0, voice["vibrato_rate"]
    delay = int(voice["vibrato_delay"] * rate)
    n = np.arange(len(levels))
    steps = np.full(len(levels), freq / rate)
    if depth:
        late = n > delay
        steps[late] *= 2.0 ** (depth * np.sin(2.0 * np.pi * vrate * (n[late] - delay) / rate))
    phase = (np.concatenate([[0.0], np.cumsum(steps)[:-1]]) % 1.0) * TABLE
    cycle = _cycle(wave, duty, freq * 2.0 ** abs(depth))
    at = phase.astype(int)
    v = cycle[at] + (phase - at) * (cycle[at + 1] - cycle[at])
    return v * levels


def _noise(seed, count):
    return np.random.default_rng(seed).uniform(-1.0, 1.0, count)


def _band_limit(sound, rate):
    """The sound with everything above the band's top filtered out (zero phase), in a
    buffer long enough that nothing of it wraps round."""
    size = 1 << int(np.ceil(np.log2(2 * len(sound))))
    spectrum = np.fft.rfft(sound, size)
    spectrum *= _band_gains(np.fft.rfftfreq(size, 1.0 / rate))
    return np.fft.irfft(spectrum, size)[:len(sound)]


def _kick(rate):
    t = np.arange(int(0.25 * rate)) / rate
    phase = np.cumsum((45.0 + 115.0 * np.exp(-t / 0.03)) / rate)
    return np.sin(2.0 * np.pi * phase) * np.exp(-t / 0.09)


def _snare(rate):
    noise = _noise(2, int(0.2 * rate))
    t = np.arange(len(noise)) / rate
    body = 0.45 * np.sin(2.0 * np.pi * 190.0 * t) * np.exp(-t / 0.04)
    return _band_limit(0.6 * noise * np.exp(-t / 0.055), rate) + body


def _hat(decay, seed):
    def make(rate):
        noise = _noise(seed, int(6 * decay * rate))
        hiss = 0.5 * np.diff(noise, prepend=noise[0]) * np.exp(-np.arange(len(noise)) / rate / decay)
        return _band_limit(hiss, rate)
    return make


DRUMS = {"k": _kick, "s": _snare, "h": _hat(0.015, 3), "o": _hat(0.08, 4)}


# ---------------------------------------------------------------- mixing

def _mix(buffer, start, sound, gain, wrap):
    """Adds sound * gain into buffer from start; with wrap, what runs past the end
    continues at the beginning."""
    size = len(buffer)
    while len(sound) and start < size:
        end = min(size, start + len(sound))
        buffer[start:end] += gain * sound[:end - start]
        if not wrap:
            break
        sound, start = sound[end - start:], 0


def render_score(score):
    """The whole piece as floats in -1..1 and its sampling rate."""
    rate, loop = score["rate"], score["loop"]
    samples_per_beat = rate * 60.0 / score["tempo"]
    parts = {name: voice_events(score, name) for name in score["plays"]}
    lengths = {total for _, total in parts.values()}
    total_beats = max(lengths) if lengths else 0.0
    if loop and len(lengths) > 1:
        raise ScoreError("a looping piece needs every voice to play the same number of beats")
    if abs(total_beats / score["meter"] - round(total_beats / score["meter"])) > 1e-9:
        raise ScoreError(f"the piece is {total_beats:g} beats long, not a whole number of bars")

    cache, placed = {}, []
    for name, (events, _) in parts.items():
        voice = score["voices"][name]
        for beat, beats, hits in events:
            start = round(beat * samples_per_beat)
            gate = max(1, round((beat + beats * voice["gate"]) * samples_per_beat) - start)
            gain = voice["volume"] / math.sqrt(len(hits))
            for hit in hits:
                key = (name, hit) if voice["wave"] == "drums" else (name, hit, gate)
                if key not in cache:
                    cache[key] = (DRUMS[hit](rate) if voice["wave"] == "drums"
                                  else render_note(voice, hit, gate, rate))
                placed.append((start, cache[key], gain))

    size = round(total_beats * samples_per_beat)
    if not loop:  # a piece that plays once ends when its last sound has died away
        size = max([size] + [start + len(sound) for start, sound, _ in placed])
    buffer = np.zeros(size)
    for start, sound, gain in placed:
        _mix(buffer, start, sound, gain, loop)

    # A piece that names its loudness (in LUFS) is levelled to it; the others to a peak.
    peak = float(np.max(np.abs(buffer))) if size else 0.0
    if peak > 0.0 and score["loudness"] is not None:
        scale = loudness.gain_to(buffer, rate, score["loudness"])
        if scale * peak > CEILING:
            raise ScoreError(f"at {score['loudness']:g} LUFS the piece would clip; ask for less")
        buffer = buffer * scale
    elif peak > 0.0:
        buffer = buffer * (score["peak"] / peak)
    return buffer, rate
