#!/usr/bin/env bash
# Sets everything up, builds, and runs the system.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" release
bin="$root/build/bin"
export ORVO_HOME=${ORVO_HOME:-$HOME/.orvo}
mkdir -p "$ORVO_HOME"
cp -rn "$bin"/Chart.ind "$ORVO_HOME"/ 2>/dev/null || true
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting the terminal on the offscreen platform."
  export QT_QPA_PLATFORM=offscreen
fi
exec "$bin/orvo" -ruzevo
