"""A dataset as a small, versioned JSON spec: everything needed to regenerate any of its sounds
from its index alone.

    {
      "format": "oxaquor-dataset", "version": 1, "engine": "0.1.0",
      "seed": 7, "sounds": 300, "sample_rate": 44100, "length": 2.0, "note_length": 1.5,
      "notes": {"choice": [48, 60, 72]}, "velocities": {"uniform": [64, 127]},
      "grid": false,
      "base": {"programs": ["Init", "FM Bell"]},
      "parameters": {"algo": {"choice": [0, 1, 2, 3, 4, 5]},
                     "op1_ratio": {"log_uniform": [0.5, 8]},
                     "op2_level": {"uniform": [0, 1]}, "drive": {"fixed": 0.1}},
      "reject": {"silent_below_db": -60, "clipping_at": 1.0, "attempts": 8},
      "audio": "int16", "shard_size": 100, "oversample": 1
    }

Samplers: {"fixed": v} (or a bare number), {"uniform": [lo, hi]}, {"log_uniform": [lo, hi]}
(times and ratios), {"choice": [v, ...]}; for notes and velocities "uniform" draws whole numbers.
"oversample" (1, 2, 4 or 8; 1 when left out) renders the voices at that multiple of the rate.
A parameter the spec does not sample keeps the base program's value (a program drawn from
"base.programs" per patch) or, without a base, its default.

Randomness is counter-based: patch p's draws come from a Philox generator keyed by the seed at
counter (p, attempt), each parameter from a fixed slot, so sound i depends on (spec, i) only,
never on the order or the grouping of the renders. With "grid" true every patch is rendered at
every (note, velocity) pair: sound i is patch i // (notes × velocities).
"""

import copy
import json
import math

import numpy as np

from . import _engine

FORMAT = "oxaquor-dataset"
SPEC_VERSION = 1

_SAMPLERS = ("fixed", "uniform", "log_uniform", "choice")
_AUDIO_FORMATS = ("none", "int16", "float32")

# Slots of a patch's random draws: one per parameter in table order, then these.
_SLOT_PROGRAM = 0
_SLOT_NOTE = 1
_SLOT_VELOCITY = 2
_EXTRA_SLOTS = 3

_DEFAULTS = {
    "seed": 0,
    "sample_rate": 44100,
    "length": 4.0,
    "note_length": 3.0,
    "notes": 60,
    "velocities": 100,
    "grid": False,
    "base": None,
    "parameters": {},
    "reject": None,
    "audio": "none",
    "shard_size": 1000,
    "oversample": 1,
}

_REJECT_DEFAULTS = {"silent_below_db": -60.0, "clipping_at": 1.0, "attempts": 8}


class SpecError(ValueError):
    """A dataset spec that cannot be used, with the reason."""


def _table():
    return _engine.parameters()


def _is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def _check_sampler(name, sampler, whole=False, low=None, high=None):
    """A sampler in its canonical form ({"fixed": v} and so on), or SpecError naming `name`."""
    if _is_number(sampler):
        sampler = {"fixed": sampler}
    if not isinstance(sampler, dict) or len(sampler) != 1 or next(iter(sampler)) not in _SAMPLERS:
        raise SpecError(f"{name}: a sampler is a number or one of " + ", ".join(f'{{"{s}": ...}}' for s in _SAMPLERS))
    kind, value = next(iter(sampler.items()))
    if kind == "fixed":
        values = [value]
    elif kind == "choice":
        if not isinstance(value, list) or not value:
            raise SpecError(f"{name}: choice needs a non-empty list")
        values = value
    else:
        if not isinstance(value, list) or len(value) != 2:
            raise SpecError(f"{name}: {kind} needs [low, high]")
        values = value
        if _is_number(value[0]) and _is_number(value[1]) and value[0] > value[1]:
            raise SpecError(f"{name}: {kind} needs low <= high, not {value}")
        if kind == "log_uniform" and _is_number(value[0]) and value[0] <= 0:
            raise SpecError(f"{name}: log_uniform needs low > 0, not {value[0]}")
    for v in values:
        if not _is_number(v):
            raise SpecError(f"{name}: {v!r} is not a finite number")
        if whole and v != int(v):
            raise SpecError(f"{name}: {v!r} is not a whole number")
        if low is not None and not (low <= v <= high):
            raise SpecError(f"{name}: {v!r} is outside {low}..{high}")
    return {kind: copy.deepcopy(value)}


def _draw(sampler, raw, whole=False):
    """A value from a sampler and one 64-bit random number."""
    kind, value = next(iter(sampler.items()))
    if kind == "fixed":
        return value
    if kind == "choice":
        return value[(raw * len(value)) >> 64]
    low, high = value
    if whole:
        return int(low) + ((raw * (int(high) - int(low) + 1)) >> 64)
    u = (raw >> 11) * (1.0 / 9007199254740992.0)  # [0, 1) in steps of 2^-53
    if kind == "uniform":
        return low + (high - low) * u
    return math.exp(math.log(low) + (math.log(high) - math.log(low)) * u)


class DatasetSpec:
    """A validated spec. `spec.sound(i)` gives what sound i is made of (patch, note, velocity) for
    a given rejection attempt; the rendering and the rejection rule live in oxaquor.dataset."""

    def __init__(self, spec):
        if isinstance(spec, DatasetSpec):
            spec = spec.data
        if not isinstance(spec, dict):
            raise SpecError("a dataset spec is a JSON object")
        unknown = set(spec) - set(_DEFAULTS) - {"format", "version", "engine", "sounds"}
        if unknown:
            raise SpecError("unknown spec entries: " + ", ".join(sorted(unknown)))
        if spec.get("format") != FORMAT:
            raise SpecError(f'"format" must be "{FORMAT}"')
        if spec.get("version") != SPEC_VERSION:
            raise SpecError(f'"version" must be {SPEC_VERSION}, not {spec.get("version")!r}')
        engine = spec.get("engine", _engine.VERSION)
        if engine != _engine.VERSION:
            raise SpecError(f"the spec was made for engine {engine!r}; this is engine {_engine.VERSION!r}, whose sounds may differ")

        data = dict(_DEFAULTS)
        data.update(spec)
        data["engine"] = engine

        def whole(name, low, high):
            value = data[name]
            if not _is_number(value) or value != int(value) or not (low <= value <= high):
                raise SpecError(f'"{name}" must be a whole number in {low}..{high}, not {value!r}')
            data[name] = int(value)

        def seconds(name):
            value = data[name]
            if not _is_number(value) or not (0 < value <= 3600):
                raise SpecError(f'"{name}" must be seconds in (0, 3600], not {value!r}')
            data[name] = float(value)

        if "sounds" not in spec:
            raise SpecError('"sounds" (how many) is missing')
        whole("sounds", 1, 10**12)
        whole("seed", 0, 2**64 - 1)
        whole("shard_size", 1, 10**7)
        if not _is_number(data["sample_rate"]) or not (8000 <= data["sample_rate"] <= 384000):
            raise SpecError(f'"sample_rate" must be in 8000..384000, not {data["sample_rate"]!r}')
        seconds("length")
        seconds("note_length")
        if data["oversample"] not in (1, 2, 4, 8) or isinstance(data["oversample"], bool):
            raise SpecError(f'"oversample" must be 1, 2, 4 or 8, not {data["oversample"]!r}')
        if data["audio"] not in _AUDIO_FORMATS:
            raise SpecError('"audio" must be one of ' + ", ".join(_AUDIO_FORMATS))
        if not isinstance(data["grid"], bool):
            raise SpecError('"grid" must be true or false')

        data["notes"] = _check_sampler("notes", data["notes"], whole=True, low=0, high=127)
        data["velocities"] = _check_sampler("velocities", data["velocities"], whole=True, low=1, high=127)
        if data["grid"]:
            for name in ("notes", "velocities"):
                kind = next(iter(data[name]))
                if kind not in ("fixed", "choice"):
                    raise SpecError(f'with "grid", "{name}" must be a number or a choice (the grid\'s values)')

        self._table = _table()
        self._ids = [p["id"] for p in self._table]
        program_names = [p["name"] for p in _engine.programs()]
        base = data["base"]
        if base is not None:
            if not isinstance(base, dict) or set(base) != {"programs"} or not isinstance(base["programs"], list) or not base["programs"]:
                raise SpecError('"base" must be {"programs": [name, ...]}')
            for name in base["programs"]:
                if name not in program_names:
                    raise SpecError(f"base: no program named {name!r}; the programs are " + ", ".join(program_names))

        if not isinstance(data["parameters"], dict):
            raise SpecError('"parameters" must map parameter IDs to samplers')
        parameters = {}
        for key, sampler in data["parameters"].items():
            if key not in self._ids:
                raise SpecError(f"parameters: unknown parameter ID {key!r}")
            parameters[key] = _check_sampler(f"parameters.{key}", sampler)
        data["parameters"] = parameters

        if data["reject"] is not None:
            if not isinstance(data["reject"], dict) or set(data["reject"]) - set(_REJECT_DEFAULTS):
                raise SpecError('"reject" may hold ' + ", ".join(_REJECT_DEFAULTS))
            reject = dict(_REJECT_DEFAULTS)
            reject.update(data["reject"])
            if not _is_number(reject["silent_below_db"]) or not _is_number(reject["clipping_at"]) or reject["clipping_at"] <= 0:
                raise SpecError('"reject": silent_below_db and clipping_at (> 0) are numbers')
            if not _is_number(reject["attempts"]) or reject["attempts"] != int(reject["attempts"]) or not (1 <= reject["attempts"] <= 255):
                raise SpecError('"reject": attempts is a whole number in 1..255')
            reject["attempts"] = int(reject["attempts"])
            data["reject"] = reject

        self.data = data
        self._programs = _engine.programs()
        self._program_index = {p["name"]: i for i, p in enumerate(self._programs)}
        self._defaults = np.array([p["default"] for p in self._table], dtype=np.float64)
        self._key = [data["seed"] & 0xFFFFFFFFFFFFFFFF, 0x6F7861717561]  # the seed, and "oxaqua"

    # ---------------------------------------------------------------------------------------------
    @classmethod
    def load(cls, path):
        with open(path, encoding="utf-8") as file:
            try:
                return cls(json.load(file))
            except json.JSONDecodeError as error:
                raise SpecError(f"{path}: not JSON ({error})") from None

    def to_json(self):
        return json.dumps(self.data, sort_keys=True, indent=2)

    def __eq__(self, other):
        return isinstance(other, DatasetSpec) and self.data == other.data

    @property
    def sounds(self):
        return self.data["sounds"]

    @property
    def sample_rate(self):
        return self.data["sample_rate"]

    @property
    def frames(self):
        return int(np.round(self.data["length"] * self.data["sample_rate"]))

    @property
    def attempts(self):
        return self.data["reject"]["attempts"] if self.data["reject"] else 1

    def _grid(self):
        notes = self.data["notes"]
        velocities = self.data["velocities"]
        note_values = list(notes.values())[0]
        velocity_values = list(velocities.values())[0]
        note_values = note_values if isinstance(note_values, list) else [note_values]
        velocity_values = velocity_values if isinstance(velocity_values, list) else [velocity_values]
        return note_values, velocity_values

    def patch_of(self, index):
        """The patch sound `index` plays and its place in the patch's grid (0 without a grid)."""
        if not self.data["grid"]:
            return index, 0
        notes, velocities = self._grid()
        combinations = len(notes) * len(velocities)
        return index // combinations, index % combinations

    def sound(self, index, attempt=0):
        """Sound `index` at a rejection attempt: (plain parameter values in table order as a float64
        array, note, velocity, base program index or -1)."""
        if not 0 <= index < self.sounds:
            raise IndexError(f"sound {index} is outside 0..{self.sounds - 1}")
        patch, place = self.patch_of(index)
        generator = np.random.Philox(key=self._key, counter=[0, attempt, patch, 0])
        raw = [int(r) for r in generator.random_raw(len(self._ids) + _EXTRA_SLOTS)]
        extra = raw[len(self._ids):]

        values = self._defaults.copy()
        program = -1
        if self.data["base"] is not None:
            names = self.data["base"]["programs"]
            program = self._program_index[names[(extra[_SLOT_PROGRAM] * len(names)) >> 64]]
            settings = self._programs[program]["settings"]
            values = np.array([settings[i] for i in self._ids], dtype=np.float64)
        for column, identifier in enumerate(self._ids):
            sampler = self.data["parameters"].get(identifier)
            if sampler is not None:
                values[column] = _draw(sampler, raw[column])

        if self.data["grid"]:
            notes, velocities = self._grid()
            note, velocity = notes[place % len(notes)], velocities[place // len(notes)]
        else:
            note = _draw(self.data["notes"], extra[_SLOT_NOTE], whole=True)
            velocity = _draw(self.data["velocities"], extra[_SLOT_VELOCITY], whole=True)
        return values, int(note), int(velocity), program
