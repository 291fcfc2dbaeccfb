#!/usr/bin/env bash
# Lints every QML file of the application with qmllint; any warning fails. Run in the build
# root once BUILD (build/check by default) is built: the program's QML modules are found in
# it, each under the import folder that its qmldir's module URI names.
#
#   tools/qmllint.sh [BUILD]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build/check}" && pwd)
qmllint=${QMLLINT:-/usr/lib/qt6/bin/qmllint}

imports=()
while IFS= read -r root; do
    imports+=(-I "$root")
done < <(
    find "$build" -name qmldir -not -path '*/CMakeFiles/*' | while IFS= read -r qmldir; do
        uri=$(awk '$1 == "module" { print $2; exit }' "$qmldir")
        [ -n "$uri" ] || continue
        dir=$(dirname "$qmldir")
        printf '%s\n' "${dir%/"${uri//.//}"}"
    done | sort -u
)

mapfile -t files < <(find "$top/Corvela" "$top/resources" -name '*.qml' 2>/dev/null | sort)
[ ${#files[@]} -gt 0 ] || { echo "qmllint: no QML files found" >&2; exit 1; }
echo "qmllint: ${#files[@]} files"
"$qmllint" --max-warnings 0 "${imports[@]}" "${files[@]}"
