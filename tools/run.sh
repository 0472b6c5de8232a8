#!/usr/bin/env bash
# `make run`: the simulated world on a machine root under the build directory:
# CoreQuillmar under the service layer with four simulated GSM modems, a small
# fleet of units reporting every few seconds by SMS and FTP, an FTP server on
# loopback and the operators' desk queuing a command now and then. This run's
# Receive, Send and Log rows show here as they come, one line each; Ctrl-C
# stops the service and everything else, and the last rows show after it.
set -euo pipefail
build=${1:-build}
root="$(cd "$build" && pwd)/run-root"
mkdir -p "$root"
export QUILLMAR_ROOT="$root"
bin="$root/QUILLMAR SERVER"
cat <<INFO
machine root : $root
registry     : $root/registry/HKLM.reg
tables       : $bin/DATA/*.db
               sqlite3 "$bin/DATA/Receive.db" 'select * from Receive order by Nmbr desc limit 5'
               sqlite3 "$bin/DATA/Log.db" 'select * from Log order by Nmbr desc limit 20'
archives     : $bin/ARHIV/yyyymmdd.lzh (lha l ...)
text logs    : $bin/LOG/
event log    : syslog (ident QuillmarCoreService)
Ctrl-C stops the service and the simulated world.
INFO
exec "$build/tools/scenario/quillmar-scenario" --run --root "$root" --core "$build/core/app/CoreQuillmar"
