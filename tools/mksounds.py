#!/usr/bin/env python3
# mksounds.py -- builds one of the game's sound files from its source in assets/
#
#   mksounds.py music SCORE.txt OUT.ogg [--oggenc PATH] [--wav OUT.wav]
#   mksounds.py laugh LAUGH.txt OUT.wav
#
# Music is rendered to 16-bit mono PCM and encoded with oggenc under a serial number
# taken from the output's name, so the same sources always give the same bytes.

import argparse
import os
import subprocess
import sys
import tempfile
import wave
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chipsynth  # noqa: E402
import laughsynth  # noqa: E402

OGG_QUALITY = "5"


def write_wav(path, samples, rate):
    pcm = np.clip(np.round(np.asarray(samples) * 32767), -32767, 32767).astype("<i2")
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(pcm.tobytes())


def encode_ogg(samples, rate, path, oggenc, keep_wav):
    serial = str(zlib.crc32(os.path.basename(path).encode()) & 0x7FFFFFFF)
    with tempfile.TemporaryDirectory() as tmp:
        wav = keep_wav or os.path.join(tmp, "music.wav")
        write_wav(wav, samples, rate)
        subprocess.run([oggenc, "-Q", "-q", OGG_QUALITY, "--serial", serial, "-o", path, wav],
                       check=True)


def main():
    parser = argparse.ArgumentParser(description="Builds one of Pluffet's sound files.")
    parser.add_argument("kind", choices=("music", "laugh"))
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--oggenc", default="oggenc")
    parser.add_argument("--wav", help="also keep the rendered music as this WAV file")
    args = parser.parse_args()
    try:
        if args.kind == "music":
            samples, rate = chipsynth.render_score(chipsynth.parse_score(args.source))
            encode_ogg(samples, rate, args.output, args.oggenc, args.wav)
        else:
            samples, rate = laughsynth.render_laugh(laughsynth.parse_laugh(args.source))
            write_wav(args.output, samples, rate)
    except (chipsynth.ScoreError, laughsynth.LaughError) as error:
        sys.exit(f"mksounds: {error}")


if __name__ == "__main__":
    main()
