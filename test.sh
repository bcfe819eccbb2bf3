#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs every test: the unit and program
# tests, the tests on a virtual X server and under desktop hosts; those that run something as
# another user again from a checkout that user cannot enter; the unit, program and X11 tests on
# the classic SDL runtime; the Windows build under wine; the unit and program tests under
# AddressSanitizer and UndefinedBehaviorSanitizer; and the configuration reader under libFuzzer
# for about 30 seconds. The builds are CMakePresets.json's; each stage picks its tests by label.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${DESKTOP_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}"
jobs=$(nproc)

echo "== build and tests (every label)"
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

# What the tests run as the user nobody must not depend on where the checkout lies: shown again
# from a copy under a folder only root may enter, unless the checkout itself lies where nobody
# cannot enter (then the tests above have just shown it).
if [ "$(id -u)" -eq 0 ] && setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$PWD"; then
    echo "== the tests that run something as another user, from a copy under a folder only root may enter"
    private=$(mktemp -d)
    trap 'rm -rf "$private"' EXIT
    # The working tree as it is (committed or not), without the build folders.
    mkdir "$private/mosaicDrift"
    git ls-files -z --cached --others --exclude-standard --deduplicate | while IFS= read -r -d '' file; do
        [ ! -e "$file" ] || cp -a --parents -t "$private/mosaicDrift" "$file"
    done
    (
        cd "$private/mosaicDrift"
        cmake --preset default >/dev/null
        cmake --build --preset default -j "$jobs" >/dev/null
        ctest --preset default -L '^(program|desktop|packaging)$'
    )
    rm -rf "$private"
    trap - EXIT
fi

echo "== unit, program and X11 tests on the classic SDL 1.2 runtime (the same binaries; it has no Wayland driver)"
scripts/classic-sdl.sh >/dev/null
ctest --preset classic -j "$jobs"

echo "== the Windows screen saver, cross-built with mingw-w64 and run under wine"
scripts/windows.sh
# The tests under wine mostly wait for windows and screens: the sanitizer build uses that time.
mkdir -p build-sanitize
(cmake --preset sanitize && cmake --build --preset sanitize -j "$jobs") >build-sanitize/build.log 2>&1 &
sanitize_build=$!
trap 'kill "$sanitize_build" 2>/dev/null || true' EXIT
ctest --preset windows

echo "== unit and program tests under AddressSanitizer and UndefinedBehaviorSanitizer"
wait "$sanitize_build" || {
    tail -40 build-sanitize/build.log
    echo "mosaicDrift: the sanitizer build failed (build-sanitize/build.log)" >&2
    exit 1
}
trap - EXIT
ctest --preset sanitize -j "$jobs"
echo "== the same on the classic runtime, which hands back modes of other shapes"
ctest --preset sanitize-classic -j "$jobs"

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
