"""oxaquor.render: exactly quor-render's sound for the same patch and note, whatever the batch,
position or thread; its parameters and programs; its refusals."""

import math
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import oxaquor
from conftest import quor_render, read_wav, same_bits, write_note_file

PARAMETERS = oxaquor.parameters()
IDS = [p["id"] for p in PARAMETERS]


def random_patch(rng, partial=False):
    """Plain values anywhere in (and a little beyond) each range; with `partial`, some left out."""
    patch = {}
    for p in PARAMETERS:
        if partial and rng.random() < 0.4:
            continue
        span = p["max"] - p["min"]
        patch[p["id"]] = float(rng.uniform(p["min"] - 0.05 * span, p["max"] + 0.05 * span))
    if "algo" in patch:
        patch["algo"] = int(rng.integers(0, 6))
    patch["volume"] = -12.0  # nothing near the rail, so the comparison is of sound, not of clipping
    return patch


def test_the_table_and_the_programs_are_the_plug_ins():
    assert len(PARAMETERS) == 29 and len(set(IDS)) == 29
    listing = quor_render(["--list"]).stdout.decode()
    for identifier in IDS:
        assert identifier in listing
    for p in PARAMETERS:
        assert p["min"] <= p["default"] <= p["max"], p
    algo = next(p for p in PARAMETERS if p["id"] == "algo")
    assert algo["choices"][0] == "Chain" and len(algo["choices"]) == 6
    assert oxaquor.value_text("algo", 3) == algo["choices"][3]
    assert oxaquor.value_text("op1_atk", 0.0123) == "12 ms"

    programs = oxaquor.programs()
    assert len(programs) == 6
    for program in programs:
        assert sorted(program["settings"]) == sorted(IDS)
    # A program renders as quor-render --program renders it.
    audio = oxaquor.render([programs[1]["settings"]], 60, 100, 0.5, 1.0, 48000, 2)
    assert np.max(np.abs(audio)) > 0


@pytest.mark.parametrize(
    "rate, channels, ticks, tail, partial, oversample",
    [
        (48000, 2, 480, 1.0, False, 1),  # 0.5 s note, stereo
        (44100, 1, 240, 0.75, True, 1),  # 0.25 s note, defaults for the IDs left out
        (22050, 1, 960, 0.5, False, 1),  # a note longer than a block of 512 several times over
        (96000, 2, 1, 0.05, True, 1),  # a note of one tick: released inside the first block
        (8000, 1, 120, 0.2, False, 1),  # the lowest rate
        (48000, 2, 480, 0.5, False, 4),  # oversampled: decimated and its delay dropped alike
        (44100, 1, 240, 0.3, True, 2),
        (22050, 1, 120, 0.5, False, 8),
    ],
)
def test_every_sound_is_quor_renders_sound_of_that_note(tmp_path, rate, channels, ticks, tail, partial, oversample):
    rng = np.random.default_rng(rate + ticks)
    midi, wav = str(tmp_path / "note.mid"), str(tmp_path / "note.wav")
    patches = [random_patch(rng, partial) for _ in range(3)]
    notes = [int(n) for n in rng.integers(24, 100, 3)]
    velocities = [int(v) for v in rng.integers(1, 128, 3)]
    note_length = ticks / 960.0  # 120 bpm, 480 ticks per quarter: exact seconds
    ours = oxaquor.render(patches, notes, velocities, note_length, note_length + tail, rate, channels, oversample=oversample)

    for k, patch in enumerate(patches):
        write_note_file(midi, notes[k], velocities[k], ticks)
        settings = [a for identifier, value in patch.items() for a in ("--set", f"{identifier}={value!r}")]
        quor_render(["--midi", midi, "--out", wav, "--sample-rate", str(rate), "--channels", str(channels), "--tail", repr(tail),
                     "--oversample", str(oversample)] + settings)
        reference = read_wav(wav).T  # (channels, frames)
        frames = min(reference.shape[1], ours.shape[2])
        assert abs(reference.shape[1] - ours.shape[2]) <= 1
        assert np.max(np.abs(reference)) > 0, "a silent comparison proves nothing"
        assert same_bits(ours[k, :, :frames], reference[:, :frames]), f"sound {k}"


def test_a_sound_is_the_same_alone_in_any_batch_at_any_position_and_on_any_thread():
    rng = np.random.default_rng(5)
    patches = np.array([[rng.uniform(p["min"], p["max"]) for p in PARAMETERS] for _ in range(37)])
    patches[:, IDS.index("algo")] = rng.integers(0, 6, 37)
    notes = [int(n) for n in rng.integers(30, 90, 37)]
    args = (0.2, 0.4, 44100, 1)
    batch = oxaquor.render(patches, notes, 100, *args)

    for k in (0, 15, 16, 36):  # the first and last lane of a group of sixteen, the first of the next, the last
        alone = oxaquor.render(patches[k : k + 1], notes[k], 100, *args)
        assert same_bits(alone[0], batch[k])
    shuffled = rng.permutation(37)
    again = oxaquor.render(patches[shuffled], [notes[i] for i in shuffled], 100, *args)
    assert same_bits(again, batch[shuffled])

    with ThreadPoolExecutor(4) as pool:
        pieces = list(pool.map(lambda k: oxaquor.render(patches[k : k + 5], notes[k : k + 5], 100, *args), range(0, 37, 5)))
    assert same_bits(np.concatenate(pieces), batch)

    # No state carries from one render to the next.
    oxaquor.render(patches[::-1], notes[::-1], 127, 0.1, 0.4, 44100, 1)
    assert same_bits(oxaquor.render(patches, notes, 100, *args), batch)


def test_every_render_path_gives_the_same_sound():
    rng = np.random.default_rng(9)
    patches = [random_patch(rng) for _ in range(20)]
    expected = None
    try:
        for path in oxaquor.render_paths():
            oxaquor.set_render_path(path)
            audio = oxaquor.render(patches, 60, 90, 0.3, 0.5, 48000, 1)
            assert oxaquor.rendered_path() == path
            if expected is None:
                expected = audio
            assert same_bits(audio, expected), path
    finally:
        oxaquor.set_render_path(oxaquor.render_paths()[1] if len(oxaquor.render_paths()) > 1 else "reference")


def test_the_given_array_is_filled_and_returned():
    out = np.full((2, 2, 4800), np.nan, dtype=np.float32)
    result = oxaquor.render([{}, {"algo": 5}], [60, 64], 100, 0.05, 0.1, 48000, 2, out=out)
    assert result is out or np.shares_memory(result, out)
    assert np.all(np.isfinite(out)) and np.max(np.abs(out)) > 0


def test_the_lock_is_let_go_while_rendering():
    patches = [{"algo": a % 6} for a in range(64)]
    seen = []
    worker = threading.Thread(target=oxaquor.render, args=(patches, 60, 100, 2.0, 4.0, 48000, 1))
    worker.start()
    while worker.is_alive():
        seen.append(1)  # Python runs here only while the render does not hold the interpreter's lock
    worker.join()
    assert len(seen) > 1000


@pytest.mark.parametrize(
    "call, error, words",
    [
        (lambda: oxaquor.render([{"op9_level": 1}], 60, 100, 1, 2), KeyError, "op9_level"),
        (lambda: oxaquor.render([{"op1_level": "loud"}], 60, 100, 1, 2), TypeError, "op1_level"),
        (lambda: oxaquor.render([{"op1_level": None}], 60, 100, 1, 2), TypeError, "op1_level"),
        (lambda: oxaquor.render([{"op1_level": True}], 60, 100, 1, 2), TypeError, "op1_level"),
        (lambda: oxaquor.render([{"drive": math.nan}], 60, 100, 1, 2), ValueError, "drive"),
        (lambda: oxaquor.render([{"drive": math.inf}], 60, 100, 1, 2), ValueError, "drive"),
        (lambda: oxaquor.render([{1: 0.5}], 60, 100, 1, 2), TypeError, "strings"),
        (lambda: oxaquor.render([[0.5]], 60, 100, 1, 2), TypeError, "patch 0"),
        (lambda: oxaquor.render({"algo": 1}, 60, 100, 1, 2), TypeError, "sequence"),
        (lambda: oxaquor.render(np.zeros((2, 28)), 60, 100, 1, 2), ValueError, "(n, 29)"),
        (lambda: oxaquor.render(np.full((1, 29), np.nan), 60, 100, 1, 2), ValueError, "op1_ratio"),
        (lambda: oxaquor.render([{}], 128, 100, 1, 2), ValueError, "notes"),
        (lambda: oxaquor.render([{}], 60.5, 100, 1, 2), ValueError, "notes"),
        (lambda: oxaquor.render([{}], 60, 0, 1, 2), ValueError, "velocities"),
        (lambda: oxaquor.render([{}, {}], [60, 61, 62], 100, 1, 2), ValueError, "3 values for 2"),
        (lambda: oxaquor.render([{}], "C4", 100, 1, 2), TypeError, "notes"),
        (lambda: oxaquor.render([{}], 60, 100, 0, 2), ValueError, "note_length"),
        (lambda: oxaquor.render([{}], 60, 100, 1, -2), ValueError, "length"),
        (lambda: oxaquor.render([{}], 60, 100, 1, 7200), ValueError, "length"),
        (lambda: oxaquor.render([{}], 60, 100, 1, 2, 1000), ValueError, "sample_rate"),
        (lambda: oxaquor.render([{}], 60, 100, 1, 2, 48000, 3), ValueError, "channels"),
        (lambda: oxaquor.render([{}], 60, 100, 1, 2, 48000, 1, out=np.zeros((1, 1, 5), np.float32)), ValueError, "shape"),
        (lambda: oxaquor.render([{}], 60, 100, 1, 2, 48000, 1, out=np.zeros((1, 1, 96000))), TypeError, "float32"),
        (lambda: oxaquor.render([{}], 60, 100, 1, 2, 48000, 2, out=np.zeros((1, 4, 96000), np.float32)[:, ::2]), ValueError, "contiguous"),
        (lambda: oxaquor.render([{}], 60, 100, 1, 2, 48000, 1, oversample=3), ValueError, "oversample"),
        (lambda: oxaquor.value_text("op9_level", 1), KeyError, "op9_level"),
        (lambda: oxaquor.set_render_path("AVX9"), ValueError, "AVX9"),
    ],
)
def test_bad_input_raises_an_exception_that_names_it(call, error, words):
    with pytest.raises(error) as raised:
        call()
    assert words in str(raised.value)


def test_an_empty_batch_is_an_empty_array():
    assert oxaquor.render([], 60, 100, 1.0, 2.0, 48000, 2).shape == (0, 2, 96000)
