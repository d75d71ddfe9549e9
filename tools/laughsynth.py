# laughsynth.py -- renders a character's laugh (assets/sfx/*.txt) from a few settings
#
# A laugh is a row of syllables: a breathy "h" then a voiced vowel whose pitch falls
# a little. A buzzing source goes through three vowel resonances (formants); the
# breath is seeded noise, so the same settings always give the same sound. The laugh is
# levelled by loudness (tools/loudness.py), so both characters laugh equally loud.
# Each step is a whole array at a time (numpy).

import cmath
import math
import random

import numpy as np

import loudness

SETTINGS = {
    "rate": 44100, "seed": 1, "pitch": 200.0, "pitch_step": 0.95, "pitch_glide": 0.85,
    "syllables": 4, "spacing": 0.17, "vowel": 0.11, "breath": 0.035,
    "formants": (800.0, 1200.0, 2500.0), "loudness": -19.0,
}
FORMANT_GAINS = (1.0, 0.5, 0.25)
FORMANT_WIDTH = 90.0  # bandwidth of each resonance, Hz
CEILING = 0.95  # the loudest sample allowed after levelling, as a fraction of full scale


class LaughError(Exception):
    pass


def parse_laugh(path):
    settings = dict(SETTINGS)
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            words = raw.split("#", 1)[0].split()
            if not words:
                continue
            key = words[0]
            if key not in SETTINGS:
                raise LaughError(f"{path}:{number}: unknown setting '{key}'")
            try:
                values = [float(w) for w in words[1:]]
            except ValueError:
                raise LaughError(f"{path}:{number}: '{key}' needs numbers")
            if key == "formants":
                if len(values) != 3:
                    raise LaughError(f"{path}:{number}: formants needs three frequencies")
                settings[key] = tuple(values)
            elif len(values) != 1:
                raise LaughError(f"{path}:{number}: '{key}' needs one number")
            else:
                settings[key] = int(values[0]) if key in ("rate", "seed", "syllables") \
                    else values[0]
    return settings


def _resonator(freq, rate):
    """A two-pole resonance whose gain at its own frequency is exactly 1, so each
    formant comes out at the level FORMANT_GAINS gives it."""
    r = math.exp(-math.pi * FORMANT_WIDTH / rate)
    b1, b2 = 2.0 * r * math.cos(2.0 * math.pi * freq / rate), -r * r
    z = cmath.exp(-2j * math.pi * freq / rate)
    return abs(1.0 - b1 * z - b2 * z * z), b1, b2


def _resonate(source, freq, rate):
    """The source through one resonance."""
    a0, b1, b2 = _resonator(freq, rate)
    state = [0.0, 0.0]

    def step(x):
        y = a0 * x + b1 * state[0] + b2 * state[1]
        state[:] = [y, state[0]]
        return y
    return loudness.filter_by_impulse(source, loudness.impulse_response(step))


def render_laugh(s):
    """The laugh as floats in -1..1 and its sampling rate."""
    rate = s["rate"]
    rng = random.Random(s["seed"])
    breath_len, vowel_len = int(s["breath"] * rate), int(s["vowel"] * rate)
    spacing = int(s["spacing"] * rate)
    size = spacing * (s["syllables"] - 1) + breath_len + vowel_len + int(0.02 * rate)
    source = np.zeros(size)
    for k in range(s["syllables"]):
        start = k * spacing
        pitch = s["pitch"] * s["pitch_step"] ** k
        # the "h": noise swelling into the vowel
        n = np.arange(breath_len)
        breath = np.array([rng.uniform(-1.0, 1.0) for _ in n])
        source[start:start + breath_len] += 0.35 * breath * n / breath_len
        # the vowel: a buzz gliding down in pitch, quick rise, longer fall
        base, n = start + breath_len, np.arange(vowel_len)
        t = n / vowel_len
        level = np.minimum(1.0, n / (0.01 * rate)) * (1.0 - t) ** 1.5
        phase = np.cumsum(pitch * (1.0 - (1.0 - s["pitch_glide"]) * t) / rate) % 1.0
        buzz = 1.0 - 2.0 * phase
        hiss = np.array([rng.uniform(-1.0, 1.0) for _ in n])
        source[base:base + vowel_len] += level * (buzz + 0.15 * hiss)

    out = np.zeros(size)
    for freq, gain in zip(s["formants"], FORMANT_GAINS):
        out += gain * _resonate(source, freq, rate)
    gain = loudness.gain_to(out, rate, s["loudness"])
    if gain * np.max(np.abs(out)) > CEILING:
        raise LaughError(f"a laugh at {s['loudness']:g} LUFS would clip; ask for less")
    return out * gain, rate
