#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format (.clang-format) makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null || ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "SKIP: needs clang-format and a git work tree"
  exit 77
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if clang-format --dry-run --Werror "${files[@]}"; then
  echo "format: ${#files[@]} files as clang-format writes them"
else
  echo "format: run clang-format -i on the files above" >&2
  exit 1
fi
