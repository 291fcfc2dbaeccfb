#!/usr/bin/env bash
# Runs the pelnor program in the user's own desktop session, from the libraries it was built
# against:
#
#   tools/session.sh ROOT PROGRAM [ARG...]
#
# ROOT is the build root the program was built in, or empty when this system's own libraries
# are the ones (a host that has the packages). The program runs as the user who called this,
# or, when that is root through sudo or pkexec, as the user who asked; never as root for
# someone else. The session comes along: the X11 and Wayland displays, XDG_RUNTIME_DIR (the
# session bus, the sound server, the portals), the home and XDG folders, the locale and the
# user's own QT_* settings, the GPU's device nodes.
#
# From a build root the program runs in bubblewrap (user namespaces, no root needed) where
# the host has it; else, as root, in a chroot that drops to the user. The installed launcher
# (bin/pelnor) and tools/run.sh both come here.
set -euo pipefail

say() { printf 'pelnor: %s\n' "$*" >&2; }

# Started from a menu or by the session bus, nobody reads standard error: a start that fails
# tells the desktop too, through its notification service where one answers.
tell_desktop() {
    [ -t 2 ] && return 0
    local title="Corvela cannot start" body=$1
    if command -v notify-send >/dev/null; then
        notify-send --app-name=Corvela --icon=org.pelnor.Corvela "$title" "$body" 2>/dev/null && return 0
    fi
    if command -v busctl >/dev/null; then
        busctl --user --timeout=5 call -- org.freedesktop.Notifications /org/freedesktop/Notifications \
            org.freedesktop.Notifications Notify 'susssasa{sv}i' Corvela 0 org.pelnor.Corvela \
            "$title" "$body" 0 0 -1 >/dev/null 2>&1 && return 0
    fi
    return 0
}
fail() {
    say "$1"
    tell_desktop "$1"
    exit 1
}

[ $# -ge 2 ] || { say "usage: $0 ROOT PROGRAM [ARG...]"; exit 2; }
root=$1 program=$2
shift 2
[ -x "$program" ] || fail "the program $program is missing: build or install it again"
if [ -n "$root" ] && [ ! -x "$root/usr/bin/env" ]; then
    fail "the build root $root is gone: run tools/run.sh (or install again) to make it"
fi

# Who the program runs as.
uid=$(id -u)
gid=$(id -g)
if [ "$uid" -eq 0 ]; then
    if [ -n "${SUDO_UID:-}" ] && [ "$SUDO_UID" != 0 ]; then
        uid=$SUDO_UID gid=${SUDO_GID:-$(id -g "$SUDO_UID")}
    elif [ -n "${PKEXEC_UID:-}" ] && [ "$PKEXEC_UID" != 0 ]; then
        uid=$PKEXEC_UID gid=$(id -g "$PKEXEC_UID")
    fi
fi
IFS=: read -r user _ _ _ _ home _ < <(getent passwd "$uid" || echo "user$uid:x:$uid:$gid::/:")
switch_user=0
[ "$uid" != "$(id -u)" ] && switch_user=1
if [ "$switch_user" = 1 ]; then
    # sudo and pkexec keep little of the caller's session: what a login gives is assumed (the
    # runtime folder below, where the login made one).
    export HOME=$home
    [ -f "$home/.Xauthority" ] && : "${XAUTHORITY:=$home/.Xauthority}"
fi
: "${HOME:=$home}"
if [ -z "${XDG_RUNTIME_DIR:-}" ] && [ -d "/run/user/$uid" ]; then
    XDG_RUNTIME_DIR=/run/user/$uid
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
    DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
fi

# The environment the program gets: the session's, nothing of the host's library paths.
vars=(HOME="$HOME" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin
    LANG="${LANG:-C.UTF-8}")
pass() {
    local name
    for name in "$@"; do
        [ -n "${!name+x}" ] && vars+=("$name=${!name}")
    done
    return 0
}
# The host's time zone by name: the root has the zone files.
if [ -z "${TZ:-}" ] && [ -L /etc/localtime ]; then
    zone=$(readlink -f /etc/localtime)
    case "$zone" in */zoneinfo/*) vars+=(TZ="${zone#*/zoneinfo/}") ;; esac
fi
pass DISPLAY XAUTHORITY WAYLAND_DISPLAY XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS \
    XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION \
    XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME \
    PULSE_SERVER PULSE_COOKIE PIPEWIRE_RUNTIME_DIR LANGUAGE TZ TERM SHELL \
    REGISTRY_URL MODEL_REGISTRY_URL \
    http_proxy https_proxy no_proxy all_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY ALL_PROXY \
    ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS
# The locale and the user's own Qt settings; Qt's plugin paths would point into the host.
while IFS= read -r name; do
    case "$name" in
    LC_* | QT_*) case "$name" in QT_PLUGIN_PATH | QT_QPA_PLATFORM_PLUGIN_PATH) ;; *) pass "$name" ;; esac ;;
    esac
done < <(compgen -e)

# The folders of the session that the program reaches, where they exist.
folders=()
program_dir=$(dirname "$(readlink -f "$program")")
for folder in "$HOME" "${XDG_RUNTIME_DIR:-}" "${XDG_CONFIG_HOME:-}" "${XDG_DATA_HOME:-}" \
    "${XDG_CACHE_HOME:-}" "${XDG_STATE_HOME:-}" "$(dirname "${XAUTHORITY:-/}")"; do
    [ -n "$folder" ] && [ "$folder" != / ] && [ -d "$folder" ] && folders+=("$folder")
done

# The caller's folder stays the working folder (files named relative to it), where the
# program can reach it.
workdir=/
[ -d "$HOME" ] && workdir=$HOME
for folder in "${folders[@]}"; do
    case "$PWD/" in "$folder"/*) workdir=$PWD ;; esac
done

if [ -z "$root" ]; then
    if [ "$switch_user" = 1 ]; then
        exec setpriv --reuid="$uid" --regid="$gid" --init-groups \
            env -i "${vars[@]}" "$program" "$@"
    fi
    exec env -i "${vars[@]}" "$program" "$@"
fi

# The host's files that say who the user is and where the network is, over the root's (where
# the root's are files, not links).
host_etc=()
for name in passwd group hosts resolv.conf machine-id; do
    [ -e "/etc/$name" ] && [ -f "$root/etc/$name" ] && [ ! -L "$root/etc/$name" ] && host_etc+=("$name")
done

# Bubblewrap that can make a namespace for this user (a kernel may refuse one).
if [ "$switch_user" = 0 ] && command -v bwrap >/dev/null && bwrap --ro-bind / / true 2>/dev/null; then
    args=(--ro-bind "$root/usr" /usr --ro-bind "$root/etc" /etc --ro-bind "$root/var" /var
        --symlink usr/bin /bin --symlink usr/sbin /sbin --symlink usr/lib /lib
        --symlink usr/lib64 /lib64 --proc /proc --dev-bind /dev /dev --ro-bind /sys /sys
        --bind /tmp /tmp --tmpfs /run)
    # Not tied to its parent's life: a start through the session bus has the bus's activation
    # helper as parent, which exits once the program holds its name. bwrap itself ends with
    # the program.
    for name in "${host_etc[@]}"; do
        args+=(--ro-bind "$(readlink -f "/etc/$name")" "/etc/$name")
    done
    # The system bus (network state) and the user's session folders.
    [ -d /run/dbus ] && args+=(--ro-bind /run/dbus /run/dbus)
    for folder in "${folders[@]}"; do
        args+=(--bind "$folder" "$folder")
    done
    # The program itself; the root's /usr/local is empty, so an install there replaces it.
    case "$program_dir" in
    /usr/local/*) args+=(--ro-bind /usr/local /usr/local) ;;
    /usr/*) fail "a program installed under /usr cannot run from the build root" ;;
    *) args+=(--ro-bind "$program_dir" "$program_dir") ;;
    esac
    exec bwrap "${args[@]}" --chdir "$workdir" /usr/bin/env -i "${vars[@]}" "$program" "$@"
fi

if [ "$(id -u)" -ne 0 ]; then
    if ! command -v bwrap >/dev/null; then
        fail "running from the build root needs bubblewrap (sudo apt-get install bubblewrap) or root"
    fi
    fail "running from the build root needs bubblewrap, which cannot make a namespace here ($(bwrap --ro-bind / / true 2>&1 | head -1)), or root"
fi

# The chroot: a mount namespace of its own with the session's folders bound in, then the
# user's own ids.
exec unshare -m -- /bin/bash -c '
    set -e
    root=$1 uid=$2 gid=$3 etc=$4 count=$5
    shift 5
    mount --make-rprivate /
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    mount --rbind /tmp "$root/tmp"
    for name in $etc; do
        mount --bind "/etc/$name" "$root/etc/$name"
    done
    mkdir -p "$root/run/dbus"
    [ -d /run/dbus ] && mount --bind /run/dbus "$root/run/dbus"
    while [ "$count" -gt 0 ]; do
        mkdir -p "$root$1"
        mount --bind "$1" "$root$1"
        shift
        count=$((count - 1))
    done
    exec /usr/sbin/chroot "$root" /usr/bin/setpriv --reuid="$uid" --regid="$gid" --init-groups "$@"
' session "$root" "$uid" "$gid" "${host_etc[*]}" "$((${#folders[@]} + 1))" "${folders[@]}" "$program_dir" \
    /usr/bin/env -C "$workdir" -i "${vars[@]}" "$program" "$@"
