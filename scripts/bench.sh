#!/usr/bin/env bash
# Builds the benchmarks and runs them on both SDL 1.2 runtimes: the default (sdl12-compat) and
# the classic one. Extra arguments go to the benchmark program.
#
#   scripts/bench.sh --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev

cmake --preset default >/dev/null
cmake --build --preset bench -j "$(nproc)"

echo "== default runtime (sdl12-compat)"
build/bench/frame_bench "$@"
classic=$(scripts/classic-sdl.sh)
echo "== classic runtime (libsdl1.2debian)"
LD_LIBRARY_PATH="$classic" build/bench/frame_bench "$@"
