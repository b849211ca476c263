#!/usr/bin/env bash
# Installs (or with --remove, removes) the Python module oxaquor and quor-dataset for Debian's
# interpreter, /usr/bin/python3: as root into /usr/local (its dist-packages and bin, which that
# interpreter and every PATH have), otherwise into the user's site-packages and ~/.local/bin.
# Usage: scripts/install-python.sh BUILD_PYTHON_DIR | --remove
set -euo pipefail

python=/usr/bin/python3
if [[ $(id -u) == 0 ]]; then
    # Debian's interpreter looks in /usr/local/lib/python3.X/dist-packages.
    site=$("$python" -c 'import sys; print(f"/usr/local/lib/python3.{sys.version_info.minor}/dist-packages")')
    bin=/usr/local/bin
else
    site=$("$python" -m site --user-site)
    bin=$HOME/.local/bin
fi

if [[ ${1:-} == --remove ]]; then
    rm -rf "$site/oxaquor" "$bin/quor-dataset"
    echo "removed $site/oxaquor and $bin/quor-dataset"
    exit 0
fi

built=${1:?usage: install-python.sh BUILD_PYTHON_DIR | --remove}
[[ -f "$built/bin/quor-dataset" ]] && compgen -G "$built/oxaquor/_engine*.so" >/dev/null \
    || { echo "install-python.sh: no built module in $built" >&2; exit 1; }

# A fresh copy in a temporary directory, then renamed over the old one: never half a package.
mkdir -p "$site" "$bin"
staging=$(mktemp -d "$site/.oxaquor.XXXXXX")
trap 'rm -rf "$staging"' EXIT
cp "$built"/oxaquor/*.py "$built"/oxaquor/_engine*.so "$staging/"
chmod 755 "$staging"
rm -rf "$site/oxaquor"
mv "$staging" "$site/oxaquor"
install -m 755 "$built/bin/quor-dataset" "$bin/quor-dataset"

"$python" -c 'import oxaquor' || { echo "install-python.sh: $python cannot import oxaquor from $site" >&2; exit 1; }
echo "installed oxaquor into $site and quor-dataset into $bin"
