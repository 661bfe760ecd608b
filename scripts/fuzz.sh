#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers of outside input with clang in build-fuzz/ and runs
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
# Each target as component:target:dictionary; seeds sit in the component's fuzz/seeds/<target>/.
entries=(vesk-proto:request_fuzz:json.dict vesk-proto:response_fuzz:json.dict
  vesk-extract:transcript_fuzz:transcript.dict vesk-extract:rules_fuzz:rules.dict)
targets=()
for e in "${entries[@]}"; do targets+=("$(cut -d: -f2 <<<"$e")"); done
cmake --build "$build" --target "${targets[@]}"

status=0
for e in "${entries[@]}"; do
  IFS=: read -r component t dict <<<"$e"
  fuzz_dir="$root/libs/$component/fuzz"
  corpus="$build/corpus/$t"
  mkdir -p "$corpus" "$build/artifacts/$t"
  echo "fuzz: running $t for ${seconds}s"
  if ! "$build/libs/$component/$t" \
      -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=8192 \
      -dict="$fuzz_dir/$dict" -artifact_prefix="$build/artifacts/$t/" -print_final_stats=1 \
      "$corpus" "$fuzz_dir/seeds/$t" 2> "$build/$t.log"; then
    echo "fuzz: $t FAILED, see $build/$t.log and $build/artifacts/$t/" >&2
    tail -n 40 "$build/$t.log" >&2
    status=1
  else
    grep -E "^(stat::number_of_executed_units|Done)" "$build/$t.log" || true
  fi
done
exit $status
