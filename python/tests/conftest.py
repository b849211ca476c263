"""What the oxaquor tests share: the tools under test, a MIDI file writer, a WAV reader."""

import os
import struct
import subprocess
import sys

import numpy as np
import pytest

QUOR_RENDER = os.environ.get("QUOR_RENDER", "quor-render")
QUOR_DATASET = os.environ.get("QUOR_DATASET", "quor-dataset")
EXAMPLES = os.environ.get("QUOR_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples"))


def _vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def write_note_file(path, note, velocity, ticks, division=480):
    """A format-0 file at 120 bpm: the note on at tick 0, off at `ticks`."""
    events = b"\x00" + bytes([0x90, note, velocity]) + _vlq(ticks) + bytes([0x80, note, 0]) + b"\x00\xff\x2f\x00"
    with open(path, "wb") as file:
        file.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, division) + b"MTrk" + struct.pack(">I", len(events)) + events)


def read_wav(path):
    """The samples of a 32-bit float WAV as an array (frames, channels)."""
    data = open(path, "rb").read()
    position, channels = 12, 1
    while position < len(data):
        chunk, size = data[position : position + 4], struct.unpack("<I", data[position + 4 : position + 8])[0]
        if chunk == b"fmt ":
            channels = struct.unpack("<H", data[position + 10 : position + 12])[0]
        if chunk == b"data":
            return np.frombuffer(data[position + 8 : position + 8 + size], dtype="<f4").reshape(-1, channels)
        position += 8 + size + (size & 1)
    raise ValueError(f"{path}: no data chunk")


def quor_render(arguments, **kwargs):
    return subprocess.run([QUOR_RENDER, "--quiet"] + arguments, check=True, capture_output=True, **kwargs)


def quor_dataset(arguments, check=True, **kwargs):
    return subprocess.run([sys.executable, QUOR_DATASET] + arguments, check=check, capture_output=True, text=True, **kwargs)


def same_bits(a, b):
    return a.shape == b.shape and np.array_equal(np.ascontiguousarray(a).view(np.uint32), np.ascontiguousarray(b).view(np.uint32))


@pytest.fixture
def small_spec():
    import json

    with open(os.path.join(EXAMPLES, "dataset-small.json"), encoding="utf-8") as file:
        return json.load(file)
