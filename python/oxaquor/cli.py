"""quor-dataset: render, verify and describe datasets of OXA QUOR sounds.

    quor-dataset render SPEC --out DIR [--workers N | --scheduler ADDRESS] [--quiet]
    quor-dataset verify DIR [--workers N | --scheduler ADDRESS] [--quiet]
    quor-dataset info DIR
"""

import argparse
import json
import os
import sys

import numpy as np

from . import _engine
from .dataset import LABEL_FIELDS, SoundMaker
from .run import Progress, render_dataset
from .spec import DatasetSpec, SpecError
from .store import Store, _quantise, shard_checksum_from_data, shard_name, shard_range


def verify_shard(spec_data, shard, directory, recorded):
    """What differs in a stored shard: its data against its recorded checksum, and every sound
    against the same sound rendered again. An empty list when nothing does."""
    spec = DatasetSpec(spec_data)
    path = os.path.join(directory, "shards", shard_name(shard))
    if not os.path.isdir(path):
        return [f"shard {shard}: missing"]
    problems = []
    if shard_checksum_from_data(path) != recorded:
        problems.append(f"shard {shard}: its data does not match the manifest's checksum")
    store = Store(directory, spec, {})
    stored = store.read_shard(shard)
    start, end = shard_range(spec, shard)
    audio, labels = SoundMaker(spec).render(range(start, end))
    if spec.data["audio"] != "none":
        labels = dict(labels, audio=_quantise(audio, spec.data["audio"]))
    for name in list(LABEL_FIELDS) + (["audio"] if spec.data["audio"] != "none" else []):
        if name not in stored:
            problems.append(f"shard {shard}: no {name}")
            continue
        if stored[name].shape != labels[name].shape or stored[name].dtype != labels[name].dtype:
            problems.append(f"shard {shard}: {name} has another shape or type")
            continue
        different = np.nonzero(np.any((stored[name] != labels[name]).reshape(end - start, -1), axis=1))[0]
        for row in different[:5]:
            problems.append(f"sound {start + int(row)}: {name} differs from a new render")
        if len(different) > 5:
            problems.append(f"shard {shard}: {len(different) - 5} more sounds differ in {name}")
    return problems


def _verify(arguments):
    store = Store.open(arguments.directory)
    shards = sorted(store.manifest["shards"].items())
    progress = Progress(len(shards), sum(e["sounds"][1] - e["sounds"][0] for _, e in shards), arguments.quiet)
    problems = []

    def collect(found, sounds):
        problems.extend(found)
        progress.advance(sounds)

    tasks = [(int(name.split(".")[0]), entry) for name, entry in shards]
    if arguments.workers is None and arguments.scheduler is None:
        for shard, entry in tasks:
            collect(verify_shard(store.spec.data, shard, store.directory, entry["checksum"]), entry["sounds"][1] - entry["sounds"][0])
    else:
        from distributed import Client, LocalCluster, as_completed

        cluster = None
        if arguments.scheduler is not None:
            client = Client(arguments.scheduler)
        else:
            cluster = LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True, dashboard_address=None)
            client = Client(cluster)
        try:
            futures = {
                client.submit(verify_shard, store.spec.data, shard, os.path.abspath(store.directory), entry["checksum"], pure=False): entry
                for shard, entry in tasks
            }
            for future in as_completed(futures):
                entry = futures[future]
                collect(future.result(), entry["sounds"][1] - entry["sounds"][0])
        finally:
            client.close()
            if cluster is not None:
                cluster.close()

    missing = store.missing()
    for problem in problems:
        print(problem)
    if missing:
        print(f"incomplete: {len(missing)} of {len(missing) + len(shards)} shards not rendered yet")
    if problems or missing:
        return 1
    print(f"verified: {store.spec.sounds} sounds in {len(shards)} shards, every one as rendered again")
    return 0


def _render(arguments):
    spec = DatasetSpec.load(arguments.spec)
    store = render_dataset(spec, arguments.out, workers=arguments.workers, scheduler=arguments.scheduler, quiet=arguments.quiet)
    if not arguments.quiet:
        print(f"{arguments.out}: {spec.sounds} sounds in {len(store.manifest['shards'])} shards")
    return 0


def _info(arguments):
    store = Store.open(arguments.directory)
    data = store.spec.data
    size = 0
    for root, _, files in os.walk(arguments.directory):
        size += sum(os.path.getsize(os.path.join(root, f)) for f in files)
    done = len(store.manifest["shards"])
    total = done + len(store.missing())
    print(f"dataset       {os.path.abspath(arguments.directory)}")
    print(f"engine        {data['engine']} (this is {_engine.VERSION})")
    print(f"sounds        {data['sounds']} (seed {data['seed']}, {'grid' if data['grid'] else 'random'} notes and velocities)")
    print(f"each          {data['length']} s at {data['sample_rate']} Hz, note released at {data['note_length']} s")
    print(f"audio stored  {data['audio']}")
    print(f"shards        {done} of {total} rendered ({data['shard_size']} sounds each)")
    print(f"on disk       {size / 1e6:.1f} MB")
    print(f"sampled       {', '.join(sorted(data['parameters'])) or 'nothing (defaults)'}")
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="quor-dataset", description="Render, verify and describe datasets of OXA QUOR sounds.")
    parser.add_argument("--version", action="version", version=f"quor-dataset {_engine.VERSION}")
    commands = parser.add_subparsers(dest="command", required=True)

    def where(command):
        group = command.add_mutually_exclusive_group()
        group.add_argument("--workers", type=int, metavar="N", help="on a local Dask cluster of N worker processes")
        group.add_argument("--scheduler", metavar="ADDRESS", help="on the Dask cluster of this scheduler (its workers must see the directory)")
        command.add_argument("--quiet", action="store_true", help="no progress bar")

    render = commands.add_parser("render", help="render a spec's missing shards into a directory")
    render.add_argument("spec", help="the dataset spec (JSON)")
    render.add_argument("--out", required=True, metavar="DIR", help="the dataset directory (created, or resumed)")
    where(render)
    render.set_defaults(run=_render)

    verify = commands.add_parser("verify", help="render every stored sound again and compare; exit 1 on any difference")
    verify.add_argument("directory", metavar="DIR")
    where(verify)
    verify.set_defaults(run=_verify)

    info = commands.add_parser("info", help="describe a dataset directory")
    info.add_argument("directory", metavar="DIR")
    info.set_defaults(run=_info)

    arguments = parser.parse_args(argv)
    if getattr(arguments, "workers", None) is not None and arguments.workers < 1:
        parser.error("--workers needs a whole number of at least 1")
    try:
        return arguments.run(arguments)
    except (SpecError, ValueError, KeyError, OSError) as error:
        print(f"quor-dataset: {error}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("quor-dataset: interrupted; run the same command again to resume", file=sys.stderr)
        return 130


if __name__ == "__main__":
    sys.exit(main())
