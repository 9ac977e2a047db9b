#!/usr/bin/env bash
# Fails when a source file differs from what clang-format makes of it.
# With no argument it checks the files changed since the given base commit
# (default: the previous commit); "all" checks every tracked source.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-HEAD~1}
if [ "$base" = all ] || ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h')
fi
# Third-party code compiled in place keeps its own layout.
files=("${files[@]/*StbImplementation.cpp/}")
# Files are checked side by side; each unformatted one is named.
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} bash -c '
  f=$1
  [ -n "$f" ] && [ -f "$f" ] || exit 0
  if ! clang-format --dry-run --Werror "$f" 2>/dev/null; then
    echo "not formatted: $f (run clang-format -i $f)"
    exit 1
  fi' _ {}
