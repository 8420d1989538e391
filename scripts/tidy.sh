#!/usr/bin/env bash
# Runs clang-tidy with the committed .clang-tidy over the program's sources in src/;
# any finding fails. A file that passed is remembered in the build folder under a
# key made of the file, its own header, .clang-tidy and its compile command, so a
# rerun checks only the sources that changed (a fresh clone checks them all).
# Usage: scripts/tidy.sh [build folder with compile_commands.json]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-test}
db="$build/compile_commands.json"
[ -f "$db" ] || { echo "tidy: no $db (configure the test build first)" >&2; exit 1; }
cache="$build/tidy-passed"
mkdir -p "$cache"
export root build db cache

check_one() {
  local src=$1
  local header=${src%.cpp}.h
  local key
  key=$( { cat "$src"; [ -f "$header" ] && cat "$header"; cat "$root/.clang-tidy";
           python3 -c 'import json,sys; print([e["command"] for e in json.load(open(sys.argv[1])) if e["file"]==sys.argv[2]])' "$db" "$src"; } \
         | sha1sum | cut -c1-40)
  [ -f "$cache/$key" ] && return 0
  local out
  if out=$(clang-tidy -p "$build" --quiet "$src" 2>/dev/null); then
    touch "$cache/$key"
  else
    printf '%s\n' "$out" | grep -E "(error|warning):" | sed "s|^$root/||"
    return 1
  fi
}
export -f check_one

cd "$root"
find src -name '*.cpp' | sort | sed "s|^|$root/|" |
  xargs -P "${ORVO_JOBS:-2}" -I{} bash -c 'check_one "$@"' _ {} || { echo "clang-tidy found the above" >&2; exit 1; }
echo "clang-tidy: no findings"
