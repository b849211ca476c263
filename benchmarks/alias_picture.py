#!/usr/bin/python3
"""docs/oversampling.png: spectrograms of one high phrase (the aliasing table's chain patch, notes
rising from C6 to C8) at 48 kHz, rendered without oversampling (top) and at 4x (bottom). Time runs
left to right, 0 to 20 kHz bottom to top, brightness is level over 120 dB. Folded partials are the
lines that run against the harmonics.

Usage: alias_picture.py OUT.png   (PYTHONPATH names the built module.)"""

import struct
import sys
import zlib

import numpy as np

import oxaquor
from oxaquor.spectrum import harmonic_patch

RATE = 48000
NOTES = [84, 88, 91, 96, 100, 103, 108]  # C6 .. C8
STEP = 0.35  # seconds per note
WINDOW = 2048
HOP = 128
ROWS_PER_PIXEL = 3  # frequency bins per pixel row (the loudest of them shown)
TOP_HZ = 20000.0
RANGE_DB = 120.0


def phrase(oversample):
    """The notes one after another, each sound rendered alone and laid end to end."""
    sounds = oxaquor.render([harmonic_patch(0)] * len(NOTES), NOTES, 100, STEP * 0.9, STEP, RATE, 1, oversample=oversample)
    return sounds[:, 0, :].reshape(-1)


def spectrogram(samples):
    window = np.kaiser(WINDOW, 12.0)
    frames = [samples[i : i + WINDOW] * window for i in range(0, len(samples) - WINDOW, HOP)]
    power = np.abs(np.fft.rfft(np.array(frames), axis=1)) ** 2
    keep = int(TOP_HZ / (RATE / WINDOW)) // ROWS_PER_PIXEL * ROWS_PER_PIXEL
    power = power[:, :keep].reshape(len(power), -1, ROWS_PER_PIXEL).max(axis=2)
    level = 10.0 * np.log10(power + 1e-30)
    level -= level.max()
    return np.clip(1.0 + level / RANGE_DB, 0.0, 1.0).T[::-1]  # rows: high frequencies first


def colour(values):
    """Dark blue to yellow-white, like the editor's theme."""
    stops = np.array([[8, 10, 20], [40, 30, 90], [200, 60, 60], [240, 190, 60], [255, 250, 220]], dtype=np.float64)
    position = values * (len(stops) - 1)
    low = np.floor(position).astype(int).clip(0, len(stops) - 2)
    fraction = (position - low)[..., None]
    return (stops[low] * (1 - fraction) + stops[low + 1] * fraction).astype(np.uint8)


def write_png(path, rgb):
    height, width, _ = rgb.shape
    rows = b"".join(b"\x00" + rgb[y].tobytes() for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                   + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "docs/oversampling.png"
    panels = [colour(spectrogram(phrase(factor))) for factor in (1, 4)]
    gap = np.full((6, panels[0].shape[1], 3), 255, dtype=np.uint8)
    write_png(out, np.concatenate([panels[0], gap, panels[1]]))
    print(f"{out}: without oversampling (top), 4x (bottom)")


if __name__ == "__main__":
    main()
