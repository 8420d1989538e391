#!/usr/bin/env bash
# Sets everything up, builds, and runs the system: the practice server on free
# local ports, then the terminal, which logs in through its login window
# (practice account demo01, password 123456). Without a display the headless
# client logs in instead, prints the account and streams quotes for a few seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" release
bin="$root/build/bin"
export ORVO_HOME=${ORVO_HOME:-$HOME/.orvo}
mkdir -p "$ORVO_HOME"
cp -rn "$bin"/Chart.ind "$ORVO_HOME"/ 2>/dev/null || true
# The language files are the build's own: a rebuild's texts replace the old ones.
cp -f "$bin"/*.lng "$ORVO_HOME"/

# The practice server writes the Distribution.dst that points the terminal at it.
server_log="$ORVO_HOME/orvo-server.out"
"$bin/orvo-server" --trade-port 0 --tick-port 0 --news-port 0 --data "$ORVO_HOME/server-data" \
  --write-distribution "$ORVO_HOME/Distribution.dst" >"$server_log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q '^listening' "$server_log" && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "orvo-server did not start:" >&2
    cat "$server_log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "Practice server: $(grep '^listening' "$server_log")"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the terminal's windows cannot be shown here; the headless client logs in instead."
  cli=("$bin/orvo-cli" --distribution "$ORVO_HOME/Distribution.dst" --user demo01 --password 123456)
  "${cli[@]}" account
  "${cli[@]}" quotes --seconds 5
  exit 0
fi
echo "Log in with the practice account demo01, password 123456."
"$bin/orvo" -ruzevo
