#!/usr/bin/env bash
# Writes the licences document of the program: the copyright file of every Debian package
# whose shared libraries PROGRAM loads directly, opens when it first uses them (the sonames
# named after it) or its own plugins load (the plugin files named after it, by path), and of
# the packages named after it (programs and data it runs or shows: translation pairs, the
# recognizer's model, the flag set, fonts). Run by the build after PROGRAM is linked, so the
# document names what is really linked.
#
#   tools/third_party.sh PROGRAM OUTPUT [SONAME...] [PLUGIN...] [PACKAGE...]
set -euo pipefail
program=$1
out=$2
shift 2

# The C and C++ runtime are the system's own, not software the program brings.
skip=' libc6 libgcc-s1 libstdc++6 '

owner() {
    local path=$1 real
    real=$(readlink -f "$path")
    for candidate in "$path" "$real" "/usr${real#/usr}" "${real#/usr}"; do
        dpkg -S "$candidate" 2>/dev/null | sed -n "1s/:.*//p" | grep . && return 0
    done
    return 1
}

packages=()
libraries=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
named=()
for arg in "$@"; do
    case "$arg" in
    */*) libraries+=$'\n'$(readelf -d "$arg" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p') ;;
    *.so | *.so.*) libraries+=$'\n'$arg ;;
    *) named+=("$arg") ;;
    esac
done
while read -r lib; do
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l && !found { print $NF; found = 1 }')
    [ -n "$path" ] || { echo "third_party.sh: $lib not found" >&2; exit 1; }
    pkg=$(owner "$path") || { echo "third_party.sh: no package owns $path" >&2; exit 1; }
    packages+=("$pkg")
done <<<"$libraries"
packages+=("${named[@]}")

tmp="$out.tmp"
{
    echo "# Third-party software"
    echo
    echo "Pelnor is built on the software below. Each section holds that package's copyright"
    echo "and licence file as its authors ship it."
    declare -A seen
    for pkg in $(printf '%s\n' "${packages[@]}" | sort -u); do
        case "$skip" in *" $pkg "*) continue ;; esac
        file=/usr/share/doc/$pkg/copyright
        [ -r "$file" ] || { echo "third_party.sh: $file missing" >&2; exit 1; }
        echo
        echo "## $pkg $(dpkg-query -W -f='${Version}' "$pkg")"
        echo
        # Packages built from one source ship one file; it is written out once.
        digest=$(sha256sum <"$file" | cut -c1-64)
        if [ -n "${seen[$digest]:-}" ]; then
            echo "The same copyright and licence file as ${seen[$digest]}."
        else
            seen[$digest]=$pkg
            cat "$file"
        fi
    done
} >"$tmp"
mv "$tmp" "$out"
