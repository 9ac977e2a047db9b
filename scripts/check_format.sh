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
# Files are checked side by side, forty to a call (a process a file cost more than the check on a busy machine);
# each unformatted one is named.
mapfile -t files < <(for f in "${files[@]}"; do [ -n "$f" ] && [ -f "$f" ] && echo "$f"; done)
[ "${#files[@]}" -gt 0 ] || exit 0
status=0
report=$(printf '%s\n' "${files[@]}" | xargs -d '\n' -P "$(env -u OMP_THREAD_LIMIT nproc)" -n 40 clang-format --dry-run --Werror 2>&1 >/dev/null) ||
  status=$?
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
for f in "${bad[@]}"; do
  [ -n "$f" ] && echo "not formatted: $f (run clang-format -i $f)"
done
if [ "$status" -ne 0 ] && [ "${#bad[@]}" -eq 0 ]; then
  echo "clang-format failed:"
  echo "$report" | head -20
fi
exit "$status"
