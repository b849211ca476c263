#!/usr/bin/python3
"""Dataset throughput: sounds per hour per core of four-second mono sounds at 44.1 kHz.

1. For each compiled render path, the same sounds three ways, on one core: the engine alone
   (SoundRenderer, no Python), oxaquor.render (patches in, an array out) and Dataset.render (the
   spec's sampling, the labels and the hashes too); the two ratios to the engine.
2. A labels-only dataset of --sounds sounds (default 100,000) rendered end to end by a local Dask
   cluster of --workers single-threaded workers, against what the one-core rate predicts
   (sounds ÷ (workers × rate)).
3. The same with 16-bit audio stored (--stored sounds): the rate, the bytes written, and the
   disk's own write rate beside it, to say which of the two bounds it.

Usage: dataset_bench.py [--sounds N] [--stored N] [--workers N] [--quick]
(PYTHONPATH names the built module; make bench-python sets it.)"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

import oxaquor
from oxaquor import _engine
from oxaquor.dataset import RENDER_BATCH
from oxaquor.run import render_dataset

SPEC = {
    "format": "oxaquor-dataset",
    "version": 1,
    "engine": oxaquor.VERSION,
    "seed": 4,
    "sounds": 100000,
    "sample_rate": 44100,
    "length": 4.0,
    "note_length": 3.0,
    "notes": {"uniform": [36, 84]},
    "velocities": {"uniform": [40, 127]},
    "grid": False,
    "base": {"programs": ["E-Piano", "FM Bell", "FM Bass", "Glass Pad", "Metallic Stab", "Additive Organ"]},
    "parameters": {
        "algo": {"choice": [0, 1, 2, 3, 4, 5]},
        "op2_ratio": {"log_uniform": [0.5, 8]},
        "op2_level": {"uniform": [0, 1]},
        "op3_ratio": {"log_uniform": [0.5, 8]},
        "op3_level": {"uniform": [0, 1]},
        "op4_ratio": {"log_uniform": [0.5, 16]},
        "op4_level": {"uniform": [0, 1]},
        "feedback": {"uniform": [0, 0.6]},
        "drive": {"uniform": [0, 0.5]},
    },
    "reject": None,
    "audio": "none",
    "shard_size": 1000,
}


def per_hour(sounds, seconds):
    return 3600.0 * sounds / seconds


def fastest(runs, repeats):
    """The shortest of `repeats` rounds of each run (rounds interleaved, so that a shared
    machine's drift touches them all alike): the seconds a run returns if it times itself, else
    the seconds it took."""
    best = [float("inf")] * len(runs)
    for _ in range(repeats):
        for i, run in enumerate(runs):
            started = time.perf_counter()
            result = run()
            best[i] = min(best[i], result if isinstance(result, float) else time.perf_counter() - started)
    return best


def one_core_rates(count, repeats):
    """Per path: (engine, render, dataset) sounds per hour, the same `count` sounds."""
    dataset = oxaquor.Dataset(SPEC)
    described = [dataset.spec.sound(i) for i in range(count)]
    values = np.array([d[0] for d in described], dtype=np.float64)
    notes = [d[1] for d in described]
    velocities = [d[2] for d in described]
    timing = (SPEC["note_length"], SPEC["length"], SPEC["sample_rate"])
    out = np.empty((count, 1, dataset.spec.frames), dtype=np.float32)
    out.fill(0.0)  # its pages touched before the clock starts, as the engine's are

    oxaquor.render(values[:1], notes[:1], velocities[:1], *timing)
    default = oxaquor.rendered_path()  # what this machine renders with unless told otherwise
    rates = {}
    for path in oxaquor.render_paths():
        oxaquor.set_render_path(path)
        paths_count = count if path != "reference" else max(16, count // 8)  # the scalar path is slow
        seconds = fastest(
            [
                lambda: _engine._engine_seconds(values[:paths_count], notes[:paths_count], velocities[:paths_count], *timing),
                lambda: oxaquor.render(values[:paths_count], notes[:paths_count], velocities[:paths_count], *timing, channels=1,
                                       out=out[:paths_count]),
                lambda: dataset.render(range(paths_count)),
            ],
            repeats,
        )
        rates[path] = tuple(per_hour(paths_count, s) for s in seconds)
    oxaquor.set_render_path(default)
    return default, rates


def one_shard_rate(spec, shard):
    """Sounds per hour of one shard's sounds and labels, rendered in this process as a worker
    renders them (RENDER_BATCH at a time)."""
    dataset = oxaquor.Dataset(spec)
    first = shard * spec["shard_size"]
    started = time.perf_counter()
    for start in range(first, first + spec["shard_size"], RENDER_BATCH):
        dataset.maker.render(range(start, min(start + RENDER_BATCH, first + spec["shard_size"])))
    return per_hour(spec["shard_size"], time.perf_counter() - started)


def side_by_side_rate(spec, processes):
    """Sounds per hour of `processes` plain processes (no Dask) each rendering a shard at once:
    what this machine's cores give together, which on a shared or SMT machine is less than
    `processes` times one core."""
    code = ("import json, sys; sys.path.insert(0, %r); import dataset_bench as b; "
            "print(b.one_shard_rate(json.loads(sys.argv[1]), int(sys.argv[2])))" % os.path.dirname(os.path.abspath(__file__)))
    runs = [subprocess.Popen([sys.executable, "-c", code, json.dumps(spec), str(p)], stdout=subprocess.PIPE, text=True)
            for p in range(processes)]
    return sum(float(run.communicate()[0]) for run in runs)


def disk_write_rate(directory, megabytes=256):
    """Bytes per second of a plain sequential write with fsync into `directory`."""
    block = np.random.default_rng(0).integers(0, 255, 1 << 20, dtype=np.uint8).tobytes()
    path = os.path.join(directory, "disk-rate")
    started = time.perf_counter()
    with open(path, "wb") as file:
        for _ in range(megabytes):
            file.write(block)
        file.flush()
        os.fsync(file.fileno())
    seconds = time.perf_counter() - started
    os.unlink(path)
    return megabytes * (1 << 20) / seconds


def tree_size(path):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(path) for f in files)


def cluster_run(spec, workers, scratch, name):
    directory = os.path.join(scratch, name)
    started = time.perf_counter()
    render_dataset(spec, directory, workers=workers, quiet=True)
    seconds = time.perf_counter() - started
    size = tree_size(directory)
    shutil.rmtree(directory)
    return seconds, size


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sounds", type=int, default=100000, help="sounds in the labels-only Dask run")
    parser.add_argument("--stored", type=int, default=4000, help="sounds in the run that stores 16-bit audio")
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--quick", action="store_true", help="small figures, for trying the script")
    args = parser.parse_args()
    if args.quick:
        args.sounds, args.stored = 4000, 500
    count, repeats = (64, 1) if args.quick else (256, 3)

    default, rates = one_core_rates(count, repeats)
    print(f"oxaquor {oxaquor.VERSION}; {os.cpu_count()} cores; this machine renders with {default} by default")
    print("4-second mono sounds at 44.1 kHz, one core, sounds per hour (and the share of the engine's rate):")
    print(f"{'path':>10} {'engine alone':>14} {'oxaquor.render':>16} {'':>7} {'Dataset.render':>16} {'':>7}")
    for path, (engine, render, whole) in rates.items():
        print(f"{path:>10} {engine:14,.0f} {render:16,.0f} {render / engine:6.0%} {whole:16,.0f} {whole / engine:6.0%}")

    with tempfile.TemporaryDirectory(dir=os.environ.get("QUOR_BENCH_DIR")) as scratch:
        spec = dict(SPEC, sounds=args.sounds, shard_size=max(16, args.sounds // 100))
        # The one-core rate of this very work (a shard's sounds with their labels, in this
        # process), taken just before and just after the run: a shared machine's speed drifts.
        before = one_shard_rate(spec, 0)
        labels_seconds, _ = cluster_run(spec, args.workers, scratch, "labels")
        after = one_shard_rate(spec, spec["sounds"] // spec["shard_size"] - 1)
        one_core = (before + after) / 2
        predicted = args.sounds / (args.workers * one_core / 3600.0)
        together = side_by_side_rate(spec, args.workers)
        print(f"Dask, {args.workers} local workers, {args.sounds:,} sounds, labels and hashes only: {labels_seconds:.1f} s, "
              f"{per_hour(args.sounds, labels_seconds) / args.workers:,.0f} sounds per hour per worker; "
              f"{labels_seconds / predicted:.2f} × the {predicted:.1f} s the one-core rate predicts "
              f"(one core, a shard's {spec['shard_size']} sounds: {before:,.0f} sounds per hour before the run, {after:,.0f} after)")
        print(f"  {args.workers} plain processes rendering a shard each at once make {together / args.workers:,.0f} sounds per hour "
              f"each: the run takes {labels_seconds / (args.sounds / (together / 3600.0)):.2f} × the time their rate predicts")

        stored = dict(SPEC, sounds=args.stored, shard_size=max(16, args.stored // 20), audio="int16")
        seconds, size = cluster_run(stored, args.workers, scratch, "int16")
        disk = disk_write_rate(scratch)
        without_audio = args.stored * labels_seconds / args.sounds
        written = size / seconds
        bound = "the disk" if written > 0.7 * disk else "the CPU (rendering, then quantising and compressing)"
        print(f"Dask, {args.workers} local workers, {args.stored:,} sounds with 16-bit audio stored: {seconds:.1f} s "
              f"({without_audio:.1f} s without audio), {per_hour(args.stored, seconds):,.0f} sounds per hour, "
              f"{written / 1e6:.1f} MB/s written ({size / args.stored / 1e3:.0f} kB per sound) while the disk takes "
              f"{disk / 1e6:.0f} MB/s: bound by {bound}")

if __name__ == "__main__":
    main()
