"""Oversampling as the ear meets it: on sustained, purely harmonic patches, what folds back from
above the Nyquist frequency (non-harmonic components between 40 Hz and 20 kHz) against the
partials, with the mode off and on."""

import pytest

import oxaquor
from oxaquor.spectrum import harmonic_patch, held_aliasing

C6, C7 = 84, 96
ALGORITHMS = range(6)


@pytest.mark.parametrize("rate", [44100, 48000])
def test_oversampling_keeps_the_folded_partials_far_below_the_harmonics(rate):
    # Feedback 0: with feedback near 1 a patch is noisy by itself, which is not aliasing.
    patches = [harmonic_patch(a) for a in ALGORITHMS for _ in (C6, C7)]
    notes = [n for _ in ALGORITHMS for n in (C6, C7)]
    plain, four, eight = (held_aliasing(patches, notes, rate, factor) for factor in (1, 4, 8))
    for k, (patch, note) in enumerate(zip(patches, notes)):
        case = f"algorithm {patch['algo']}, note {note}, {rate} Hz"
        if note == C6:
            assert four[k][0] <= -100, case
        else:
            assert four[k][0] <= -60, case
            assert eight[k][0] <= -90, case
        # Never worse (where nothing folds, all sit on the analysis' floor, near -170 dB).
        assert max(four[k][0], eight[k][0]) <= plain[k][0] + 3, case

    # The chain that measured worst with the mode off, as it measured then: it is still off by default.
    chain_c6 = plain[notes.index(C6)]
    assert -40 < chain_c6[0] < -25


def test_the_default_is_the_sound_without_oversampling():
    patch = harmonic_patch(0)
    assert (oxaquor.render([patch], 96, 100, 0.3, 0.5) == oxaquor.render([patch], 96, 100, 0.3, 0.5, oversample=1)).all()
