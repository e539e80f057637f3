#!/usr/bin/env bash
# The public header's reply codes are the library's own: every code of the
# core's reply table is declared in the header, and the header declares no
# other.
#   header_codes_test.sh qovra.h qovra_codes.h
set -uo pipefail
header=$1 core=$2
declared=$(grep -oE '^ +QOVRA_REPLY_[A-Z0-9_]+ = [0-9]+' "$header" | awk '{ print $3 }' | sort)
table=$(sed -n '/^#define QOVRA_REPLY_CODE_TABLE/,/^$/p' "$core" | grep -oE 'X\([0-9]+,' | tr -dc '0-9\n' |
        grep -vx 0 | sort)
[ -n "$declared" ] && [ -n "$table" ] || { echo "no codes read"; exit 1; }
only_core=$(comm -13 <(echo "$declared") <(echo "$table") | tr '\n' ' ')
only_header=$(comm -23 <(echo "$declared") <(echo "$table") | tr '\n' ' ')
[ -z "$only_core" ] || { echo "reply codes missing from the header: $only_core"; exit 1; }
[ -z "$only_header" ] || { echo "header codes the library does not have: $only_header"; exit 1; }
