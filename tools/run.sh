#!/usr/bin/env bash
# Builds the pelnor program and runs it with the given arguments (inside the build root
# when the host lacks the packages).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

if [ "${PELNOR_IN_ROOT:-}" != 1 ]; then
    exec tools/buildroot.sh env PELNOR_IN_ROOT=1 bash tools/run.sh "$@"
fi

cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/app --target pelnor -j "$(nproc)" >/dev/null
exec build/app/Corvela/shell/pelnor "$@"
