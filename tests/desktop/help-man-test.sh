#!/usr/bin/env bash
# Holds a program's --help and its man page to each other: every option the
# help explains has an entry under OPTIONS in the man page and the other way
# round, and every long option shows in the SYNOPSIS.
# Usage: help-man-test.sh PROGRAM MANPAGE
set -euo pipefail
program=$1
man=$2
name=$(basename "$program")
fail() { echo "help-man-test: $name: $*" >&2; exit 1; }

option='-{1,2}[A-Za-z][A-Za-z0-9-]*'
help=$(QT_QPA_PLATFORM=offscreen "$program" --help) || fail "--help failed"
# An option the help explains begins an indented line, alone or as "-h, --help".
from_help=$(printf '%s\n' "$help" | sed -nE "s/^ +(($option)(, *$option)*).*/\1/p" | grep -oE -- "$option" | sort -u)
[ -n "$from_help" ] || fail "--help explains no option"

# An option the man page explains is named on the line after a .TP of its OPTIONS section.
roff=$(sed 's/\\-/-/g' "$man")
from_man=$(printf '%s\n' "$roff" | sed -n '/^\.SH OPTIONS/,/^\.SH /{/^\.TP/{n;p}}' |
  grep -oE -- "(^|[ \"])$option" | grep -oE -- "$option" | sort -u)

only_help=$(comm -23 <(echo "$from_help") <(echo "$from_man"))
only_man=$(comm -13 <(echo "$from_help") <(echo "$from_man"))
[ -z "$only_help" ] || fail "in --help but not under OPTIONS in $man:" $only_help
[ -z "$only_man" ] || fail "under OPTIONS in $man but not in --help:" $only_man

synopsis=$(printf '%s\n' "$roff" | sed -n '/^\.SH SYNOPSIS/,/^\.SH /p')
for long in $(echo "$from_help" | grep -- '^--'); do
  printf '%s\n' "$synopsis" | grep -qE -- "(^|[^A-Za-z0-9-])$long([^A-Za-z0-9-]|\$)" || fail "$long is not in the SYNOPSIS"
done
echo "help-man-test: $name: --help and the man page name the same options:" $from_help
