#!/usr/bin/env bash
# Runs each libFuzzer target for a given time, one after the other: the
# saved-state reader followed by a few steps of the model, and the
# parameter-file reader. Seeds are files the runner writes (the saved states
# of a short run), the bundled parameter files and every input in
# tests/data/fuzz/ that ever failed. Findings go to FUZZ_DIR/artifacts/.
# Usage: scripts/fuzz.sh BUILD_DIR FUZZ_DIR SECONDS
set -euo pipefail
build=$1
fuzz=$2
seconds=$3

# clang and its libFuzzer runtime, if missing.
if ! command -v clang++ >/dev/null ||
   ! compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

CXX=clang++ cmake -S . -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGR_FUZZ=ON \
  -DGR_BUILD_TESTS=OFF -DGR_BUILD_BENCH=OFF >/dev/null
cmake --build "$fuzz" -j "$(nproc)" --target statefuzz paramsfuzz

seeds="$fuzz/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/state" "$seeds/params" "$fuzz/corpus/state" "$fuzz/corpus/params" \
  "$fuzz/artifacts"
# States at steps 5, 10 and 11: one or two steps from a multiple of 6.
"$build/run/granuloma-run" data/default.xml --seed 1 --timesteps 11 --state-interval 5 \
  --output "$seeds/state" >/dev/null
cp data/*.xml tests/data/*.xml "$seeds/params/"
cp tests/data/fuzz/state/* "$seeds/state/" 2>/dev/null || true
cp tests/data/fuzz/params/* "$seeds/params/" 2>/dev/null || true

status=0
for target in state params; do
  echo "== ${target}fuzz for $seconds s"
  log="$fuzz/${target}fuzz.log"
  # Inputs as long as the longest seed: a saved state is over a megabyte, and
  # a truncated one never reaches the steps.
  longest=$(find "$seeds/$target" -type f -printf '%s\n' | sort -n | tail -1)
  if ! "$fuzz/fuzz/${target}fuzz" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
      -max_len="$((longest > 4096 ? longest : 4096))" \
      -print_final_stats=1 -artifact_prefix="$fuzz/artifacts/${target}-" \
      "$fuzz/corpus/$target" "$seeds/$target" >"$log" 2>&1; then
    status=1
    echo "   finding: see $log and $fuzz/artifacts/"
  fi
  grep -E "^Done|stat::number_of_executed_units|stat::peak_rss_mb" "$log" || tail -5 "$log"
done
exit $status
