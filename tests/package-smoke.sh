#!/usr/bin/env bash
# The Debian package as a user gets it: made with CPack from the (Release) build tree, accepted by
# Debian's checkers (lintian: no error and no warning; the desktop entry and the AppStream
# metainfo valid), unpacked into a scratch root, its bundles found by lilv and loaded by the host
# tests from there, its Python module imported by Debian's interpreter.
# Usage: package-smoke.sh BUILD_DIR CONFIG HOST_TESTS
set -euo pipefail

build=$1 config=$2 host_tests=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -C "$config" -B "$scratch/out" >/dev/null
deb=$(ls "$scratch"/out/oxa-quor_*.deb)
root=$scratch/root
dpkg-deb -x "$deb" "$root"

fail() { echo "package: $*"; exit 1; }

# lintian notes that it runs as root on stderr; its verdicts are the E:/W: lines on stdout.
verdicts=$(lintian --fail-on none "$deb" 2>/dev/null | grep -E '^(E|W): ' || true)
[[ -z "$verdicts" ]] || fail "lintian: $verdicts"

for file in "usr/lib/vst3/OXA QUOR.vst3/Contents/x86_64-linux/OXA QUOR.so" \
            "usr/lib/lv2/OXA QUOR.lv2/manifest.ttl" "usr/lib/lv2/OXA QUOR.lv2/libOXA QUOR.so" \
            usr/bin/oxa-quor usr/bin/quor-render usr/share/applications/oxa-quor.desktop \
            usr/share/metainfo/audio.oxa.quor.metainfo.xml usr/share/doc/oxa-quor/copyright \
            usr/share/man/man1/quor-render.1.gz usr/share/man/man1/oxa-quor.1.gz \
            usr/bin/quor-dataset usr/share/man/man1/quor-dataset.1.gz usr/lib/python3/dist-packages/oxaquor/__init__.py; do
    [[ -e "$root/$file" ]] || fail "no /$file"
done

desktop-file-validate "$root/usr/share/applications/oxa-quor.desktop" || fail "desktop-file-validate refuses the entry"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/audio.oxa.quor.metainfo.xml" >/dev/null \
    || fail "appstreamcli refuses the metainfo"
grep -q '^License: GPL-3+' "$root/usr/share/doc/oxa-quor/copyright" || fail "the copyright file names no GPL-3+"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libasound2 libfreetype6 libx11-6 libstdc++6 python3-numpy python3-zarr; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
grep -q '^Exec=oxa-quor$' "$root/usr/share/applications/oxa-quor.desktop" || fail "the desktop entry does not start oxa-quor"

LV2_PATH="$root/usr/lib/lv2" lv2ls | grep -qx 'https://oxa.audio/plugins/quor' || fail "lv2ls does not list the plug-in"
"$root/usr/bin/quor-render" --list | grep -q '^PROGRAM' || fail "the packaged quor-render does not run"

# The module as Debian's interpreter finds it in the package's dist-packages: it imports, renders,
# and quor-dataset runs with it.
export PYTHONPATH="$root/usr/lib/python3/dist-packages"
/usr/bin/python3 -c 'import oxaquor; assert oxaquor.render([{}], 60, 100, 0.1, 0.2).shape == (1, 2, 9600)' \
    || fail "the packaged module does not import and render"
"$root/usr/bin/quor-dataset" --version | grep -q '^quor-dataset ' || fail "the packaged quor-dataset does not run"
unset PYTHONPATH

QUOR_HOST_VST3="$root/usr/lib/vst3/OXA QUOR.vst3" QUOR_HOST_LV2_PATH="$root/usr/lib/lv2" \
    "$host_tests" --gtest_filter='*HostContract*:*HostedSound*' --gtest_brief=1 || fail "the host tests failed on the installed bundles"

echo "package: $(basename "$deb") installs, lilv lists it, the host loads its VST3 and LV2"
