"""The sounds of a dataset, by index: rendering (with the spec's rejection rule), labels, and
random access to a spec or to a stored dataset.

Sound i is a pure function of (spec, i): its patch, note and velocity come from a counter-based
generator (see oxaquor.spec), its samples from the engine, which renders every sound exactly as
it sounds alone. So any sound can be regenerated on its own, in any batch, on any machine with
the same engine, and it equals the stored one.
"""

import functools
import hashlib
import os
import sys

import numpy as np

from . import _engine
from .spec import DatasetSpec

# Sounds rendered per call: a few groups of sixteen lanes, a bounded amount of memory.
RENDER_BATCH = 64

# The flags' thresholds when the spec has no rejection rule.
_SILENT_BELOW_DB = -60.0
_CLIPPING_AT = 1.0

LABEL_FIELDS = ("index", "params", "note", "velocity", "program", "attempt", "peak", "rms", "silent", "clipped", "relevant", "hash")


@functools.lru_cache(maxsize=None)
def _ids():
    return tuple(p["id"] for p in _engine.parameters())


class _Relevance:
    """Which parameters can change a sound, given its algorithm and levels: those of the operators
    heard (a carrier at a level above 0, or a modulator at a level above 0 of an operator heard),
    operator 4's feedback when it is heard, the release only where the note is released within
    the sound, the algorithm, drive and volume; never the glide (a single note has no pitch to
    glide from)."""

    def __init__(self, released):
        ids = _ids()
        self.column = {identifier: i for i, identifier in enumerate(ids)}
        self.count = len(ids)
        self.routing = _engine.routing()
        self.released = released

    def __call__(self, held):
        relevant = np.zeros(self.count, dtype=bool)
        algorithm = self.routing[int(held[self.column["algo"]])]
        level = [held[self.column[f"op{o + 1}_level"]] for o in range(4)]
        heard = [False] * 4
        for o in range(4):
            if level[o] <= 0:
                continue
            heard[o] = o in algorithm["carriers"] or any(o in algorithm["modulators"][t] and heard[t] for t in range(o))
        for o in range(4):
            if heard[o]:
                for suffix in ("ratio", "level", "atk", "dec", "sus") + (("rel",) if self.released else ()):
                    relevant[self.column[f"op{o + 1}_{suffix}"]] = True
        if heard[3]:
            relevant[self.column["feedback"]] = True
        for identifier in ("algo", "drive", "volume"):
            relevant[self.column[identifier]] = True
        return relevant


class SoundMaker:
    """Renders a spec's sounds by index, with their labels."""

    def __init__(self, spec):
        self.spec = DatasetSpec(spec)
        data = self.spec.data
        reject = data["reject"]
        self.silent_below = 10.0 ** ((reject["silent_below_db"] if reject else _SILENT_BELOW_DB) / 20.0)
        self.clipping_at = reject["clipping_at"] if reject else _CLIPPING_AT
        self.reject = reject is not None
        self.relevance = _Relevance(released=data["note_length"] * data["sample_rate"] < self.spec.frames)
        self._attempts = {}  # patch -> accepted attempt, decided once per maker

    def _render(self, described, out=None):
        """Audio (k, frames) float32 for (values, note, velocity, program) tuples, into `out`
        (k, frames) if given."""
        data = self.spec.data
        values = np.array([d[0] for d in described], dtype=np.float64).reshape(len(described), -1)
        audio = _engine.render(
            values,
            [d[1] for d in described],
            [d[2] for d in described],
            data["note_length"],
            data["length"],
            data["sample_rate"],
            1,
            None if out is None else out[:, np.newaxis, :],
            data["oversample"],
        )
        return audio[:, 0, :]

    def _flags(self, audio):
        peak, _ = _engine.peaks_and_energies(audio)
        return peak, peak < self.silent_below, peak >= self.clipping_at

    def _combinations(self):
        if not self.spec.data["grid"]:
            return 1
        notes, velocities = self.spec._grid()
        return len(notes) * len(velocities)

    def _render_rows(self, indices, attempts, audio, rows):
        for start in range(0, len(rows), RENDER_BATCH):
            batch = rows[start : start + RENDER_BATCH]
            described = [self.spec.sound(indices[r], attempts[r]) for r in batch]
            if batch == list(range(batch[0], batch[0] + len(batch))):  # rendered in place
                self._render(described, audio[batch[0] : batch[0] + len(batch)])
            else:
                audio[batch] = self._render(described)

    def _decide_patches(self, patches):
        """In a grid, the accepted attempt of each patch not yet decided: the first whose first
        sound is neither silent nor clipping, or the last attempt."""
        combinations = self._combinations()
        pending = [p for p in dict.fromkeys(patches) if p not in self._attempts]
        for attempt in range(self.spec.attempts):
            if not pending:
                break
            if attempt == self.spec.attempts - 1:
                self._attempts.update((p, attempt) for p in pending)
                break
            firsts = np.empty((len(pending), self.spec.frames), dtype=np.float32)
            self._render_rows([p * combinations for p in pending], [attempt] * len(pending), firsts, list(range(len(pending))))
            _, silent, clipped = self._flags(firsts)
            self._attempts.update((p, attempt) for p, bad in zip(pending, silent | clipped) if not bad)
            pending = [p for p, bad in zip(pending, silent | clipped) if bad]

    def render(self, indices):
        """Audio (m, frames) float32 and labels (a dict of arrays, one row per sound) of the sounds."""
        indices = [int(i) for i in indices]
        for i in indices:
            if not 0 <= i < self.spec.sounds:
                raise IndexError(f"sound {i} is outside 0..{self.spec.sounds - 1}")
        patches = [self.spec.patch_of(i)[0] for i in indices]
        audio = np.empty((len(indices), self.spec.frames), dtype=np.float32)

        if not self.reject:
            attempts = [0] * len(indices)
            self._render_rows(indices, attempts, audio, list(range(len(indices))))
        elif self.spec.data["grid"]:
            self._decide_patches(patches)
            attempts = [self._attempts[p] for p in patches]
            self._render_rows(indices, attempts, audio, list(range(len(indices))))
        else:
            # Each sound is its own patch: render attempt after attempt, keeping each sound's
            # first acceptable one (or its last).
            attempts = [self._attempts.get(p, 0) for p in patches]
            pending = list(range(len(indices)))
            while pending:
                self._render_rows(indices, attempts, audio, pending)
                _, silent, clipped = self._flags(audio[pending])
                retry = []
                for row, bad in zip(pending, silent | clipped):
                    if bad and attempts[row] < self.spec.attempts - 1 and patches[row] not in self._attempts:
                        attempts[row] += 1
                        retry.append(row)
                    else:
                        self._attempts[patches[row]] = attempts[row]
                pending = retry
        described = [self.spec.sound(i, a) for i, a in zip(indices, attempts)]

        peak, squares = _engine.peaks_and_energies(audio)
        silent, clipped = peak < self.silent_below, peak >= self.clipping_at
        held = _engine.held_values(np.array([d[0] for d in described], dtype=np.float64).reshape(len(indices), -1))
        labels = {
            "index": np.array(indices, dtype=np.int64),
            "params": held,
            "note": np.array([d[1] for d in described], dtype=np.uint8),
            "velocity": np.array([d[2] for d in described], dtype=np.uint8),
            "program": np.array([d[3] for d in described], dtype=np.int16),
            "attempt": np.array(attempts, dtype=np.uint8),
            "peak": peak.astype(np.float32),
            "rms": np.sqrt(squares / audio.shape[1]).astype(np.float32),
            "silent": silent,
            "clipped": clipped,
            "relevant": np.array([self.relevance(row) for row in held], dtype=bool).reshape(len(indices), -1),
            "hash": np.array([np.frombuffer(hashlib.sha256(_little_endian(row)).digest(), dtype=np.uint8) for row in audio],
                             dtype=np.uint8).reshape(len(indices), 32),
        }
        return audio, labels


def _little_endian(row):
    """A sound's samples as the bytes its hash is of: float32, little-endian (no copy on a
    little-endian machine)."""
    return row.data if sys.byteorder == "little" else row.astype("<f4").tobytes()


def labels_row(labels, row):
    """One sound's labels as a plain dict, from a dict of arrays."""
    ids = _ids()
    params = labels["params"][row]
    return {
        "index": int(labels["index"][row]),
        "params": {identifier: float(params[i]) for i, identifier in enumerate(ids)},
        "note": int(labels["note"][row]),
        "velocity": int(labels["velocity"][row]),
        "program": int(labels["program"][row]),
        "attempt": int(labels["attempt"][row]),
        "peak": float(labels["peak"][row]),
        "rms": float(labels["rms"][row]),
        "silent": bool(labels["silent"][row]),
        "clipped": bool(labels["clipped"][row]),
        "relevant": [identifier for i, identifier in enumerate(ids) if labels["relevant"][row][i]],
        "hash": bytes(labels["hash"][row]).hex(),
    }


class Dataset:
    """A dataset's sounds by index: `Dataset(spec)` for a spec (a dict, a DatasetSpec or a JSON
    file), `Dataset(directory)` for one rendered with quor-dataset. `len(d)` is the number of
    sounds; `d[i]` is sound i as (audio, labels): its float32 samples, regenerated (mono, the
    spec's length), and its labels as a dict. `d.stored(i)` reads what the directory holds."""

    def __init__(self, source):
        self.directory = None
        if isinstance(source, (str, os.PathLike)) and os.path.isdir(source):
            from .store import Store

            self.directory = os.fspath(source)
            self.store = Store.open(source)
            spec = self.store.spec
        elif isinstance(source, (str, os.PathLike)):
            spec = DatasetSpec.load(source)
        else:
            spec = source
        self.maker = SoundMaker(spec)
        self.spec = self.maker.spec

    def __len__(self):
        return self.spec.sounds

    def __getitem__(self, index):
        if not isinstance(index, (int, np.integer)) or isinstance(index, bool):
            raise TypeError("a dataset is indexed by a whole number")
        index = int(index)
        if index < 0:
            index += len(self)
        audio, labels = self.maker.render([index])
        return audio[0], labels_row(labels, 0)

    def render(self, indices):
        """Many sounds at once (sixteen lanes at a time): (audio (m, frames), list of label dicts)."""
        audio, labels = self.maker.render(indices)
        return audio, [labels_row(labels, row) for row in range(len(audio))]

    def stored(self, index):
        """Sound `index` as the dataset's directory holds it: (audio or None, labels dict)."""
        if self.directory is None:
            raise ValueError("a dataset made from a spec stores nothing; give its directory")
        return self.store.read_sound(int(index))

