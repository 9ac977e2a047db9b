#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test build and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

# Every source file keeps the formatting of .clang-format.
bash scripts/check_format.sh all

# Main test build: AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTARVISK_SANITIZE=address -DTARVISK_WERROR=ON -DTARVISK_TESTS=ON
cmake --build build/test -j "$jobs"
# Every header a library reads belongs to it or to a library it links.
python3 scripts/check_layers.py build/test
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 300
# Each test executable once more, repeated and shuffled in one process, so a test that leans on a fresh process
# or on the order of the others fails here.
# They run in the folder ctest gives them, so nothing lands in the source tree.
for tests in build/test/bin/*Tests; do
  name=$(basename "$tests")
  folder="build/test/testrun/${name%Tests}"
  mkdir -p "$folder"
  echo "== $name repeated and shuffled"
  (cd "$folder" && "../../bin/$name" --gtest_repeat=2 --gtest_shuffle --gtest_brief=1)
done

# Threaded libraries again under ThreadSanitizer.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTARVISK_SANITIZE=thread -DTARVISK_WERROR=ON -DTARVISK_TESTS=ON -DTARVISK_TSAN_ONLY=ON
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 300

# Fuzz targets (clang's libFuzzer), each for a bounded time.
bash scripts/fuzz.sh 20

# Benchmarks must keep building; they are run by hand (scripts/bench.sh).
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVISK_WERROR=ON -DTARVISK_BENCHMARKS=ON
cmake --build build/release -j "$jobs"
