#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs every test: the unit and program
# tests, the tests on a virtual X server, under desktop hosts and on the desktops' own
# compositors (those that run something as another user from a checkout that user cannot
# enter); the unit, program and X11 tests on the classic SDL runtime; the Windows build under
# wine; the unit and program tests under AddressSanitizer and UndefinedBehaviorSanitizer; and the
# configuration reader under libFuzzer for about 30 seconds. The builds are CMakePresets.json's;
# each stage picks its tests by label.
#
# Each stage goes where it costs least: what the build needs is installed first and what the
# tests need while the program builds; the Windows build's packages, the Windows build and then
# the Windows tests, which mostly wait for wine, run at the lowest priority while the desktop
# tests mostly wait for their servers; the sanitizer build beside them, on the processor that
# nothing else wants until the script's own stages are done, and then as an ordinary build.
#
# When a stage fails, or the script is interrupted, every stage and everything the stages started
# ends with it (scripts/reaper.sh): servers, hosts, wine and the bus daemons they launch, whatever
# left its session; a package manager is let finish first. A stage in the background that fails
# ends the run at once, with the end of its log (scripts/stages.sh); every test has a time limit
# (tests/limit.py).
set -euo pipefail
source "$(dirname "$0")/scripts/reaper.sh"
become_reaper "$@"
cd "$(dirname "$0")"
# Every tool a test needs is installed here: a test that finds one missing fails, where a
# distribution's build without them skips it (tests/limit.py).
export MOSAICDRIFT_EVERY_TOOL=1
source scripts/packages.sh
source scripts/stages.sh
jobs=$(nproc)
mkdir -p build
restore_mode=""
finish() {
    end_background_stages
    end_descendants
    [ -z "$restore_mode" ] || chmod "$restore_mode" "$PWD"
}
trap finish EXIT
trap 'exit 130' INT TERM

echo "== build (the rest of the packages install meanwhile)"
ensure_packages "${BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev
background_stage "installing the packages" build/packages.log \
    ensure_packages "${TEST_PACKAGES[@]}" "${DESKTOP_PACKAGES[@]}" "${IDLE_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}"
packages=$stage_pid
cmake --preset default
stage cmake --build --preset default -j "$jobs"
wait_for_stage "$packages"

# Beside the tests below, which mostly wait for their servers: the Windows build's packages, the
# build (SDL for Windows once, then the .scr) and the Windows tests, which mostly wait for wine,
# at the lowest priority: below every test of the stages that follow, some of which time how
# fast a stop request ends the saver (what they run as nobody lies in scratch folders of their
# own, so the closed checkout is no matter). And the sanitizer build, on the processor that
# nothing else wants.
mkdir -p build-windows build-sanitize
windows_stage() {
    renice -n 19 -p "$BASHPID" >/dev/null
    ionice -c 3 -p "$BASHPID" 2>/dev/null || true
    ensure_packages "${WINDOWS_PACKAGES[@]}"
    scripts/windows.sh
    ctest --preset windows -j "$jobs"
}
background_stage "the Windows build and its tests" build-windows/tests.log windows_stage
windows=$stage_pid
sanitizer_build_stage() {
    ionice -c 3 -p "$BASHPID" 2>/dev/null || true
    chrt --idle 0 cmake --preset sanitize && chrt --idle 0 cmake --build --preset sanitize -j "$jobs"
}
background_stage "the sanitizer build" build/sanitize-build.log sanitizer_build_stage
sanitize_build=$stage_pid

# What the tests run as the user nobody must not depend on where the checkout lies: as root,
# the checkout is closed to other users while they run, so that anything they reach in it fails.
if [ "$(id -u)" -eq 0 ]; then
    restore_mode=$(stat -c %a "$PWD")
    chmod go-rwx "$PWD"
fi
echo "== build and tests (every label; the checkout closed to other users)"
stage ctest --preset default -j "$jobs"
if [ -n "$restore_mode" ]; then
    chmod "$restore_mode" "$PWD"
    restore_mode=""
fi

echo "== unit, program and X11 tests on the classic SDL 1.2 runtime (the same binaries; it has no Wayland driver)"
scripts/classic-sdl.sh >/dev/null
stage ctest --preset classic -j "$jobs"

echo "== the sanitizer build (the Windows build and tests run meanwhile)"
# Nothing of this script's own runs from here until the build is done: it takes its share of the
# processor beside the Windows stage now, instead of only what that stage leaves. Each process
# before its children, so that whatever it starts meanwhile is started as an ordinary one.
ordinary() {
    chrt --other -p 0 "$1" >/dev/null 2>&1 || true
    ionice -c 2 -n 4 -p "$1" >/dev/null 2>&1 || true
    local child
    for child in $(pgrep -P "$1"); do ordinary "$child"; done
}
ordinary "$sanitize_build"
wait_for_stage "$sanitize_build"

echo "== unit and program tests under AddressSanitizer and UndefinedBehaviorSanitizer"
stage ctest --preset sanitize -j "$jobs"
echo "== the same on the classic runtime, which hands back modes of other shapes"
stage ctest --preset sanitize-classic -j "$jobs"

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

echo "== the Windows tests under wine"
wait_for_stage "$windows"
cat build-windows/tests.log
