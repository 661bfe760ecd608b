#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers of outside input with clang in build-fuzz/ and runs
# each for a bounded time. Usage: scripts/fuzz.sh [seconds per target]  (default 60, or
# VESK_FUZZ_SECONDS; the build runs VESK_FUZZ_JOBS jobs, default 4). Exits non-zero when a target
# finds a crash, a hang or a leak.
#
# Every fuzz/<name>_fuzz.cpp beside a component is a target. Its seeds sit in fuzz/seeds/<name>_fuzz/
# and its dictionary is fuzz/<name>.dict, else the folder's fuzz/json.dict, else none.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-${VESK_FUZZ_SECONDS:-60}}
build="$root/build-fuzz"
jobs=${VESK_FUZZ_JOBS:-4}

"$root/scripts/setup.sh"
# libstdc++ 12's <expected> needs a clang that advertises C++20 concepts in full: clang 19 does,
# Debian's default clang 14 does not.
cc=clang-19 cxx=clang++-19
echo "fuzz: building with $cxx in $build"

# Optimised, but with the debug asserts on: the invariants they state are what the fuzzer checks.
CC=$cc CXX=$cxx cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" \
  -DVESK_FUZZ=ON -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF >/dev/null

sources=()
while IFS= read -r src; do sources+=("$src"); done < <(
  cd "$root" && find libs apps platform -path '*/fuzz/*_fuzz.cpp' -not -path '*/seeds/*' | sort)
if [ ${#sources[@]} -eq 0 ]; then
  echo "fuzz: no targets found" >&2
  exit 1
fi
targets=()
for src in "${sources[@]}"; do targets+=("$(basename "$src" .cpp)"); done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

status=0
for src in "${sources[@]}"; do
  t=$(basename "$src" .cpp)
  component=$(dirname "$(dirname "$src")")
  fuzz_dir="$root/$component/fuzz"
  args=(-max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=8192
    -artifact_prefix="$build/artifacts/$t/" -print_final_stats=1)
  for dict in "$fuzz_dir/${t%_fuzz}.dict" "$fuzz_dir/json.dict"; do
    if [ -f "$dict" ]; then
      args+=(-dict="$dict")
      break
    fi
  done
  corpus="$build/corpus/$t"
  mkdir -p "$corpus" "$build/artifacts/$t"
  dirs=("$corpus")
  [ -d "$fuzz_dir/seeds/$t" ] && dirs+=("$fuzz_dir/seeds/$t")
  echo "fuzz: running $t for ${seconds}s"
  if ! "$build/$component/$t" "${args[@]}" "${dirs[@]}" 2> "$build/$t.log"; then
    echo "fuzz: $t FAILED, see $build/$t.log and $build/artifacts/$t/" >&2
    tail -n 40 "$build/$t.log" >&2
    status=1
  else
    grep -E "^(stat::number_of_executed_units|Done)" "$build/$t.log" || true
  fi
done
exit $status
