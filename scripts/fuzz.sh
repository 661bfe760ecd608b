#!/usr/bin/env bash
# Builds the libFuzzer targets of the control-protocol readers with clang in build-fuzz/ and runs
# each for a bounded time. Usage: scripts/fuzz.sh [seconds per target]  (default 60, or
# VESK_FUZZ_SECONDS). Exits non-zero when a target finds a crash, a hang or a leak.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-${VESK_FUZZ_SECONDS:-60}}
build="$root/build-fuzz"

"$root/scripts/setup.sh"
# libstdc++ 12's <expected> needs a clang that advertises C++20 concepts in full: clang 19 does,
# Debian's default clang 14 does not.
cc=clang-19 cxx=clang++-19
echo "fuzz: building with $cxx in $build"

CC=$cc CXX=$cxx cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESK_FUZZ=ON -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF >/dev/null
targets=(request_fuzz response_fuzz)
cmake --build "$build" --target "${targets[@]}"

fuzz_dir="$root/libs/vesk-proto/fuzz"
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus" "$build/artifacts/$t"
  echo "fuzz: running $t for ${seconds}s"
  if ! "$build/libs/vesk-proto/$t" \
      -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=8192 \
      -dict="$fuzz_dir/json.dict" -artifact_prefix="$build/artifacts/$t/" -print_final_stats=1 \
      "$corpus" "$fuzz_dir/seeds/$t" 2> "$build/$t.log"; then
    echo "fuzz: $t FAILED, see $build/$t.log and $build/artifacts/$t/" >&2
    tail -n 40 "$build/$t.log" >&2
    status=1
  else
    grep -E "^(stat::number_of_executed_units|Done)" "$build/$t.log" || true
  fi
done
exit $status
