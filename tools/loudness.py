# loudness.py -- how loud a mono sound is to the ear, in LUFS, and the gain that brings
# it to a chosen loudness
#
# The measure is the broadcast one (ITU-R BS.1770): the sound goes through the
# "K" weighting (a high shelf of +4 dB above about 1.7 kHz, then a high-pass near
# 38 Hz), is cut into 400 ms blocks overlapping by three quarters, and the mean power
# of the blocks that are not near-silent (above -70 LUFS, then no more than 10 LU
# under the mean of those) gives the loudness. Levelling the game's sounds this way,
# not by their peaks, makes a laugh sound as loud as the other one, and the music sit
# under the effects by a known margin.

import math

import numpy as np

ABSOLUTE_GATE = -70.0  # LUFS
RELATIVE_GATE = -10.0  # LU under the loudness of the blocks that pass the absolute gate
BLOCK = 0.4            # seconds
STEP = 0.1             # seconds between block starts


def _biquad(kind, freq, gain_db, q, rate):
    """The filter's coefficients (b0, b1, b2, a1, a2), from the usual bilinear forms."""
    k = math.tan(math.pi * freq / rate)
    if kind == "shelf":
        vh = 10.0 ** (gain_db / 20.0)
        vb = vh ** 0.4996667741545416
        a0 = 1.0 + k / q + k * k
        return ((vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
                (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                (1.0 - k / q + k * k) / a0)
    a0 = 1.0 + k / q + k * k
    return (1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0)


IMPULSE = 1 << 13  # samples of a filter's impulse response kept: ours die away well before
BLOCK_FFT = 1 << 15  # samples filtered at a time


def impulse_response(step):
    """The first IMPULSE samples a recursive filter gives for one impulse; `step` takes
    an input sample and gives an output sample, keeping its own state."""
    return np.array([step(1.0 if n == 0 else 0.0) for n in range(IMPULSE)])


def filter_by_impulse(samples, impulse):
    """The samples through a filter of this impulse response, as long as they are:
    overlap-add of FFT blocks, every block in one call."""
    x = np.asarray(samples, dtype=float)
    blocks = -(-len(x) // BLOCK_FFT)
    size = BLOCK_FFT + len(impulse)
    padded = np.zeros(blocks * BLOCK_FFT)
    padded[:len(x)] = x
    out = np.fft.irfft(np.fft.rfft(padded.reshape(blocks, BLOCK_FFT), size, axis=1)
                       * np.fft.rfft(impulse, size), size, axis=1)
    y = np.zeros((blocks + 1) * BLOCK_FFT)
    y[:blocks * BLOCK_FFT] += out[:, :BLOCK_FFT].ravel()
    tails = np.zeros((blocks, BLOCK_FFT))
    tails[:, :len(impulse)] = out[:, BLOCK_FFT:]
    y[BLOCK_FFT:] += tails.ravel()
    return y[:len(x)]


def _biquad_step(coefficients):
    b0, b1, b2, a1, a2 = coefficients
    state = [0.0, 0.0, 0.0, 0.0]  # x1, x2, y1, y2

    def step(x):
        x1, x2, y1, y2 = state
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        state[:] = [x, x1, y, y1]
        return y
    return step


def _weighted_energy(samples, shelf, highpass):
    """Running sums of the squared K-weighted samples: entry n is the sum of the first n."""
    first, second = _biquad_step(shelf), _biquad_step(highpass)
    z = filter_by_impulse(samples, impulse_response(lambda x: second(first(x))))
    return np.concatenate([[0.0], np.cumsum(z * z)])


def _block_loudness(power):
    return -0.691 + 10.0 * math.log10(power) if power > 0.0 else -math.inf


def integrated(samples, rate):
    """The sound's integrated loudness in LUFS (-inf for silence or a sound shorter
    than one block)."""
    sums = _weighted_energy(
        samples, _biquad("shelf", 1681.974450955533, 3.99984385397, 0.7071752369554196, rate),
        _biquad("highpass", 38.13547087613982, 0.0, 0.5003270373238773, rate))
    # the running sums make every block's mean power one subtraction
    block, step = round(BLOCK * rate), round(STEP * rate)
    starts = np.arange(0, len(samples) - block + 1, step)
    powers = list((sums[starts + block] - sums[starts]) / block)
    powers = [p for p in powers if _block_loudness(p) > ABSOLUTE_GATE]
    if not powers:
        return -math.inf
    gate = _block_loudness(sum(powers) / len(powers)) + RELATIVE_GATE
    powers = [p for p in powers if _block_loudness(p) > gate]
    return _block_loudness(sum(powers) / len(powers))


def gain_to(samples, rate, target):
    """The factor that brings the sound to `target` LUFS (1 for silence)."""
    now = integrated(samples, rate)
    return 1.0 if now == -math.inf else 10.0 ** ((target - now) / 20.0)
