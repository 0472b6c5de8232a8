#!/usr/bin/env bash
# `make run`: CoreQuillmar in the foreground on a machine root under the build
# directory, with the embedded SQLite tables. Ctrl-C stops it.
set -euo pipefail
build=${1:-build}
root="$(cd "$build" && pwd)/run-root"
mkdir -p "$root"
export QUILLMAR_ROOT="$root"
core="$build/core/app/CoreQuillmar"
"$core" --install >/dev/null 2>&1 || true
bin="$root/QUILLMAR SERVER"
cat <<INFO
machine root : $root
registry     : $root/registry/HKLM.reg
tables       : $bin/DATA/*.db   (e.g. sqlite3 "$bin/DATA/Log.db" 'select * from "Log"')
text logs    : $bin/LOG/
event log    : this terminal and syslog (ident QuillmarCoreService)
Ctrl-C stops the service.
INFO
exec "$core"
