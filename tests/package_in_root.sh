#!/bin/sh
# The package for a release, installed with apt in a fresh root of that release, which fetches
# what it depends on there; then its menu entry's command, run in that root, opens the window,
# shows caption 2 and stops on Escape (tests/root_window.py watches from an X server here).
# package_in_root.sh <source folder> <release> <the .deb>
set -eu
source=$1 release=$2 deb=$3
root=${DEMO_BUILD_DIR:-$source/build}/roots/$release-install
"$source/scripts/debian-root" make "$release" "$root"
cp "$deb" "$root/tmp/"
"$source/scripts/debian-root" run "$root" sh -c "apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /tmp/$(basename "$deb") >/dev/null"
echo "installed $(basename "$deb") in a fresh $release root"
/usr/bin/python3 "$source/tests/root_window.py" 300 "$source/scripts/debian-root" run "$root" \
    sh -c 'cd /usr/share/kolmia-demo && exec kolmia-demo'
"$source/scripts/debian-root" remove "$root"
