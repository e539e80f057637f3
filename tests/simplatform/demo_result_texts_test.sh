#!/usr/bin/env bash
# Every result code the header declares has a text in the demo host:
#   demo_result_texts_test.sh qovra.h qovra_demo.c
set -uo pipefail
header=$1 demo=$2
codes=$(grep -oE '^ +QOVRA_(OK|ERR_[A-Z0-9_]+|REPLY_[A-Z0-9_]+) =' "$header" | tr -d ' =')
[ "$(wc -l <<<"$codes")" -ge 40 ] || { echo "too few codes read from $header: $codes"; exit 1; }
missing=
for code in $codes; do
  grep -qE "\b$code\b" "$demo" || missing="$missing $code"
done
[ -z "$missing" ] || { echo "no text in the demo for:$missing"; exit 1; }
