#!/usr/bin/env bash
# Installs what building and testing OXA QUOR needs, from Debian's archive, and only what is
# missing: on a machine that has everything it does nothing and prints nothing.
set -euo pipefail

packages=(
    build-essential     # g++ and make
    cmake
    ninja-build
    pkg-config
    ccache              # JUCE is large; rebuilds reuse the cache
    juce-modules-source # JUCE 7.0.5 with its CMake package (pulls ALSA, X11, FreeType headers)
    libjack-jackd2-dev  # JACK headers for the Standalone app (JACK itself is loaded at run time)
    googletest          # GoogleTest and GoogleMock sources
    libgtest-dev
    libbenchmark-dev    # Google Benchmark
    libhwy-dev          # Highway: SIMD with run-time dispatch, and its vector sine
    clang               # the sanitizer and fuzzing builds (libFuzzer)
    libclang-rt-14-dev  # their runtimes
    clang-format        # make format / format-check
    fontconfig          # fonts for the editor and its snapshots
    fonts-dejavu-core
    lilv-utils          # lv2info, to check the LV2 bundle as hosts see it
    xvfb                # a virtual X server for the test that opens the Standalone app
    xauth
    x11-utils           # xwininfo, to see that app's window
    ardour              # a real DAW for the tests: ardour7-lua runs sessions headless
    help2man            # quor-render's manual page, from its --help
    lintian             # Debian's package checker, run on the package by its test
    desktop-file-utils  # desktop-file-validate, for the desktop entry
    appstream           # appstreamcli, for the software-centre metainfo
    locales             # the German locale, for the decimal-comma tests
    pybind11-dev        # the Python module oxaquor, for Debian's python3
    python3-dev
    python3-numpy
    python3-zarr        # its datasets' storage
    python3-dask        # and their rendering on a cluster
    python3-distributed
    python3-pytest      # its tests
)

# Locales the tests run under, generated where missing.
locales=(de_DE.UTF-8)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

missing_locales=()
for name in "${locales[@]}"; do
    locale -a 2>/dev/null | grep -qix "${name/UTF-8/utf8}" || missing_locales+=("$name")
done

[[ ${#missing[@]} -eq 0 && ${#missing_locales[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null; then
        sudo=(sudo)
    else
        echo "install-deps: missing packages or locales (${missing[*]} ${missing_locales[*]}); run as root or install them" >&2
        exit 1
    fi
else
    sudo=()
fi

if [[ ${#missing[@]} -gt 0 ]]; then
    echo "install-deps: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

for name in "${missing_locales[@]}"; do
    echo "install-deps: generating the locale $name"
    "${sudo[@]}" localedef -i "${name%%.*}" -f "${name#*.}" "$name"
done
