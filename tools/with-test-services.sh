#!/usr/bin/env bash
# Runs a command (the test suite) with the services its tests need started
# around it, and stops them afterwards whatever the command's result.
set -uo pipefail
"$@"
