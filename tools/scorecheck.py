#!/usr/bin/env python3
# scorecheck.py -- measures what the ear would mind in the game's music (the tests ask it)
#
#   scorecheck.py clashes OVER.txt UNDER.txt
#       the longest two notes a semitone apart (in any octave) could sound together
#       when OVER plays over UNDER looping, started at any moment of it, in seconds, and
#       a sixteenth note of UNDER in seconds
#   scorecheck.py aliases
#       the loudest line that is no harmonic, in dB under the fundamental, of steady high
#       notes of each of the synthesizer's waves

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chipsynth  # noqa: E402


def sounding_notes(score):
    """(pitch class, seconds it sounds) of every pitched note, its release included."""
    per_beat = 60.0 / score["tempo"]
    notes = []
    for name in score["plays"]:
        voice = score["voices"][name]
        if voice["wave"] == "drums":
            continue
        events, _ = chipsynth.voice_events(score, name)
        for _, beats, pitches in events:
            length = beats * voice["gate"] * per_beat + voice["release"]
            notes += [((p + int(voice["transpose"])) % 12, length) for p in pitches]
    return notes


def clashes(over_path, under_path):
    """Started at any moment of the piece under it, a note of one piece can meet any
    note of the other: two notes a semitone apart sound together as long as the
    shorter of them lasts."""
    over = sounding_notes(chipsynth.parse_score(over_path))
    under_score = chipsynth.parse_score(under_path)
    under = sounding_notes(under_score)
    longest = 0.0
    for pitch, length in over:
        for other, other_length in under:
            if (pitch - other) % 12 in (1, 11):
                longest = max(longest, min(length, other_length))
    return longest, 60.0 / under_score["tempo"] / 4


def aliases():
    """Each wave's worst line off its harmonics, a second of C7 (2093 Hz) held at 44.1
    kHz, measured through a Blackman-Harris window on its steady part."""
    rate, midi = 44100, 96
    worst = 0.0
    for wave, duty in (("pulse", 0.125), ("pulse", 0.25), ("square", 0.5), ("triangle", 0.5)):
        voice = dict(chipsynth.VOICE_DEFAULTS, wave=wave, duty=duty, sustain=1.0, decay=0.001)
        note = chipsynth.render_note(voice, midi, rate, rate)[rate // 4:rate // 4 + 32768]
        n = np.arange(len(note))
        window = (0.35875 - 0.48829 * np.cos(2 * np.pi * n / len(n))
                  + 0.14128 * np.cos(4 * np.pi * n / len(n))
                  - 0.01168 * np.cos(6 * np.pi * n / len(n)))
        level = np.abs(np.fft.rfft(note * window))
        freqs = np.fft.rfftfreq(len(note), 1.0 / rate)
        f0 = 440.0 * 2.0 ** ((midi - 69) / 12.0)
        harmonic = np.abs(freqs / f0 - np.round(freqs / f0)) * f0 < 30.0
        fundamental = level[np.abs(freqs - f0) < 30.0].max()
        off = level[~harmonic & (freqs > 30.0)].max()
        worst = max(worst, off / fundamental)
    return 20.0 * np.log10(worst)


def main():
    if sys.argv[1:2] == ["clashes"] and len(sys.argv) == 4:
        longest, sixteenth = clashes(sys.argv[2], sys.argv[3])
        print("%.4f %.4f" % (longest, sixteenth))
    elif sys.argv[1:] == ["aliases"]:
        print("%.1f" % aliases())
    else:
        sys.exit("usage: scorecheck.py clashes OVER.txt UNDER.txt | aliases")


if __name__ == "__main__":
    main()
