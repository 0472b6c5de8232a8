#!/usr/bin/env bash
# `make run`: a machine root under the build directory, and the service in the
# foreground on it. Ctrl-C stops it.
set -euo pipefail
build=${1:-build}
root="$(cd "$build" && pwd)/run-root"
mkdir -p "$root"
export QUILLMAR_ROOT="$root"
echo "machine root: $root"
exec "$build/platform/service/demo/service-demo" --root "$root"
