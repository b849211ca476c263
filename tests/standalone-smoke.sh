#!/usr/bin/env bash
# The Standalone app starts under a virtual X server, shows its "OXA QUOR" window, and is still
# running a few seconds later. Usage: standalone-smoke.sh path/to/app
set -u

if ! command -v xvfb-run >/dev/null || ! command -v xwininfo >/dev/null; then
    echo "xvfb-run or xwininfo is missing (scripts/install-deps.sh installs them)"
    exit 77
fi

xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
    "$1" >/dev/null 2>&1 &
    app=$!
    sleep 4
    if ! kill -0 "$app" 2>/dev/null; then
        wait "$app"
        echo "the app exited early, status $?"
        exit 1
    fi
    windows=$(xwininfo -root -tree)
    kill "$app"
    wait "$app" 2>/dev/null
    if ! grep -q "\"OXA QUOR\"" <<<"$windows"; then
        echo "no \"OXA QUOR\" window:"
        echo "$windows"
        exit 1
    fi
    echo "the Standalone app showed its window"
' smoke "$1"
