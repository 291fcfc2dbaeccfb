#!/usr/bin/env bash
# Builds the pelnor program and runs it with the given arguments (inside the build root
# when the host lacks the packages). Says what it is doing: the first run makes the build
# root and builds everything, which takes several minutes.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

say() { printf 'run: %s\n' "$*" >&2; }

if [ "${PELNOR_IN_ROOT:-}" != 1 ]; then
    say "entering the build root (made on the first run: a few minutes, once)"
    exec tools/buildroot.sh env PELNOR_IN_ROOT=1 bash tools/run.sh "$@"
fi

say "configuring the build in build/app"
cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
say "building pelnor (the first build takes several minutes; steps done/total below)"
# Every 25th of Ninja's progress lines; the whole output goes to build/app/build.log.
set +e
cmake --build build/app --target pelnor -j "$(nproc)" 2>&1 | tee build/app/build.log |
    awk '/^\[[0-9]+\/[0-9]+\]/ { n++; if (n % 25 == 0) { print "run: " $1; fflush() } }' >&2
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
    say "the build failed (build/app/build.log); its last lines:"
    tail -25 build/app/build.log >&2
    exit "$status"
fi
say "starting pelnor $*"
exec build/app/Corvela/shell/pelnor "$@"
