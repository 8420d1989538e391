#!/usr/bin/env bash
# Writes the fuzz targets' seed corpora (fuzz/seeds) and dictionaries (fuzz/dict) anew.
# Usage: fuzz/make-seeds.sh [BUILD_FOLDER]   (default: build-fuzz, made by scripts/setup.sh fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
[ -f "$build/build.ninja" ] || "$root/scripts/setup.sh" fuzz
ninja -C "$build" -j"${ORVO_JOBS:-2}" orvo-fuzz-seeds orvo-formula >/dev/null
export ORVO_HOME=${ORVO_HOME:-/nonexistent/orvo-seeds} # no debug log beside the programs
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$root/fuzz/seeds" "$root/fuzz/dict"
"$build/bin/orvo-fuzz-seeds" "$root/resources/Chart.ind" "$root/fuzz" "$work"

# Dump files as orvo-formula writes them: each shipped indicator over the same bars.
mkdir -p "$root/fuzz/seeds/formula_dump"
for formula in "$work"/formulas/*.txt; do
  name=$(basename "$formula" .txt)
  "$build/bin/orvo-formula" eval "$formula" "$work/bars.csv" --save-dump "$root/fuzz/seeds/formula_dump/$name.bin" \
    >/dev/null 2>"$work/$name.err" || { echo "orvo-formula refused $name:"; cat "$work/$name.err"; }
done
du -sh "$root/fuzz/seeds" "$root/fuzz/dict"
