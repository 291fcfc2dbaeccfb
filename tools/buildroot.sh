#!/usr/bin/env bash
# Runs a command inside the Debian forky build root, making the root first if needed.
#
#   tools/buildroot.sh COMMAND [ARG...]
#
# The root holds every package of tools/buildroot.packages. It lives outside the
# checkout, in a folder keyed by a digest of that list, so that a changed list makes
# a new root. The checkout is bind-mounted at its own path. On a host that already
# has the packages (Debian forky or newer) the command runs natively.
#
# The command runs as the user who called this, also through sudo, so that what it makes
# under the checkout (build/) and in the compiler cache is that user's own. Only making the
# root needs root: a user enters a made root with bubblewrap where the host has it, and asks
# sudo otherwise.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/.." && pwd)
list="$here/buildroot.packages"
cache=${PELNOR_BUILDROOT_CACHE:-/var/cache/pelnor}
suite=forky

log() { printf 'buildroot: %s\n' "$*" >&2; }

packages() { grep -v '^\s*#' "$list" | grep -v '^\s*$'; }

host_has_everything() {
    local codename
    codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
    case "$codename" in forky | sid) ;; *) return 1 ;; esac
    # shellcheck disable=SC2046
    dpkg-query -W -f='${Status}\n' $(packages) 2>/dev/null | grep -vq 'install ok installed' && return 1
    [ "$(dpkg-query -W -f='${Status}\n' $(packages) 2>/dev/null | wc -l)" -eq "$(packages | wc -l)" ]
}

# The host's own mirror, read from its apt sources; never written into the repository.
host_mirror() {
    local uri=""
    if compgen -G '/etc/apt/sources.list.d/*.sources' >/dev/null; then
        uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
            /etc/apt/sources.list.d/*.sources)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; exit } }' \
            /etc/apt/sources.list)
    fi
    [ -n "$uri" ] || { log "no Debian mirror in the host's apt sources"; exit 1; }
    printf '%s\n' "${uri%/}"
}

make_root() {
    local root=$1 tmp="$1.tmp" mirror
    mirror=$(host_mirror)
    command -v debootstrap >/dev/null || {
        log "installing debootstrap on the host"
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
    }
    rm -rf "$tmp"
    mkdir -p "$tmp"
    log "making the $suite root in $root (a few minutes, once)"
    # bookworm's debootstrap has no forky script; sid's fits.
    debootstrap --variant=minbase --no-check-gpg "$suite" "$tmp" "$mirror" /usr/share/debootstrap/scripts/sid >"$tmp.log" 2>&1 ||
        { tail -30 "$tmp.log" >&2; log "debootstrap failed"; exit 1; }
    cat >"$tmp/etc/apt/apt.conf.d/90pelnor" <<'EOF'
Acquire::Check-Valid-Until "false";
APT::Install-Recommends "false";
APT::Install-Suggests "false";
EOF
    printf 'deb %s %s main\n' "$mirror" "$suite" >"$tmp/etc/apt/sources.list"
    cp /etc/resolv.conf "$tmp/etc/resolv.conf" 2>/dev/null || true
    log "installing $(packages | wc -l) packages into the root (the longest part)"
    # shellcheck disable=SC2046
    user=0 in_root "$tmp" / sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(packages | tr '\n' ' ') >/var/log/pelnor-install.log 2>&1 || { tail -40 /var/log/pelnor-install.log; exit 1; }" ||
        { log "installing the packages failed"; exit 1; }
    user=0 in_root "$tmp" / apt-get clean
    mv "$tmp" "$root"
    log "the root is ready"
    rm -f "$tmp.log"
}

# The command's environment in the root: nothing of the host's.
root_env() {
    local root=$1 ccache_dir=$2 home=$3
    printf '%s\0' PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME="$home" LANG=C.UTF-8 \
        TERM="${TERM:-dumb}" CI="${CI:-}" CCACHE_DIR="$ccache_dir" CCACHE_BASEDIR="$top" \
        PELNOR_SANITIZE="${PELNOR_SANITIZE:-}" PELNOR_RUNTIME_ROOT="$root"
}

# in_root ROOT WORKDIR COMMAND...: a private mount namespace with /proc, /dev, /sys,
# the checkout and the compiler cache bound in, the command run as $user. PELNOR_RUNTIME_ROOT
# tells an install where its program's libraries are (tools/session.sh).
in_root() {
    local root=$1 dir=$2 home=/root ids=()
    shift 2
    mkdir -p "$root$top" "$root$ccache_dir"
    if [ "$user" != 0 ]; then
        home=/tmp
        ids=(/usr/bin/setpriv --reuid="$user" --regid="$group" --clear-groups)
    fi
    local vars=()
    mapfile -d '' vars < <(root_env "$root" "$ccache_dir" "$home")
    unshare -m -- /bin/bash -c '
        set -e
        root=$1 top=$2 ccache_dir=$3 dir=$4 count=$5; shift 5
        mount --make-rprivate /
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --rbind /sys "$root/sys"
        mount --bind "$top" "$root$top"
        mount --bind "$ccache_dir" "$root$ccache_dir"
        prefix=("${@:1:$count}")
        shift "$count"
        exec chroot "$root" "${prefix[@]}" /usr/bin/env -i "$@"
    ' in_root "$root" "$top" "$ccache_dir" "$dir" "$((${#ids[@]}))" "${ids[@]}" "${vars[@]}" \
        /bin/sh -c 'cd "$0" && exec "$@"' "$dir" "$@"
}

# in_bwrap ROOT WORKDIR COMMAND...: the same for a user, without root: the root's files
# read-only, the checkout and the user's compiler cache writable.
in_bwrap() {
    local root=$1 dir=$2
    shift 2
    local vars=()
    mapfile -d '' vars < <(root_env "$root" "$ccache_dir" /tmp)
    exec bwrap --ro-bind "$root/usr" /usr --ro-bind "$root/etc" /etc --ro-bind "$root/var" /var \
        --symlink usr/bin /bin --symlink usr/sbin /sbin --symlink usr/lib /lib \
        --symlink usr/lib64 /lib64 --proc /proc --dev-bind /dev /dev --ro-bind /sys /sys \
        --tmpfs /tmp --tmpfs /run --bind "$top" "$top" --bind "$ccache_dir" "$ccache_dir" \
        --chdir "$dir" /usr/bin/env -i "${vars[@]}" "$@"
}

[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...] | $0 --root-path" >&2; exit 2; }

digest=$(sha256sum <"$list" | cut -c1-16)
root="$cache/root-$digest"

# --root-path: the root's folder, made or not yet; empty on a host that has the packages.
if [ "$1" = --root-path ]; then
    host_has_everything || printf '%s\n' "$root"
    exit 0
fi

# Who the command runs as, with that user's compiler cache: through sudo, the user who asked,
# when the checkout is theirs.
user=$(id -u)
if [ "$user" -eq 0 ] && [ -n "${SUDO_UID:-}" ] && [ "$SUDO_UID" != 0 ] &&
    [ "$(stat -c %u "$top")" = "$SUDO_UID" ]; then
    user=$SUDO_UID
fi
IFS=: read -r _ _ _ group _ user_home _ < <(getent passwd "$user" || echo "x:x:$user:$user::/nonexistent:")

if host_has_everything; then
    if [ "$user" != "$(id -u)" ]; then
        exec setpriv --reuid="$user" --regid="$group" --init-groups env HOME="$user_home" "$@"
    fi
    exec "$@"
fi
if [ "$user" = 0 ]; then
    ccache_dir=${CCACHE_DIR:-$cache/ccache}
else
    ccache_dir=${CCACHE_DIR:-$user_home/.cache/pelnor/ccache}
fi

if [ "$(id -u)" -ne 0 ]; then
    if [ -d "$root" ] && command -v bwrap >/dev/null && bwrap --ro-bind / / true 2>/dev/null; then
        mkdir -p "$ccache_dir"
        in_bwrap "$root" "$PWD" "$@"
    fi
    why="making the build root needs root"
    [ -d "$root" ] && why="entering the build root needs root (or bubblewrap: sudo apt-get install bubblewrap)"
    command -v sudo >/dev/null || { log "$why: run this as root or through sudo"; exit 1; }
    log "$why: asking sudo"
    exec sudo bash "$here/buildroot.sh" "$@"
fi
if [ "$user" != 0 ]; then
    setpriv --reuid="$user" --regid="$group" --clear-groups mkdir -p "$ccache_dir"
    # What an earlier run made there as root goes back to its user.
    [ -d "$top/build" ] && find "$top/build" ! -uid "$user" -exec chown -h "$user:$group" {} +
else
    mkdir -p "$ccache_dir"
fi
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9
if [ ! -d "$root" ]; then
    make_root "$root"
    # Roots of other lists go once unused for a day: other checkouts may still be using them.
    find "$cache" -maxdepth 1 -name 'root-*' ! -name '*.tmp*' ! -name "root-$digest" -mmin +1440 \
        -exec rm -rf {} +
fi
touch "$root"
flock -u 9
in_root "$root" "$PWD" "$@"
