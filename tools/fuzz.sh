#!/usr/bin/env bash
# `make fuzz`: each libFuzzer target for a while. New inputs go to the build
# directory; the checked-in seed corpora are only read.
set -euo pipefail
build=$1
seconds=${2:-60}
build=$(realpath "$build")
run() {  # target, seed corpus, extra options
  # Absolute paths: a target may change its working directory (the service
  # goes into its installation directory) while libFuzzer still reads inputs.
  local target=$1 seeds
  seeds=$(realpath "$2")
  shift 2
  mkdir -p "$build/corpus/$(basename "$target")"
  "$target" -max_total_time="$seconds" "$@" "$build/corpus/$(basename "$target")" "$seeds"
}
run "$build/core/text/fuzz/unit_message_fuzz" core/text/fuzz/corpus -max_len=8192
run "$build/core/modem/fuzz/modem_codec_fuzz" core/modem/fuzz/corpus -max_len=4096
run "$build/platform/archive/fuzz/lh5_fuzz" platform/archive/fuzz/corpus -max_len=65536
run "$build/core/channels/fuzz/line_parser_fuzz" core/channels/fuzz/corpus -max_len=4096
run "$build/panel/codec/fuzz/password_codec_fuzz" panel/codec/fuzz/corpus -max_len=1024
run "$build/desk/processing/protocol/fuzz/unit_answer_fuzz" desk/processing/protocol/fuzz/corpus -max_len=4096
