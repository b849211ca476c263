"""Rendering a dataset's missing shards: in this process, on a local Dask cluster, or on an
existing one. One task per shard; the manifest is brought up to date as shards finish, so an
interrupted run resumes with what is missing."""

import os
import sys
import time

from .spec import DatasetSpec
from .store import Store, render_shard, shard_range


class Progress:
    """A one-line progress bar on stderr (or nothing)."""

    def __init__(self, total_shards, total_sounds, quiet=False, stream=None):
        self.total_shards = total_shards
        self.total_sounds = total_sounds
        self.quiet = quiet
        self.stream = stream or sys.stderr
        self.done_shards = 0
        self.done_sounds = 0
        self.started = time.monotonic()

    def advance(self, sounds):
        self.done_shards += 1
        self.done_sounds += sounds
        if self.quiet:
            return
        fraction = self.done_shards / self.total_shards if self.total_shards else 1.0
        width = 30
        filled = int(round(fraction * width))
        elapsed = max(time.monotonic() - self.started, 1e-9)
        rate = self.done_sounds / elapsed
        self.stream.write(
            f"\rshards {self.done_shards}/{self.total_shards} [{'#' * filled}{'.' * (width - filled)}] "
            f"{100 * fraction:5.1f} %  {rate:,.0f} sounds/s"
        )
        if self.done_shards == self.total_shards:
            self.stream.write("\n")
        self.stream.flush()


def _render_shard_task(spec_data, shard, directory):
    # A module-level function: Dask ships it to the workers by reference.
    return render_shard(spec_data, shard, directory)


def render_dataset(spec, directory, workers=None, scheduler=None, quiet=False, retries=3):
    """Renders every missing shard of `spec` into `directory`. Without workers or scheduler, in
    this process; with `workers`, on a local Dask cluster of that many single-threaded workers
    (threads of this process); with `scheduler` (an address), on that cluster, whose workers must
    see `directory`.
    Returns the Store."""
    spec = DatasetSpec(spec)
    directory = os.path.abspath(directory)
    store = Store.create_or_resume(directory, spec)
    missing = store.missing()
    progress = Progress(len(missing), sum(shard_range(spec, s)[1] - shard_range(spec, s)[0] for s in missing), quiet)

    def finished(result):
        shard, checksum, sounds = result
        store.record(shard, checksum)
        store.save()
        progress.advance(sounds)

    if not missing:
        store.remove_leftovers()
        return store

    if workers is None and scheduler is None:
        for shard in missing:
            finished(render_shard(spec.data, shard, directory))
        store.remove_leftovers()
        return store

    from distributed import Client, LocalCluster, as_completed

    cluster = None
    if scheduler is not None:
        client = Client(scheduler)
    else:
        # Workers as threads of this process: the engine lets go of the interpreter's lock while
        # it renders, so they render at once, without the interpreters, nannies and transfers of
        # worker processes (on two cores those cost a fifth of the run).
        cluster = LocalCluster(n_workers=int(workers), threads_per_worker=1, processes=False, dashboard_address=None)
        client = Client(cluster)
    try:
        futures = [
            client.submit(_render_shard_task, spec.data, shard, directory, key=f"oxaquor-shard-{shard}-{os.getpid()}-{id(store)}",
                          retries=retries, pure=False)
            for shard in missing
        ]
        for future in as_completed(futures):
            finished(future.result())
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    store.remove_leftovers()
    return store
