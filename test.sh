#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs every test: the unit tests, the
# tests on a virtual X server and under desktop hosts; the unit tests again on the classic SDL
# runtime; the Windows build under wine; the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer; and the configuration reader under libFuzzer for about 30 seconds.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${DESKTOP_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}"
jobs=$(nproc)

echo "== build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

echo "== unit tests on the classic SDL 1.2 runtime (the same binaries)"
classic=$(scripts/classic-sdl.sh)
LD_LIBRARY_PATH="$classic" ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" -LE 'e2e|packaging|desktop'
echo "== the program under X11 desktop hosts, on the classic SDL 1.2 runtime (it has no Wayland driver)"
LD_LIBRARY_PATH="$classic" ctest --test-dir build --output-on-failure --no-tests=error -L desktop -E OnSway

echo "== the Windows screen saver, cross-built with mingw-w64 and run under wine (label windows)"
scripts/windows.sh
ctest --test-dir build-windows --output-on-failure --no-tests=error -L windows

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
CC=clang CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMOSAICDRIFT_SANITIZE=ON -DMOSAICDRIFT_FUZZ=ON
cmake --build build-sanitize -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j "$jobs" -LE 'e2e|desktop|packaging'
echo "== modes SDL hands back in shapes that cannot be drawn, sanitized, on the classic runtime"
LD_LIBRARY_PATH="$classic" ctest --test-dir build-sanitize --output-on-failure --no-tests=error -R 'HostileModes|CannotBeDrawn'

echo "== the configuration reader and the settings under libFuzzer, ${FUZZ_SECONDS:=30} seconds"
corpus=build-sanitize/fuzz-corpus
mkdir -p "$corpus"
build-sanitize/tests/fuzz/config_fuzz -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
    -artifact_prefix=build-sanitize/ "$corpus" tests/fuzz/corpus 2>build-sanitize/fuzz.log || {
    tail -40 build-sanitize/fuzz.log
    echo "mosaicDrift: the fuzzer found a crash or a disagreement (build-sanitize/fuzz.log)" >&2
    exit 1
}
grep -E '^Done|stat::number_of_executed_units' build-sanitize/fuzz.log || true
echo "fuzz: passed"
