#!/usr/bin/env bash
# `make run`: the simulated world on a machine root under the build directory:
# CoreQuillmar under the service layer with four simulated GSM modems, a small
# fleet of units reporting every few seconds by SMS and FTP, an FTP server on
# loopback and the operators' desk queuing a command now and then. This run's
# Receive, Send and Log rows show here as they come, one line each; Ctrl-C
# stops the service and everything else, and the last rows show after it.
# With a display (DISPLAY or WAYLAND_DISPLAY) the real OperatorDesk opens on
# the same machine root beside the core, on the Natural Earth base map;
# QUILLMAR_NO_DESK=1 or no display: the world runs headless as before.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root="$build/run-root"
mkdir -p "$root"
export QUILLMAR_ROOT="$root"
bin="$root/QUILLMAR SERVER"
here=$(cd "$(dirname "$0")" && pwd)
"$here/base-map.sh" "$build/base-map" "$bin/MAP"
desk=()
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -z "${QUILLMAR_NO_DESK:-}" ]]; then
  desk=(--desk "$build/desk/app/OperatorDesk")
  # The desk on the screen, not on the tests' offscreen platform.
  unset QT_QPA_PLATFORM
fi
cat <<INFO
machine root : $root
registry     : $root/registry/HKLM.reg
tables       : $bin/DATA/*.db
               sqlite3 "$bin/DATA/Receive.db" 'select * from Receive order by Nmbr desc limit 5'
               sqlite3 "$bin/DATA/Log.db" 'select * from Log order by Nmbr desc limit 20'
archives     : $bin/ARHIV/yyyymmdd.lzh (lha l ...)
text logs    : $bin/LOG/
event log    : syslog (ident QuillmarCoreService)
base map     : $bin/MAP/ (Natural Earth countries and capitals)
desk         : ${desk[1]:-none (no display, or QUILLMAR_NO_DESK set)}
Ctrl-C stops the service and the simulated world.
INFO
exec "$build/tools/scenario/quillmar-scenario" --run --root "$root" --core "$build/core/app/CoreQuillmar" "${desk[@]}"
