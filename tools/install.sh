#!/usr/bin/env bash
# Builds Corvela and installs it with cmake --install into PREFIX (by default ~/.local of the
# user who calls this), so that it starts from the desktop's menu:
#
#   bash tools/install.sh [PREFIX]
#
# Where the host lacks the packages the build and the install run in the build root (as
# root, through sudo when needed) into a staging folder of the build, and the files are then
# copied into PREFIX by the user who asked, owned by that user. The installed launcher runs
# the program from that build root (tools/session.sh).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

say() { printf 'install: %s\n' "$*" >&2; }

uid=${SUDO_UID:-$(id -u)}
home=$(getent passwd "$uid" | cut -d: -f6)
prefix=$(realpath -m "${1:-$home/.local}")

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        say "the build runs in the build root, which needs root: asking sudo"
        sudo "$@"
    fi
}

root=$(tools/buildroot.sh --root-path)
if [ -z "$root" ]; then
    PELNOR_IN_ROOT=1 bash tools/run.sh
    cmake --install build/app --prefix "$prefix"
else
    stage=$top/build/app/stage
    as_root tools/buildroot.sh env PELNOR_IN_ROOT=1 bash tools/run.sh
    as_root rm -rf "$stage"
    as_root tools/buildroot.sh env DESTDIR="$stage" cmake --install build/app --prefix "$prefix"
    say "copying into $prefix"
    copy=(sh -c 'mkdir -p "$2" && cp -r --no-preserve=ownership,mode "$1/." "$2/" &&
        chmod 755 "$2/bin/pelnor" "$2/libexec/pelnor/pelnor" "$2/libexec/pelnor/pelnor-session"' \
        copy "$stage$prefix" "$prefix")
    if [ "$(id -u)" -eq 0 ] && [ "$uid" != 0 ] && [[ "$prefix" == "$home"/* ]]; then
        # Into the user's own home: the user's files, not root's.
        setpriv --reuid="$uid" --regid="$(id -g "$uid")" --init-groups "${copy[@]}"
    else
        "${copy[@]}"
    fi
    as_root rm -rf "$stage"
fi
# The desktop's caches of entries and MIME types, where the host has their tools.
if command -v update-desktop-database >/dev/null; then
    update-desktop-database "$prefix/share/applications" || true
fi
if command -v update-mime-database >/dev/null; then
    update-mime-database "$prefix/share/mime" || true
fi
say "installed into $prefix: start Corvela from the desktop's menu, or with $prefix/bin/pelnor"
