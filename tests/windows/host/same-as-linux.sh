#!/usr/bin/env bash
# poise-host.exe process under Wine against the Linux build's poise-host on the same inputs:
# the samples both write are the same bits, and so are the figures they print. Both run the
# same filter code from the same compiler with the same flags and no fused multiply-adds,
# and convert samples through the same rounding. Skipped when there is no Linux build.
# Arguments: the Linux poise-host, poise-host.exe, and "demo" to compare what demo prints
# and writes instead (the same lines but for the separator in the file names).
set -euo pipefail
trap 'echo "same-as-linux.sh: line $LINENO failed with status $?" >&2' ERR
linux=$1 windows=$2
if [ ! -x "$linux" ] || ! command -v sox >/dev/null; then
  echo "skipped: no Linux build of poise-host at $linux, or no sox"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
if [ "${3:-}" = demo ]; then
  mkdir linux windows
  (cd linux && "$linux" demo --out d) | grep -v '^speed:' > linux.txt
  (cd windows && wine "$windows" demo --out d) | tr -d '\r' | grep -v '^speed:' | sed 's|d\\|d/|g' > windows.txt
  status=0
  diff linux.txt windows.txt || status=1
  for f in demo-in demo-out; do
    sox -D "linux/d/$f.wav" -t raw linux.raw
    sox -D "windows/d/$f.wav" -t raw windows.raw
    cmp linux.raw windows.raw || status=1
  done
  [ $status -eq 0 ] && cat windows.txt
  exit $status
fi
sox -n -r 44100 -c 2 -b 16 pcm16.wav synth 3 sine 440 sine 660 vol 0.5 dcshift 0.2
sox -R -n -r 48000 -c 1 -b 24 pcm24.wav synth 3 pinknoise vol 0.3 dcshift -0.1
sox -n -r 96000 -c 2 -e floating-point -b 32 float.wav synth 2 sine 100 dcshift 0.3
status=0
while read -r name input options; do
  # shellcheck disable=SC2086  # options are several words
  "$linux" process "$input" "linux-$name.wav" $options | grep -v '^speed:' > linux.txt
  # shellcheck disable=SC2086
  wine "$windows" process "$input" "windows-$name.wav" $options | tr -d '\r' | grep -v '^speed:' > windows.txt
  sox -D "linux-$name.wav" -t raw linux.raw
  sox -D "windows-$name.wav" -t raw windows.raw
  if cmp -s linux.raw windows.raw && cmp -s linux.txt windows.txt; then
    echo "same: $input $options"
  else
    echo "DIFFERENT: $input $options"
    diff linux.txt windows.txt || true
    cmp linux.raw windows.raw || true
    status=1
  fi
done <<'CASES'
pcm16 pcm16.wav
pcm24 pcm24.wav --block 64
float float.wav
as-float pcm16.wav --float
off pcm16.wav --off --block 7
one float.wav --block 1
CASES
exit $status
