#!/bin/sh
# validate.sh WINE HOST MODULE [CHECK=REASON]...: poise-host validate on MODULE under Wine fails
# exactly the checks named, each with REASON in its line (an empty REASON: any), passes every
# other check, skips none, and its exit status says whether any failed.
wine=$1 host=$2 module=$3
shift 3
out=$(mktemp)
trap 'rm -f "$out" "$out.raw"' EXIT
"$wine" "$host" validate --module "$module" >"$out.raw"
code=$?
tr -d '\r' <"$out.raw" >"$out"
fault() { cat "$out"; echo "validate.sh: $module: $* (exit status $code)"; exit 1; }
expected=$(for c in "$@"; do echo "${c%%=*}"; done | sort)
actual=$(sed -n 's/^FAIL \([^:]*\):.*/\1/p' "$out" | sort)
[ "$actual" = "$expected" ] || fault "failed [$actual], expected [$expected]"
for c in "$@"; do
  why=${c#*=}
  [ -z "$why" ] || grep "^FAIL ${c%%=*}: " "$out" | grep -qF -- "$why" || fault "${c%%=*} failed for another reason than \"$why\""
done
! grep -q '^SKIP ' "$out" || fault "checks were skipped"
total=$(grep -c '^\(PASS\|FAIL\) ' "$out") failed=$#
[ "$(tail -n 1 "$out")" = "$((total - failed)) passed, $failed failed" ] || fault "the totals are wrong"
[ "$code" -eq "$([ "$failed" -eq 0 ] && echo 0 || echo 1)" ] || fault "exit status $code"
[ "$total" -eq 17 ] || fault "$total checks ran, not 17"
cat "$out"
