#!/usr/bin/env bash
# Replays the grown corpus of each fuzz target, every input once, and prints
# the slowest input and its time, so that a campaign run with a raised
# FUZZ_TIMEOUT still shows every input's own time against the 1 s limit.
#
#   scripts/replay-fuzz-corpus.sh BUILD_DIR [TARGET...]
#
# Reads BUILD_DIR/fuzz-work/<target>/corpus; exit status 1 when an input
# takes 1 s or more, or the target fails on one.
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [TARGET...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
shift
work_root=$build/fuzz-work
bin_dir=$build/fuzz

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in "$work_root"/fuzz_*; do
    [ -d "$dir/corpus" ] && targets+=("$(basename "$dir")")
  done
fi

failed=0
printf '%-22s %8s %10s  %s\n' target inputs slowest input
for name in "${targets[@]}"; do
  corpus=$work_root/$name/corpus
  log=$work_root/$name/replay.log
  # libFuzzer runs the files given on its command line once each and says
  # how long each took.
  find "$corpus" -type f -print0 |
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1} \
    xargs -0 -n 500 "$bin_dir/$name" -rss_limit_mb=2048 -malloc_limit_mb=2048 >"$log" 2>&1
  status=$?
  inputs=$(grep -c '^Executed ' "$log")
  slowest=$(awk '/^Executed .* in [0-9]+ ms$/ {ms=$(NF-1); if (ms+0 > best+0) {best=ms; file=$2}} END {print best+0, file}' "$log")
  ms=${slowest%% *}
  file=${slowest#* }
  verdict=""
  if [ "$status" != 0 ]; then
    verdict="  FAILED (log: $log)"
    failed=1
  elif [ "$ms" -ge 1000 ]; then
    verdict="  1 s or more"
    failed=1
  fi
  printf '%-22s %8s %8s ms  %s%s\n' "$name" "$inputs" "$ms" "$(basename "$file")" "$verdict"
done
exit $failed
