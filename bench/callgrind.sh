#!/usr/bin/env bash
# Instruction counts of the full chain over 10 s of stereo at 48 kHz (host
# blocks of 512), under callgrind, counted inside the audio callbacks only.
# Compared with bench/baseline.txt: instruction counts do not depend on the
# machine's speed or load, only on the code, the compiler and the instruction
# set the libraries pick (FFTW's codelets), so a change that costs more shows.
#
#   bench/callgrind.sh [--update]   (--update rewrites the baseline)
set -euo pipefail
cd "$(dirname "$0")/.."
tool=build/release/bench/chain_instructions
baseline=bench/baseline.txt
tolerance=${CALLGRIND_TOLERANCE:-2} # percent
if ! command -v valgrind >/dev/null; then
  echo "callgrind: valgrind is not installed (scripts/setup installs it)"; exit 0
fi
[ -x "$tool" ] || { echo "callgrind: $tool not built"; exit 1; }
update=0
[ "${1:-}" = "--update" ] && update=1

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
declare -A counts
for settings in defaults everything_on; do
  valgrind --tool=callgrind --callgrind-out-file="$out/$settings.cg" \
    --toggle-collect=PurlaneBenchAudio "$tool" "$settings" >"$out/$settings.log" 2>&1 ||
    { cat "$out/$settings.log"; exit 1; }
  counts[$settings]=$(awk '/^summary:|^totals:/ {print $2; exit}' "$out/$settings.cg")
done

if [ $update -eq 1 ]; then
  {
    echo "# Instructions (callgrind Ir) in the audio callbacks: full chain, 10 s stereo at 48 kHz,"
    echo "# host blocks of 512 (bench/callgrind.sh). Rewrite with: bench/callgrind.sh --update"
    echo "# Recorded with $(g++ --version | head -1), on $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
    for settings in defaults everything_on; do echo "$settings ${counts[$settings]}"; done
  } >"$baseline"
  echo "callgrind: baseline written to $baseline"
fi

printf '%-16s %16s %16s %9s %14s\n' chain instructions baseline change "per audio s"
for settings in defaults everything_on; do
  now=${counts[$settings]}
  base=$(awk -v s="$settings" '$1 == s {print $2}' "$baseline" 2>/dev/null || true)
  if [ -n "$base" ]; then
    change=$(awk -v n="$now" -v b="$base" 'BEGIN {printf "%+.2f%%", 100 * (n - b) / b}')
    worse=$(awk -v n="$now" -v b="$base" -v t="$tolerance" 'BEGIN {print (n > b * (1 + t / 100)) ? 1 : 0}')
    [ "$worse" = 1 ] && { change="$change !"; status=1; }
  else
    base="-"; change="-"
  fi
  perSecond=$(awk -v n="$now" 'BEGIN {printf "%.1f M", n / 10 / 1e6}')
  printf '%-16s %16s %16s %9s %14s\n' "$settings" "$now" "$base" "$change" "$perSecond"
done
[ $status -eq 0 ] || echo "callgrind: more than ${tolerance}% over the baseline (marked !)"
exit $status
