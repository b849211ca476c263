"""Datasets: the spec, sounds by index, labels, the store, quor-dataset in one process, and a run
interrupted and resumed."""

import copy
import json
import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest
import zarr

import oxaquor
from conftest import QUOR_DATASET, quor_dataset, same_bits
from oxaquor.dataset import SoundMaker
from oxaquor.spec import SpecError


def tiny(spec, sounds=40, shard_size=10, **changes):
    spec = copy.deepcopy(spec)
    spec.update(sounds=sounds, shard_size=shard_size, length=0.25, note_length=0.15)
    spec.update(changes)
    return spec


def tree_bytes(directory):
    """Every file under the directory (the manifest's timestamps excepted: there are none) by path."""
    found = {}
    for root, _, files in os.walk(directory):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, directory)] = file.read()
    return found


@pytest.mark.parametrize(
    "change, words",
    [
        ({"format": "something"}, "format"),
        ({"version": 2}, "version"),
        ({"engine": "9.9.9"}, "engine"),
        ({"sounds": 0}, "sounds"),
        ({"sounds": 2.5}, "sounds"),
        ({"sample_rate": 4000}, "sample_rate"),
        ({"length": 0}, "length"),
        ({"notes": {"uniform": [60, 200]}}, "notes"),
        ({"velocities": {"choice": []}}, "velocities"),
        ({"notes": {"gaussian": [60, 5]}}, "notes"),
        ({"parameters": {"op9_level": 0.5}}, "op9_level"),
        ({"parameters": {"op1_level": {"uniform": [1, 0]}}}, "op1_level"),
        ({"parameters": {"op1_ratio": {"log_uniform": [0, 2]}}}, "op1_ratio"),
        ({"parameters": {"drive": {"fixed": "high"}}}, "drive"),
        ({"base": {"programs": ["No Such Program"]}}, "No Such Program"),
        ({"reject": {"attempts": 0}}, "attempts"),
        ({"audio": "mp3"}, "audio"),
        ({"grid": True, "notes": {"uniform": [40, 60]}}, "grid"),
        ({"colour": "blue"}, "colour"),
    ],
)
def test_a_bad_spec_is_refused_with_its_reason(small_spec, change, words):
    spec = dict(small_spec, **change)
    with pytest.raises(SpecError) as raised:
        oxaquor.DatasetSpec(spec)
    assert words in str(raised.value)


def test_a_sound_depends_on_the_spec_and_its_index_only(small_spec):
    spec = tiny(small_spec, sounds=60)
    dataset = oxaquor.Dataset(spec)
    assert len(dataset) == 60
    audio, labels = dataset.render(range(60))

    for i in (59, 0, 17, 33):  # any order, alone
        alone, label = dataset[i]
        assert same_bits(alone, audio[i]) and label == labels[i]
    reversed_audio, _ = oxaquor.Dataset(spec).render(range(59, -1, -1))
    assert same_bits(reversed_audio[::-1], audio)

    # The labels describe the sound: its hash, its peak, its parameters as the plug-in holds them.
    first = labels[0]
    held = oxaquor.render([first["params"]], first["note"], first["velocity"], 0.15, 0.25, spec["sample_rate"], 1)[0, 0]
    assert same_bits(held, audio[0])
    for row, label in zip(audio, labels):
        assert label["peak"] == float(np.max(np.abs(row)))
        assert label["rms"] == pytest.approx(float(np.sqrt(np.mean(np.square(row, dtype=np.float64)))), rel=1e-6)
    assert "algo" in first["relevant"] and "glide" not in first["relevant"]

    # Another seed, other sounds; sounds that differ have different hashes.
    other, _ = oxaquor.Dataset(dict(spec, seed=spec["seed"] + 1)).render(range(10))
    assert not same_bits(other, audio[:10])
    assert len({label["hash"] for label in labels}) == len({bytes(a.tobytes()) for a in audio})


def test_rejected_sounds_are_drawn_again_until_one_passes(small_spec):
    # Levels mostly near zero: many patches are silent at first.
    spec = tiny(small_spec, sounds=40, parameters={"op1_level": {"uniform": [0, 0.012]}, "volume": {"fixed": -6}},
                base=None, reject={"silent_below_db": -40, "clipping_at": 1.0, "attempts": 6})
    _, labels = oxaquor.Dataset(spec).render(range(40))
    attempts = [label["attempt"] for label in labels]
    assert max(attempts) > 0, "the spec should make some sound silent at first"
    for label in labels:
        assert not label["silent"] or label["attempt"] == 5, "a silent sound is kept only after the last attempt"
    # The attempt chosen is the sound's own: alone, the same.
    for i in range(0, 40, 7):
        assert oxaquor.Dataset(spec)[i][1] == labels[i]


def test_a_grid_plays_each_patch_at_every_note_and_velocity(small_spec):
    spec = tiny(small_spec, sounds=24, grid=True, notes={"choice": [48, 60, 72]}, velocities={"choice": [80, 127]})
    _, labels = oxaquor.Dataset(spec).render(range(24))
    for patch in range(4):
        group = labels[patch * 6 : patch * 6 + 6]
        assert {(label["note"], label["velocity"]) for label in group} == {(n, v) for n in (48, 60, 72) for v in (80, 127)}
        assert all(label["params"] == group[0]["params"] for label in group)
    assert labels[0]["params"] != labels[6]["params"]


def test_one_process_renders_verifies_and_describes_a_dataset(small_spec, tmp_path):
    spec_path = tmp_path / "spec.json"
    spec_path.write_text(json.dumps(tiny(small_spec)))
    out = tmp_path / "data"
    quor_dataset(["render", str(spec_path), "--out", str(out), "--quiet"])
    manifest = json.loads((out / "manifest.json").read_text())
    assert manifest["complete"] and len(manifest["shards"]) == 4

    dataset = oxaquor.Dataset(str(out))
    for i in (0, 13, 39):
        stored_audio, stored_labels = dataset.stored(i)
        audio, labels = dataset[i]
        assert stored_labels == labels
        assert np.array_equal(stored_audio, np.clip(np.rint(audio * 32768.0), -32768, 32767).astype(np.int16))

    verified = quor_dataset(["verify", str(out), "--quiet"])
    assert "verified: 40 sounds" in verified.stdout
    info = quor_dataset(["info", str(out)]).stdout
    assert "4 of 4 rendered" in info and "int16" in info

    # A stored sound changed behind the manifest's back is found.
    peaks = zarr.open_array(str(out / "shards" / "00002.zarr" / "peak"), mode="r+")
    peaks[3] = peaks[3] * 2
    broken = quor_dataset(["verify", str(out), "--quiet"], check=False)
    assert broken.returncode == 1 and "sound 23: peak differs" in broken.stdout

    # Bad input: one line, exit 1.
    for arguments in (["render", str(tmp_path / "none.json"), "--out", str(out)], ["info", str(tmp_path)], ["verify", str(tmp_path)]):
        failed = quor_dataset(arguments, check=False)
        assert failed.returncode == 1 and failed.stderr.count("\n") == 1, arguments


def test_the_same_sounds_whatever_the_shard_size_and_without_audio(small_spec, tmp_path):
    first, second = tiny(small_spec, shard_size=10), tiny(small_spec, shard_size=7, audio="none")
    stores = []
    for n, spec in enumerate((first, second)):
        path = tmp_path / f"spec{n}.json"
        path.write_text(json.dumps(spec))
        quor_dataset(["render", str(path), "--out", str(tmp_path / f"data{n}"), "--quiet"])
        stores.append(oxaquor.Dataset(str(tmp_path / f"data{n}")))
    for i in range(40):
        assert stores[0].stored(i)[1] == stores[1].stored(i)[1]
    assert stores[1].stored(5)[0] is None


def test_an_interrupted_run_resumes_to_the_same_bytes(small_spec, tmp_path):
    spec = tiny(small_spec, sounds=120, shard_size=5, length=1.0, note_length=0.5)
    spec_path = tmp_path / "spec.json"
    spec_path.write_text(json.dumps(spec))
    whole, interrupted = tmp_path / "whole", tmp_path / "interrupted"
    quor_dataset(["render", str(spec_path), "--out", str(whole), "--quiet"])

    run = subprocess.Popen([sys.executable, QUOR_DATASET, "render", str(spec_path), "--out", str(interrupted), "--quiet"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    manifest = interrupted / "manifest.json"
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if manifest.exists() and 2 <= len(json.loads(manifest.read_text())["shards"]) < 24:
            break
        time.sleep(0.01)
    run.send_signal(signal.SIGKILL)
    run.wait()
    done = len(json.loads(manifest.read_text())["shards"])
    assert done < 24, "the run finished before it could be interrupted"

    quor_dataset(["render", str(spec_path), "--out", str(interrupted), "--quiet"])
    assert tree_bytes(interrupted) == tree_bytes(whole)


def test_a_directory_holding_another_dataset_is_refused(small_spec, tmp_path):
    path = tmp_path / "spec.json"
    path.write_text(json.dumps(tiny(small_spec)))
    quor_dataset(["render", str(path), "--out", str(tmp_path / "data"), "--quiet"])
    path.write_text(json.dumps(tiny(small_spec, seed=1)))
    failed = quor_dataset(["render", str(path), "--out", str(tmp_path / "data"), "--quiet"], check=False)
    assert failed.returncode == 1 and "another dataset" in failed.stderr


def test_the_small_example_is_a_valid_spec(small_spec):
    spec = oxaquor.DatasetSpec(small_spec)
    assert 100 <= spec.sounds <= 1000
    assert SoundMaker(spec).render([0])[0].shape == (1, spec.frames)
