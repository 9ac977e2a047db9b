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
status=0
for f in "${files[@]}"; do
  [ -n "$f" ] && [ -f "$f" ] || continue
  if ! clang-format --dry-run --Werror "$f" 2>/dev/null; then
    echo "not formatted: $f (run clang-format -i $f)"
    status=1
  fi
done
exit $status
