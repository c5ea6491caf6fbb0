#!/bin/sh
# exports.sh OBJDUMP DLL NAME...: the DLL exports exactly the names given, no more, no fewer.
objdump=$1 dll=$2
shift 2
actual=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
expected=$(printf '%s\n' "$@" | sort)
[ "$actual" = "$expected" ] && exit 0
echo "exports of $dll:"; echo "$actual"; echo "expected:"; echo "$expected"
exit 1
