"""A rendered dataset on disk: a directory with the manifest (the spec, each shard's range and
checksum) and one zarr group per shard of contiguous indices.

    DIR/manifest.json
    DIR/shards/00000.zarr/{labels..., audio}    sounds [0, shard_size)
    DIR/shards/00001.zarr/...                   sounds [shard_size, 2 × shard_size)

A shard is written whole or not at all: into a hidden temporary directory beside it, then renamed
into place; its checksum (SHA-256 over its arrays' names, types, shapes and bytes, in order) is
kept in the shard and in the manifest. What a shard holds depends only on the spec and the shard's
range, so whoever renders it (one process, any worker, twice after a worker died) writes the same
bytes; a second copy finding the first in place checks that they agree and leaves it.
"""

import hashlib
import json
import os
import shutil
import uuid

import numcodecs
import numpy as np
import zarr

from .dataset import LABEL_FIELDS, RENDER_BATCH, SoundMaker, labels_row
from .spec import DatasetSpec

MANIFEST = "manifest.json"
STORE_FORMAT = "oxaquor-dataset-store"
STORE_VERSION = 1
_COMPRESSOR = numcodecs.Zstd(level=3)


def shard_name(shard):
    return f"{shard:05d}.zarr"


def shard_range(spec, shard):
    size = spec.data["shard_size"]
    start = shard * size
    return start, min(start + size, spec.sounds)


def shard_count(spec):
    size = spec.data["shard_size"]
    return (spec.sounds + size - 1) // size


def _fields(spec):
    fields = list(LABEL_FIELDS)
    if spec.data["audio"] != "none":
        fields.append("audio")
    return fields


class _Checksum:
    """SHA-256 over each array's name, type, shape and the SHA-256 of its bytes (rows in order),
    the arrays in name order: computed as the rows are written, and again from what a shard holds."""

    def __init__(self):
        self.arrays = {}

    def add(self, name, rows, dtype, shape):
        entry = self.arrays.setdefault(name, [hashlib.sha256(), np.dtype(dtype).str, tuple(shape)])
        entry[0].update(np.ascontiguousarray(rows).tobytes())

    def hexdigest(self):
        digest = hashlib.sha256()
        for name in sorted(self.arrays):
            rows, dtype, shape = self.arrays[name]
            digest.update(f"{name}:{dtype}:{shape}:{rows.hexdigest()};".encode())
        return digest.hexdigest()


def _fsync_tree(path):
    for root, _, files in os.walk(path):
        for name in files:
            with open(os.path.join(root, name), "rb") as file:
                os.fsync(file.fileno())
        directory = os.open(root, os.O_RDONLY)
        try:
            os.fsync(directory)
        finally:
            os.close(directory)


def _quantise(audio, form):
    if form == "float32":
        return audio
    return np.clip(np.rint(audio * 32768.0), -32768, 32767).astype(np.int16)


def _write_atomically(path, text):
    temporary = f"{path}.tmp-{uuid.uuid4().hex}"
    with open(temporary, "w", encoding="utf-8") as file:
        file.write(text)
        file.flush()
        os.fsync(file.fileno())
    os.replace(temporary, path)


def render_shard(spec, shard, directory):
    """Renders shard `shard` of the spec into DIR/shards, whole or not at all, unless it is already
    there. Returns its summary: (shard, checksum, sounds)."""
    spec = DatasetSpec(spec)
    shards = os.path.join(directory, "shards")
    os.makedirs(shards, exist_ok=True)
    final = os.path.join(shards, shard_name(shard))
    if os.path.isdir(final):
        return shard, _read_checksum(final), shard_range(spec, shard)[1] - shard_range(spec, shard)[0]

    start, end = shard_range(spec, shard)
    count = end - start
    maker = SoundMaker(spec)
    form = spec.data["audio"]
    temporary = os.path.join(shards, f".tmp-{shard_name(shard)}-{uuid.uuid4().hex}")
    try:
        group = zarr.open_group(temporary, mode="w")
        arrays = {}
        checksum = _Checksum()
        for first in range(start, end, RENDER_BATCH):
            indices = list(range(first, min(first + RENDER_BATCH, end)))
            audio, labels = maker.render(indices)
            if form != "none":
                labels = dict(labels, audio=_quantise(audio, form))
            for name, values in labels.items():
                if name not in arrays:
                    arrays[name] = group.create_dataset(
                        name,
                        shape=(count,) + values.shape[1:],
                        chunks=(min(count, 16),) + values.shape[1:] if name == "audio" else (count,) + values.shape[1:],
                        dtype=values.dtype,
                        compressor=_COMPRESSOR,
                    )
                arrays[name][first - start : first - start + len(indices)] = values
                checksum.add(name, values, values.dtype, arrays[name].shape)
        checksum = checksum.hexdigest()
        group.attrs["shard"] = {"index": shard, "sounds": [start, end], "checksum": checksum}
        _fsync_tree(temporary)
        try:
            os.rename(temporary, final)
        except OSError:
            if not os.path.isdir(final):
                raise
            # Another worker wrote it first (a task run twice): the same bytes, or something is wrong.
            if _read_checksum(final) != checksum:
                raise RuntimeError(f"shard {shard} was written twice with different contents") from None
            shutil.rmtree(temporary, ignore_errors=True)
        return shard, checksum, count
    except BaseException:
        shutil.rmtree(temporary, ignore_errors=True)
        raise


def _read_checksum(path):
    return zarr.open_group(path, mode="r").attrs["shard"]["checksum"]


def shard_checksum_from_data(path):
    """The checksum of what a shard holds, computed from its arrays (not the recorded one)."""
    group = zarr.open_group(path, mode="r")
    checksum = _Checksum()
    for name in group.array_keys():
        array = group[name]
        step = array.chunks[0]
        for first in range(0, array.shape[0], step):
            checksum.add(name, array[first : first + step], array.dtype, array.shape)
    return checksum.hexdigest()


class Store:
    """A dataset directory: its manifest, its shards."""

    def __init__(self, directory, spec, manifest):
        self.directory = os.fspath(directory)
        self.spec = spec
        self.manifest = manifest

    @classmethod
    def create_or_resume(cls, directory, spec):
        """Opens DIR for rendering `spec`: a new dataset, or one begun with the same spec (its
        finished shards kept; shards found on disk but not yet in the manifest taken in after
        their checksum is checked)."""
        spec = DatasetSpec(spec)
        os.makedirs(directory, exist_ok=True)
        path = os.path.join(directory, MANIFEST)
        if os.path.exists(path):
            store = cls.open(directory)
            if store.spec != spec:
                raise ValueError(f"{directory} holds another dataset (its manifest has another spec)")
        else:
            store = cls(directory, spec, {"format": STORE_FORMAT, "version": STORE_VERSION, "spec": spec.data, "shards": {}})
        store._adopt_finished_shards()
        store.save()
        return store

    @classmethod
    def open(cls, directory):
        path = os.path.join(directory, MANIFEST)
        try:
            with open(path, encoding="utf-8") as file:
                manifest = json.load(file)
        except FileNotFoundError:
            raise ValueError(f"{directory} is not a dataset (no {MANIFEST})") from None
        except json.JSONDecodeError as error:
            raise ValueError(f"{path}: not JSON ({error})") from None
        if manifest.get("format") != STORE_FORMAT or manifest.get("version") != STORE_VERSION:
            raise ValueError(f"{path}: not a dataset manifest of version {STORE_VERSION}")
        return cls(directory, DatasetSpec(manifest["spec"]), manifest)

    def _adopt_finished_shards(self):
        shards = os.path.join(self.directory, "shards")
        for shard in range(shard_count(self.spec)):
            key = shard_name(shard)
            path = os.path.join(shards, key)
            if key in self.manifest["shards"] or not os.path.isdir(path):
                continue
            checksum = shard_checksum_from_data(path)
            if checksum != _read_checksum(path):
                shutil.rmtree(path)  # damaged: rendered again
                continue
            self.record(shard, checksum)

    def record(self, shard, checksum):
        start, end = shard_range(self.spec, shard)
        self.manifest["shards"][shard_name(shard)] = {"sounds": [start, end], "checksum": checksum}

    def missing(self):
        return [s for s in range(shard_count(self.spec)) if shard_name(s) not in self.manifest["shards"]]

    def complete(self):
        return not self.missing()

    def save(self):
        self.manifest["complete"] = self.complete()
        _write_atomically(os.path.join(self.directory, MANIFEST), json.dumps(self.manifest, sort_keys=True, indent=1) + "\n")

    def remove_leftovers(self):
        """Temporary shard directories of tasks that died (only when no task is running)."""
        shards = os.path.join(self.directory, "shards")
        if os.path.isdir(shards):
            for name in os.listdir(shards):
                if name.startswith(".tmp-"):
                    shutil.rmtree(os.path.join(shards, name), ignore_errors=True)

    def read_sound(self, index):
        size = self.spec.data["shard_size"]
        shard = index // size
        if not 0 <= index < self.spec.sounds:
            raise IndexError(f"sound {index} is outside 0..{self.spec.sounds - 1}")
        if shard_name(shard) not in self.manifest["shards"]:
            raise KeyError(f"shard {shard} (sound {index}) has not been rendered yet")
        group = zarr.open_group(os.path.join(self.directory, "shards", shard_name(shard)), mode="r")
        row = index - shard * size
        labels = {name: group[name][row : row + 1] for name in LABEL_FIELDS}
        audio = group["audio"][row] if "audio" in group.array_keys() else None
        return audio, labels_row(labels, 0)

    def read_shard(self, shard):
        group = zarr.open_group(os.path.join(self.directory, "shards", shard_name(shard)), mode="r")
        return {name: group[name][...] for name in group.array_keys()}
