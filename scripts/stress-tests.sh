#!/usr/bin/env bash
# Runs the chosen tests RUNS times (default 10) beside a load like a fresh machine's own while it
# installs and builds: two CPU-bound processes at the ordinary priority and a writer that syncs
# to the disk. Prints a table: each test, how often it ran and passed, and its first failure's
# message. Ends everything it started, by process id, when it is done or interrupted.
#
#   scripts/stress-tests.sh [RUNS] [ctest arguments]   # the default preset unless they name one
#   scripts/stress-tests.sh 10 -L unit
#   scripts/stress-tests.sh 3 --preset windows
#
# A test that fails here fails for a newcomer sooner or later: find the cause, in the test or in
# the program, rather than retrying it. The build must be there (./test.sh makes every one).
set -euo pipefail
source "$(dirname "$0")/reaper.sh"
become_reaper "$@"
cd "$(dirname "$0")/.."
runs=${1:-10}
shift || true
arguments=("$@")
[[ " ${arguments[*]} " == *" --preset"* ]] || arguments=(--preset default "${arguments[@]}")

work=$(mktemp -d)
load=()
finish() {
    local pid
    for pid in "${load[@]}"; do kill "$pid" 2>/dev/null || true; done
    end_descendants
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

for _ in 1 2; do
    (while :; do :; done) &
    load+=($!)
done
(
    while :; do
        dd if=/dev/zero of="$work/written" bs=1M count=64 conv=fsync status=none
        rm -f "$work/written"
    done
) &
load+=($!)

for run in $(seq "$runs"); do
    echo "== run $run of $runs: ctest ${arguments[*]}" >&2
    ctest "${arguments[@]}" --output-junit "$work/run-$run.xml" >"$work/run-$run.log" 2>&1 &
    wait $! || true
    [ -s "$work/run-$run.xml" ] || { tail -20 "$work/run-$run.log" >&2; echo "stress-tests: ctest ran nothing" >&2; exit 1; }
done

/usr/bin/python3 - "$work"/run-*.xml <<'EOF'
import sys
import xml.etree.ElementTree as tree

tests = {}
for path in sys.argv[1:]:
    for case in tree.parse(path).getroot().iter("testcase"):
        name = case.get("name").split("  # GetParam()")[0]
        runs, passes, first = tests.get(name, (0, 0, ""))
        failed = case.find("failure")
        if failed is None and case.get("status") in (None, "run", "passed"):
            passes += 1
        elif not first:
            said = (failed.get("message") if failed is not None else "") or ""
            output = case.findtext("system-out") or ""
            lines = [line.strip() for line in output.splitlines()
                     if "Failure" in line or "Expected" in line or "failed" in line or ": " in line and "Value of" in line]
            first = " / ".join(([said] if said else []) + lines[:3])[:300] or case.get("status") or "failed"
        tests[name] = (runs + 1, passes, first)

width = max(len(name) for name in tests) if tests else 4
print(f"{'test':<{width}}  runs  passes  first failure")
# The tests that failed first.
for name in sorted(tests, key=lambda name: (tests[name][1] == tests[name][0], name)):
    runs, passes, first = tests[name]
    print(f"{name:<{width}}  {runs:>4}  {passes:>6}  {first}")
failing = sum(1 for runs, passes, _ in tests.values() if passes < runs)
print(f"{len(tests)} tests, {failing} failed at least once")
sys.exit(1 if failing else 0)
EOF
