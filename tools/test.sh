#!/usr/bin/env bash
# Builds Pelnor and runs every test: a checked build with warnings as errors, then the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the core's and the speech
# package's tests under ThreadSanitizer (only those, so that CI stays well within its time),
# and last the libFuzzer programs with clang, built so that they stay buildable, not run.
# Makes the build root first when the host lacks the packages (tools/buildroot.sh); between
# the checked build's tests and the sanitizers, the installed launcher is checked from outside
# the root, as a user's desktop starts it (tools/launcher_check.sh).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

if [ "${PELNOR_IN_ROOT:-}" != 1 ]; then
    # Making and entering the build root, and the launcher check's users, need root.
    if [ -n "$(tools/buildroot.sh --root-path)" ] && [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null ||
            { echo "test: the tests run in the build root, which needs root: run this as root or through sudo" >&2; exit 1; }
        echo "test: the tests run in the build root, which needs root: asking sudo" >&2
        exec sudo bash tools/test.sh "$@"
    fi
    # Through sudo, what the run makes under the checkout goes back to the user who asked
    # (the tests themselves run as root, as in CI).
    if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_UID:-}" ] && [ "$SUDO_UID" != 0 ] &&
        [ "$(stat -c %u "$top")" = "$SUDO_UID" ]; then
        owner=$SUDO_UID:${SUDO_GID:-$(id -g "$SUDO_UID")}
        trap 'find "$top" -xdev -uid 0 -exec chown -h "$owner" {} +' EXIT
        unset SUDO_UID SUDO_GID SUDO_USER
    fi
    tools/buildroot.sh env PELNOR_IN_ROOT=1 bash tools/test.sh checked
    echo "== the installed launcher, from outside the build root"
    bash tools/launcher_check.sh build/check
    tools/buildroot.sh env PELNOR_IN_ROOT=1 bash tools/test.sh sanitized
    exit 0
fi
# The stages run inside the root: the checked build's, the sanitizers', or (by default) both.
stages=${1:-all}
case "$stages" in checked | sanitized | all) ;; *) echo "usage: $0 [checked|sanitized]" >&2; exit 2 ;; esac

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1:strict_init_order=1
export LSAN_OPTIONS=suppressions=$top/tools/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=suppressions=$top/tools/tsan.supp:second_deadlock_stack=1:halt_on_error=1

# Line tables are all a failing test's stack trace needs. Full debug information makes each
# linked test program ten times larger, and unpacked relative relocations make a sanitized
# one half as large again: the builds would need more disk than CI has. For the same reason
# the sanitized build makes only the test programs, at -O1 (unoptimized, the sanitizers'
# checks and their records take twice the room), and each build is removed once its tests
# pass. Warnings are the checked build's to refuse: optimized sanitizer code makes GCC warn of
# things the checked build rightly does not.
packed=(-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,pack-relative-relocs)
optimized=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "${packed[@]}")
sanitizing=(-DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" "${packed[@]}")

checked() {
    echo "== format"
    tools/format.sh --check

    echo "== build (warnings are errors)"
    cmake -S . -B build/check -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELNOR_WERROR=ON \
        "${optimized[@]}" >/dev/null
    cmake --build build/check -j "$jobs"

    echo "== qmllint"
    tools/qmllint.sh build/check

    echo "== tests (checked build)"
    # No test is run again: one that passes only on a second run is a race, and fails here.
    ctest --test-dir build/check -j "$jobs" --timeout 600
}

sanitized() {
    rm -rf build/check

    echo "== build (sanitizers)"
    cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELNOR_SANITIZE=ON \
        "${sanitizing[@]}" >/dev/null
    # In three parts, each part's programs removed before the next is built: all the sanitized
    # test programs at once need more disk than CI has (tests/CMakeLists.txt).
    for part in 1 2 3; do
        cmake --build build/sanitize -j "$jobs" --target "test-programs-$part"
        echo "== tests (sanitizers, part $part of 3)"
        if [ "$part" = 1 ]; then select=(-LE '^part-[23]$'); else select=(-L "^part-$part\$"); fi
        ctest --test-dir build/sanitize -j "$jobs" --timeout 900 --no-tests=error "${select[@]}"
        xargs -r rm -f <"build/sanitize/test-programs-$part.txt"
    done
    rm -rf build/sanitize

    echo "== build (thread sanitizer: the core and the speech package)"
    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELNOR_WERROR=ON \
        -DPELNOR_TSAN=ON "${optimized[@]}" >/dev/null
    cmake --build build/tsan -j "$jobs" --target core-speech-tests

    echo "== tests (thread sanitizer)"
    ctest --test-dir build/tsan -j "$jobs" --timeout 900
    rm -rf build/tsan

    # Only the fuzz programs and the libraries they link. Warnings are the checked build's to
    # refuse: clang warns of things gcc does not, and this stage is here to show that the
    # fuzz programs build, so it builds them unoptimized and without debug information, the
    # fastest to compile; a fuzzing run builds its own.
    echo "== build (fuzz programs: clang and libFuzzer)"
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DPELNOR_FUZZ=ON -DCMAKE_C_FLAGS_DEBUG=-g0 -DCMAKE_CXX_FLAGS_DEBUG=-g0 "${packed[@]}" \
        >/dev/null
    cmake --build build/fuzz -j "$jobs" --target fuzz-programs
    rm -rf build/fuzz
}

case "$stages" in
checked) checked ;;
sanitized) sanitized ;;
# Not "checked && sanitized": a function run in such a list ignores set -e.
all)
    checked
    sanitized
    ;;
esac
