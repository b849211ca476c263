"""How much of a sustained, harmonic sound is aliasing: the partials that fold back from above
the Nyquist frequency land between the harmonics, where a harmonic sound has nothing.

A window of the held note (mean removed, a Kaiser window with beta 20, whose side lobes lie far
below anything measured here) is transformed; the bins within +-10 of each multiple of the
fundamental are the partials, every other bin between 40 Hz and 20 kHz is non-harmonic."""

import numpy as np

from . import _engine

PARTIAL_HALF_WIDTH = 10  # bins on each side of a harmonic that belong to it
LOWEST_HZ = 40.0
HIGHEST_HZ = 20000.0


def midi_frequency(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def aliasing(samples, sample_rate, fundamental):
    """(strongest, total) in dB: the strongest non-harmonic bin relative to the strongest partial,
    and the energy of all non-harmonic bins relative to that of all partials (both below 0 dB;
    more negative is cleaner). `samples` is the held part of the note."""
    x = np.asarray(samples, dtype=np.float64)
    x = x - x.mean()
    power = np.abs(np.fft.rfft(x * np.kaiser(len(x), 20.0))) ** 2
    frequencies = np.fft.rfftfreq(len(x), 1.0 / sample_rate)
    bin_width = sample_rate / len(x)

    in_band = (frequencies >= LOWEST_HZ) & (frequencies <= HIGHEST_HZ)
    harmonic = np.zeros(len(power), dtype=bool)
    for k in range(1, int(HIGHEST_HZ / fundamental) + 2):
        centre = int(round(k * fundamental / bin_width))
        harmonic[max(centre - PARTIAL_HALF_WIDTH, 0) : centre + PARTIAL_HALF_WIDTH + 1] = True
    partials = power[in_band & harmonic]
    others = power[in_band & ~harmonic]
    tiny = np.finfo(np.float64).tiny
    strongest = 10.0 * np.log10(max(others.max(initial=0.0), tiny) / max(partials.max(initial=0.0), tiny))
    total = 10.0 * np.log10(max(others.sum(), tiny) / max(partials.sum(), tiny))
    return strongest, total


HELD = (0.5, 1.3)  # the seconds of a note that are measured: 0.8 s, long after its attack


def harmonic_patch(algorithm, feedback=0.0, level=0.3):
    """A sustained patch whose every partial is a harmonic of the note: operator ratios 1/3/2/1,
    every level `level`, every sustain 1, drive 0."""
    patch = {"algo": algorithm, "feedback": feedback, "drive": 0.0, "op1_ratio": 1, "op2_ratio": 3, "op3_ratio": 2, "op4_ratio": 1}
    for operator in range(1, 5):
        patch[f"op{operator}_level"] = level
        patch[f"op{operator}_sus"] = 1.0
    return patch


def held_aliasing(patches, notes, sample_rate, oversample=1):
    """aliasing() of each (patch, note) held at velocity 100, rendered in one batch."""
    audio = _engine.render(patches, notes, 100, 1.5, HELD[1], sample_rate, 1, None, oversample)
    held = audio[:, 0, int(HELD[0] * sample_rate) : int(HELD[1] * sample_rate)]
    return [aliasing(row, sample_rate, midi_frequency(note)) for row, note in zip(held, notes)]
