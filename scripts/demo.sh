#!/usr/bin/env bash
# Renders the demo phrase with the default sound and once per factory program into out/.
# Usage: scripts/demo.sh path/to/quor-render [out-dir]
set -euo pipefail

render=$1
out=${2:-out}
mkdir -p "$out"

"$render" --quiet --out "$out/demo.wav"

# The program table follows the PROGRAM header of --list: "<number> <name>".
"$render" --list | sed -n '/^PROGRAM/,$p' | tail -n +2 | while read -r number name; do
    [[ -n "$number" ]] || continue
    "$render" --quiet --program "$number" --out "$out/demo-$name.wav"
done
