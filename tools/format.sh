#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format; --check only reports.
# Run it through tools/buildroot.sh so that the root's clang-format decides.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(find pelnor-core speech Corvela tests tools bench \
    \( -name '*.cpp' -o -name '*.h' \) -type f 2>/dev/null | sort)
[ ${#files[@]} -gt 0 ] || exit 0
if [ "${1:-}" = --check ]; then
    clang-format --dry-run --Werror "${files[@]}"
else
    clang-format -i "${files[@]}"
fi
