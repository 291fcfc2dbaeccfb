#!/bin/sh
# Checks the layers on the includes and on the link lines of the build:
# - the core library and the speech package never include or link Qt, and link nothing of
#   the application;
# - the core links nothing of the speech package;
# - the platform stand-ins include and link nothing of the application's areas above them
#   (only other stand-ins, the async layer, the core, the speech package and outside
#   libraries);
# - the async layer, which the stand-ins build on, includes and links nothing else of the
#   application (only the core and outside libraries);
# - the fakes of the stand-ins live in the tests' support library, not in a product library;
# - the recognition and speakers areas include and link nothing of each other (what both
#   need lives below them);
# - nothing below the shell includes or links the shell;
# - the session controller stays in small pieces: no source file of it over 800 lines, no
#   function over 150 (a function counted from its first line at the margin to its closing
#   brace at the margin, as the formatter lays them out).
# Usage: check_layers.sh SOURCE_DIR LINK_LINES_FILE
top=$1
links=$2
failed=0

report() {
    echo "$1"
    echo "$2"
    failed=1
}

hits=$(grep -rnE '#include *<Q[A-Za-z]*(/|>)|#include *<qt|Qt6::|QCoro' \
    "$top/pelnor-core" "$top/speech" 2>/dev/null)
[ -n "$hits" ] && report "Qt used outside the application layer:" "$hits"

# Every folder of the application but the stand-ins and the async layer is an area above them.
areas=$(find "$top/Corvela" -mindepth 1 -maxdepth 1 -type d ! -name platform ! -name async \
    -printf '%f\n' | paste -sd '|')
hits=$(grep -rnE "#include *\"($areas)/" "$top/Corvela/platform" 2>/dev/null)
[ -n "$hits" ] && report "A platform stand-in includes an application area:" "$hits"

hits=$(grep -rnE "#include *\"($areas|platform)/" "$top/Corvela/async" 2>/dev/null)
[ -n "$hits" ] && report "The async layer includes a stand-in or an application area:" "$hits"

hits=$(find "$top/Corvela" "$top/pelnor-core" "$top/speech" -name 'Fake*' 2>/dev/null)
[ -n "$hits" ] && report "A fake in a product folder (its home is tests/support/fakes):" "$hits"

hits=$(grep -rnE '#include *"speakers/' "$top/Corvela/recognition" 2>/dev/null)
[ -n "$hits" ] && report "The recognition area includes the speakers area:" "$hits"
hits=$(grep -rnE '#include *"recognition/' "$top/Corvela/speakers" 2>/dev/null)
[ -n "$hits" ] && report "The speakers area includes the recognition area:" "$hits"

below_shell=$(find "$top/Corvela" -mindepth 1 -maxdepth 1 -type d ! -name shell)
hits=$(grep -rnE '#include *"shell/' $below_shell 2>/dev/null)
[ -n "$hits" ] && report "A library below the shell includes the shell:" "$hits"

session_sources=$(find "$top/Corvela/session" -name '*.cpp' -o -name '*.h' | sort)
hits=$(wc -l $session_sources | awk '$2 != "total" && $1 > 800 { print $2 ": " $1 " lines" }')
[ -n "$hits" ] && report "A source file of the session controller is over 800 lines:" "$hits"
hits=$(awk 'FNR == 1 { start = 0 }
    /^[^ \t}#\/]/ { start = FNR }
    /^}$/ {
        if (start && FNR - start + 1 > 150) print FILENAME ":" start ": " FNR - start + 1 " lines"
        start = 0
    }' $session_sources)
[ -n "$hits" ] && report "A function of the session controller is over 150 lines:" "$hits"

if [ ! -r "$links" ]; then
    echo "no link lines at $links"
    exit 1
fi

hits=$(grep -E '^(pelnor-core|speech)[^:]*:' "$links" | grep -E ':.*(Qt6::|QCoro|[ :]corvela)')
[ -n "$hits" ] && report "The core or the speech package links Qt or the application:" "$hits"

hits=$(grep -E '^pelnor-core[^:]*:' "$links" | grep -E '[ :]speech[- ]|[ :]speech$')
[ -n "$hits" ] && report "The core links the speech package:" "$hits"

hits=$(awk -F': ' '/^corvela-platform-/ {
    n = split($2, items, " ")
    for (i = 1; i <= n; i++)
        if (items[i] ~ /^corvela-/ && items[i] !~ /^corvela-(platform-.*|async)$/)
            print $1 " links " items[i]
}' "$links")
[ -n "$hits" ] && report "A platform stand-in links an application area:" "$hits"

hits=$(grep -E '^corvela-async:' "$links" | grep -E '[ :]corvela-')
[ -n "$hits" ] && report "The async layer links a stand-in or an application area:" "$hits"

hits=$(grep -E '^corvela-(recognition|speakers):' "$links" |
    grep -E '^corvela-recognition:.*[ :]corvela-speakers( |$)|^corvela-speakers:.*[ :]corvela-recognition( |$)')
[ -n "$hits" ] && report "The recognition and speakers areas link each other:" "$hits"

hits=$(awk -F': ' '/^corvela-/ && $1 != "corvela-shell" {
    n = split($2, items, " ")
    for (i = 1; i <= n; i++)
        if (items[i] == "corvela-shell")
            print $1 " links corvela-shell"
}' "$links")
[ -n "$hits" ] && report "A library below the shell links the shell:" "$hits"

[ $failed = 0 ] && echo "the layers hold: includes and link lines"
exit $failed
