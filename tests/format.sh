#!/usr/bin/env bash
# The program's, the benchmarks' and the tests' sources hold the style that .clang-format writes
# down: clang-format would change nothing in them.
set -euo pipefail
cd "$1"
mapfile -t files < <(find bench config group idle launcher mosaic saver surface system tests \
    \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format has them"
