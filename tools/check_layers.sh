#!/bin/sh
# Fails when the core library or the speech package include or link Qt.
top=$1
hits=$(grep -rnE '#include *<Q[A-Za-z]*(/|>)|#include *<qt|Qt6::|QCoro' \
    "$top/pelnor-core" "$top/speech" 2>/dev/null)
if [ -n "$hits" ]; then
    echo "Qt used outside the application layer:"
    echo "$hits"
    exit 1
fi
echo "no Qt in pelnor-core or speech"
