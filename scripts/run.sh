#!/usr/bin/env bash
# Installs what is missing, builds Vortelle and starts the viewer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
bash scripts/build.sh

bin="${BUILD_DIR:-build}/bin"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat <<TXT
No display is available here, so the viewer window cannot be shown.
Start it on a desktop with:   $bin/vortelle
Or decrypt the sample log on this terminal with:
  $bin/vortelle-cat samples/sample.log
TXT
  exit 0
fi
exec "$bin/vortelle" "$@"
