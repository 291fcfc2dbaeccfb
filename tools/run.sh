#!/usr/bin/env bash
# Builds the pelnor program and starts it with the given arguments in the user's own desktop
# session (tools/session.sh), as the user who called this. The build runs in the build root
# where the host lacks the packages, also as that user; only making the root (several
# minutes, once) needs root, and entering it where the host has no bubblewrap. A build that
# is up to date starts the program at once.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

say() { printf 'run: %s\n' "$*" >&2; }

# The build, in the build root or natively.
if [ "${PELNOR_IN_ROOT:-}" = 1 ]; then
    # Configured once: Ninja itself configures again when a CMakeLists.txt changes.
    if [ ! -f build/app/build.ninja ]; then
        say "configuring the build in build/app"
        cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        say "building pelnor (the first build takes a while, some twenty minutes on 15 cores: steps below)"
    else
        say "building what changed"
    fi
    # Every 25th of Ninja's progress lines; the whole output goes to build/app/build.log.
    set +e
    cmake --build build/app --target pelnor -j "$(nproc)" 2>&1 | tee build/app/build.log |
        awk '/^\[[0-9]+\/[0-9]+\]/ { n++; if (n % 25 == 0) { print "run: " $1; fflush() } }' >&2
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" -ne 0 ]; then
        say "the build failed (build/app/build.log); its last lines:"
        tail -25 build/app/build.log >&2
    fi
    exit "$status"
fi

root=$(tools/buildroot.sh --root-path)
[ -n "$root" ] && [ ! -d "$root" ] && say "making the build root (a few minutes, once)"
# As the caller: only making the root asks sudo, or entering it where bubblewrap cannot.
tools/buildroot.sh env PELNOR_IN_ROOT=1 bash tools/run.sh
say "starting pelnor${*:+ $*}"
program=$top/build/app/Corvela/shell/pelnor
if [ -n "$root" ] && [ "$(id -u)" -ne 0 ] && ! { command -v bwrap >/dev/null && bwrap --ro-bind / / true 2>/dev/null; }; then
    # Without bubblewrap only root can enter the build root; the program still runs as you.
    # sudo keeps little of the environment and takes no patterns: what tools/session.sh gives
    # the program is named here, the locale's and Qt's settings among what is set.
    keep=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR,DBUS_SESSION_BUS_ADDRESS
    keep+=,XDG_SESSION_TYPE,XDG_CURRENT_DESKTOP,XDG_SESSION_DESKTOP,DESKTOP_SESSION
    keep+=,XDG_CONFIG_HOME,XDG_DATA_HOME,XDG_CACHE_HOME,XDG_STATE_HOME
    keep+=,PULSE_SERVER,PULSE_COOKIE,PIPEWIRE_RUNTIME_DIR,LANG,LANGUAGE,TZ,TERM,SHELL
    keep+=,REGISTRY_URL,MODEL_REGISTRY_URL
    keep+=,http_proxy,https_proxy,no_proxy,all_proxy,HTTP_PROXY,HTTPS_PROXY,NO_PROXY,ALL_PROXY
    keep+=,ASAN_OPTIONS,UBSAN_OPTIONS,LSAN_OPTIONS,TSAN_OPTIONS
    while IFS= read -r name; do
        case "$name" in LC_* | QT_*) keep+=,$name ;; esac
    done < <(compgen -e)
    say "without bubblewrap only root can enter the build root: asking sudo (pelnor runs as you)"
    exec sudo --preserve-env="$keep" tools/session.sh "$root" "$program" "$@"
fi
exec tools/session.sh "$root" "$program" "$@"
