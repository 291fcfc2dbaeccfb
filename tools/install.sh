#!/usr/bin/env bash
# Builds Corvela and installs it with cmake --install into PREFIX (by default ~/.local of the
# user who calls this), so that it starts from the desktop's menu:
#
#   bash tools/install.sh [PREFIX]
#
# The build and the install run as the user who asked (in the build root where the host
# lacks the packages; tools/buildroot.sh asks sudo where it must) into a staging folder of
# the build, and the files are then copied into PREFIX, owned by that user. The installed
# launcher runs the program from that build root with bubblewrap (tools/session.sh): the
# install says so before it ends where the user cannot have it.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

say() { printf 'install: %s\n' "$*" >&2; }

uid=${SUDO_UID:-$(id -u)}
home=$(getent passwd "$uid" | cut -d: -f6)
prefix=$(realpath -m "${1:-$home/.local}")

# Whether the user can run the program from the build root as the launcher does: with
# bubblewrap, which a kernel may also refuse to make a namespace for a user.
user_has_bubblewrap() {
    command -v bwrap >/dev/null || return 1
    if [ "$(id -u)" -eq 0 ]; then
        local who=$uid
        [ "$who" = 0 ] && who=65534
        setpriv --reuid="$who" --regid="$(id -g "$who" 2>/dev/null || echo 65534)" --clear-groups \
            bwrap --ro-bind / / true 2>/dev/null
    else
        bwrap --ro-bind / / true 2>/dev/null
    fi
}

# Into the user's own home as root through sudo: the user's files, not root's.
as_owner() {
    if [ "$(id -u)" -eq 0 ] && [ "$uid" != 0 ] && [[ "$prefix" == "$home"/* ]]; then
        setpriv --reuid="$uid" --regid="$(id -g "$uid")" --init-groups env HOME="$home" "$@"
    else
        "$@"
    fi
}

root=$(tools/buildroot.sh --root-path)
stage=$top/build/app/stage
# As the caller (tools/buildroot.sh asks sudo where it must): the build and the stage are the
# caller's.
tools/buildroot.sh env PELNOR_IN_ROOT=1 bash tools/run.sh
rm -rf "$stage"
tools/buildroot.sh env DESTDIR="$stage" cmake --install build/app --prefix "$prefix"
say "copying into $prefix"
copy=(sh -c 'mkdir -p "$2" && cp -r --no-preserve=ownership,mode "$1/." "$2/" &&
    chmod 755 "$2/bin/pelnor" "$2/libexec/pelnor/pelnor" "$2/libexec/pelnor/pelnor-session"' \
    copy "$stage$prefix" "$prefix")
as_owner "${copy[@]}"
rm -rf "$stage"
# The desktop's caches of entries and MIME types, where the host has their tools.
if command -v update-desktop-database >/dev/null; then
    as_owner update-desktop-database "$prefix/share/applications" || true
fi
if command -v update-mime-database >/dev/null; then
    as_owner update-mime-database "$prefix/share/mime" || true
fi
if [ -n "$root" ] && ! user_has_bubblewrap; then
    if command -v bwrap >/dev/null; then
        say "the menu entry, its actions and pelnor run Corvela from the build root with bubblewrap, which cannot make a namespace here (the kernel refuses unprivileged user namespaces)"
    else
        say "the menu entry, its actions and pelnor run Corvela from the build root with bubblewrap, which this system lacks: install it with"
        say "    sudo apt-get install bubblewrap"
    fi
    say "installed into $prefix: Corvela starts from the desktop's menu once bubblewrap works; until then start it with bash tools/run.sh"
    exit 0
fi
say "installed into $prefix: start Corvela from the desktop's menu, or with $prefix/bin/pelnor"
