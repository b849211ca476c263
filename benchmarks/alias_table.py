#!/usr/bin/python3
"""The aliasing table of the README: sustained, purely harmonic patches (every algorithm, operator
ratios 1/3/2/1, every level 0.3, every sustain 1, drive 0, feedback 0 or 1) held at C4..C8, at
44.1 and 48 kHz, rendered at each oversampling factor. Per cell: the strongest non-harmonic
component relative to the strongest partial, in dB (see oxaquor.spectrum).

Usage: alias_table.py [--total]   (--total: the energy of all non-harmonic bins instead)
(PYTHONPATH names the built module.)"""

import argparse

import oxaquor
from oxaquor.spectrum import harmonic_patch, held_aliasing

NOTES = {"C4": 60, "C5": 72, "C6": 84, "C7": 96, "C8": 108}
RATES = (44100, 48000)
FACTORS = (1, 2, 4, 8)
ALGORITHMS = [entry for entry in oxaquor.parameters() if entry["id"] == "algo"][0]["choices"]


def table(total=False):
    rows = {}
    for rate in RATES:
        for factor in FACTORS:
            cases = [(a, f, name) for a in range(len(ALGORITHMS)) for f in (0.0, 1.0) for name in NOTES]
            figures = held_aliasing([harmonic_patch(a, f) for a, f, _ in cases], [NOTES[n] for _, _, n in cases], rate, factor)
            for (a, f, name), (strongest, energy) in zip(cases, figures):
                rows.setdefault((rate, a, f), {}).setdefault(factor, {})[name] = energy if total else strongest
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--total", action="store_true", help="total non-harmonic energy instead of the strongest component")
    args = parser.parse_args()
    rows = table(args.total)
    names = list(NOTES)
    print("| rate | algorithm | feedback | " + " | ".join(f"{factor}× ({', '.join(names)})" for factor in FACTORS) + " |")
    print("|---|---|---|" + "---|" * len(FACTORS))
    for (rate, a, f), by_factor in rows.items():
        cells = [" ".join(f"{by_factor[factor][n]:.0f}" for n in names) for factor in FACTORS]
        print(f"| {rate / 1000:g} kHz | {ALGORITHMS[a]} | {f:g} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
