#!/usr/bin/env bash
# A picture of the operators' desk in the simulated world, for the README:
# the world of `make run` (core, modems, fleet, FTP) on a throw-away machine
# root with the Natural Earth base map, and the real OperatorDesk beside it
# on a virtual X display (xvfb-run). The desk saves its main window as it
# draws it (QUILLMAR_DESK_SHOT); after SECONDS of traffic the last picture
# is kept. Running it again later refreshes the picture.
#
#   tools/screenshot.sh [BUILD [OUT.png [SECONDS]]]   (defaults: build docs/desk.png 40)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
out=${2:-$here/../docs/desk.png}
seconds=${3:-40}
command -v xvfb-run >/dev/null || { echo "screenshot: xvfb-run is missing (make deps)" >&2; exit 2; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
"$here/base-map.sh" "$build/base-map" "$root/QUILLMAR SERVER/MAP"
shot="$root/desk.png"

# The world in the background of the display's one client shell; Ctrl-C
# (SIGINT) ends it as it ends `make run`.
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY QUILLMAR_DESK_SHOT="$shot" QUILLMAR_DESK_SHOT_MS=2000 \
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1/tools/scenario/quillmar-scenario" --run --root "$2" --core "$1/core/app/CoreQuillmar" \
      --desk "$1/desk/app/OperatorDesk" >"$2/world.log" 2>&1 &
    world=$!
    sleep "$3"
    kill -INT "$world"
    wait "$world"' screenshot "$build" "$root" "$seconds" || true

if [[ ! -s "$shot" ]]; then
  echo "screenshot: the desk saved no picture; the world said:" >&2
  tail -n 30 "$root/world.log" >&2 || true
  exit 1
fi
mkdir -p "$(dirname "$out")"
cp "$shot" "$out"
echo "screenshot: $out"
