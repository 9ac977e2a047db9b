#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test build and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh
jobs=$(env -u OMP_THREAD_LIMIT nproc)

# ccache keys objects by paths relative to the checkout, so a fresh clone elsewhere reuses what another built.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

# The GL driver's shader disk cache stays off for what runs here outside ctest: the builds' generators write nothing
# into the user's home folder, and the test executables run by hand are checked for leaks at their exit, where the
# driver's cache thread, still ending, crashes the checker. ctest's runs keep it in their build folder, where each
# process after the first finds its programs compiled (the scripts that start the game unchecked for leaks take
# it from here; tests checked at their exit turn it off again).
export MESA_SHADER_CACHE_DISABLE=true
# The OCR engine, ImageMagick and sox run an OpenMP team each, one thread a core: with many of them side by side a
# team's threads wait spinning for threads the machine does not run (one picture read took 98 s and 20
# processor-seconds on a busy machine, 0.2 s alone). One thread each: the tests already run side by side. nproc
# reads this limit too (it answered 1, and the fuzz build and the format check ran one job): the scripts count the
# cores with it unset.
export OMP_THREAD_LIMIT=1
ctest_gl_cached() {
  local folder=$1
  shift
  MESA_SHADER_CACHE_DISABLE=false MESA_SHADER_CACHE_DIR="$root/$folder/gl_shader_cache" ctest --test-dir "$folder" "$@"
}

# What the committed media folders hold before the run: the builds and the tests write their media into the build
# folders, so the same list must come out at the end (files left there by older builds are in both lists).
media_status() {
  if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$root" status --porcelain --ignored --untracked-files=all -- Tarvisk/media Korvane/media
  fi
}
media_before=$(media_status)

run_started=$(date +%s)
stage_started=$run_started
stage_name=""
# On CI the disk is small: a build folder whose stages are done is removed before the next build starts.
done_with() {
  if [ "${CI:-}" = true ]; then rm -rf "$1"; fi
}

# Programs started beside a stage: a failing stage ends the run, and they end with it, their children too.
background_pids=()
kill_tree() {
  local child
  for child in $(pgrep -P "$1" || true); do kill_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
trap 'for pid in "${background_pids[@]}"; do kill_tree "$pid"; done' EXIT

stage() {
  local now
  now=$(date +%s)
  if [ -n "$stage_name" ]; then
    echo "== stage '$stage_name' took $((now - stage_started)) s"
  fi
  stage_name=$1
  stage_started=$now
  [ -n "$stage_name" ] && echo "== stage '$stage_name'"
  return 0
}

# Every source file keeps the formatting of .clang-format.
stage "format check"
bash scripts/check_format.sh all

# On CI, where disk and time are short, the sanitized builds keep line tables only (reports stay symbolized);
# elsewhere they keep full debug information for the debugger.
debug_info=full
if [ "${CI:-}" = true ]; then debug_info=lines; fi

# Main test build: AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors. A GoogleTest test run
# alone by ctest skips the leak check at its exit (about half a short test's time): the repeated and shuffled
# stage checks every one of them for leaks at the exit of its shard.
stage "sanitized build"
cmake --preset test -DTARVISK_DEBUG_INFO="$debug_info" -DTARVISK_WERROR=ON -DTARVISK_LEAKS_PER_TEST=OFF
cmake --build build/test -j "$jobs"
# Every header a library reads belongs to it or to a library it links, and every include names that library.
python3 scripts/check_layers.py build/test
python3 scripts/check_includes.py build/test

# ctest starts the tests it knows to be long first, so that none of them starts late and runs on alone at the end;
# what it knows it keeps in the build folder after each run. A fresh build folder starts from the times of a
# committed run (scripts/test_costs/<preset>.txt: name, runs, seconds; tests under a second left out). They only
# set the order, so a stale list costs time, never a result. Refresh a list from a full run with
#   awk '$3 >= 1 || $1 == "---"' build/<preset>/Testing/Temporary/CTestCostData.txt > scripts/test_costs/<preset>.txt
seed_test_costs() {
  local data="$1/Testing/Temporary/CTestCostData.txt"
  if [ ! -f "$data" ]; then
    mkdir -p "$(dirname "$data")"
    cp "scripts/test_costs/$2.txt" "$data"
  fi
}

# The other builds go on beside the sanitized tests, one after another at a lower priority, so they take the cores
# the tests leave idle (a few long tests run on alone at the end of each stage) and the tests keep first call on the
# cores. First the ThreadSanitizer build (the tsan preset: the tests of the code that runs threads, whose stage comes
# first), then the release build (its demonstrations are the longest stage after), then the fuzz targets (clang's
# libFuzzer). Each build's log is build/<name>-build.log; a stage that needs a build waits for it alone (wait_build)
# and prints the build's own time.
# The release build: benchmarks must keep building; they are run by hand (scripts/bench.sh). The benchmarks are built
# only here: their includes and links are checked here too. The folder is then configured again with the tests on,
# which adds the demonstrations' checks and the test executables built in the optimised build alone (their tests
# judge timing: tarvisk_optimised_tests), and leaves the libraries as built.
rm -f build/tsan-build.status build/fuzz-build.status build/release-build.status
later_build() {
  local name=$1 started
  shift
  started=$(date +%s)
  if "$@" >"build/$name-build.log" 2>&1; then
    echo "== the $name build took $(($(date +%s) - started)) s beside the stages before it" >>"build/$name-build.log"
    echo ok >"build/$name-build.status"
  else
    echo failed >"build/$name-build.status"
    return 1
  fi
}
# (Each step says "|| return": the shell's exit on error does not hold inside a function that is tested.)
tsan_build() {
  cmake --preset tsan -DTARVISK_DEBUG_INFO="$debug_info" -DTARVISK_WERROR=ON || return
  nice -n 10 cmake --build build/tsan -j "$jobs"
}
fuzz_build() {
  nice -n 10 bash scripts/fuzz.sh --build-only
}
release_build() {
  cmake --preset release -DTARVISK_WERROR=ON -DTARVISK_BENCHMARKS=ON -DTARVISK_TESTS=OFF || return
  nice -n 10 cmake --build build/release -j "$jobs" || return
  python3 scripts/check_layers.py build/release || return
  python3 scripts/check_includes.py build/release || return
  cmake -S . -B build/release -DTARVISK_TESTS=ON || return
  nice -n 10 cmake --build build/release -j "$jobs" --target golden_demos
}
# On CI, where the disk is small, a build starts beside the sanitized tests' folder only where the disk has room for
# its whole folder and some to spare for what the running tests still write (the folders at their largest, with
# line tables: the sanitized build 19 GB, the release build 2.2 GB, the fuzz targets 4.7 GB, one executable per
# library); else it waits until that folder has been removed after its stages, as a run
# on a small disk must. Elsewhere the folders are kept and nothing waits.
free_gb() {
  df -P -BG build | awk 'NR == 2 { sub("G", "", $4); print $4 }'
}
room_for() {
  local name=$1 needed_gb=$2 free
  if [ "${CI:-}" = true ]; then
    free=$(free_gb)
    if [ -d build/test ] && [ "$free" -lt "$needed_gb" ]; then
      echo "== $free GB free, the $name build needs about $needed_gb: it waits for the sanitized tests' folder to go"
      while [ -d build/test ]; do sleep 5; done
    fi
  fi
  return 0
}
# The release build's own checks start as soon as it is built, beside the stages still running (their results are
# read in the stages "demonstrations in the release build", "memory soak" and "benchmarks once each"): every
# benchmark program once with a minimal time, the memory soak and each demonstration's golden check. Their logs and
# exit codes are kept in build/release/<name>.log and build/<name>.status.
rm -f build/demonstrations.status build/soak.status build/benchmarks.status build/sanitized-tests.done
release_check() {
  local name=$1 code=0
  shift
  "$@" >"build/release/$name.log" 2>&1 || code=$?
  echo "$code" >"build/$name.status"
}
release_checks() {
  local pids=()
  # A benchmark that crashes or reports an error fails the run.
  release_check benchmarks env TARVISK_BENCH_NO_SETUP=1 TARVISK_BENCH_NO_BUILD=1 bash scripts/bench.sh --smoke &
  pids+=($!)
  # The game headless through the menu, a lobby, one race and back into the lobby at 320 x 180, the software
  # rasteriser drawing on the game's thread (its own threads' held frames swing the race's heap by megabytes): the
  # bytes its heap holds must stay level after the first lap and after the level unloads, and its resident memory
  # after the unload, or the figures are printed and the run fails. Half a megabyte per 1,000 frames for the heap (a
  # leak of 1 KiB a frame in the race reads +1.03 to +1.25 there; clean runs -0.01 to +0.21, +0.006 in the lobby),
  # one for resident memory. It counts frames, not seconds, so it runs beside the other checks.
  release_check soak python3 scripts/soak.py --game build/release/bin/TarviskGame --frames 12000 --limit-mb 0.5 \
    --resident-limit-mb 1.0 &
  pids+=($!)
  # Each demonstration's golden check once more in the optimised build, side by side: what the sanitized build
  # hides (a value never set, a freed block handed out again at the same address) changes a log here. They start
  # once the sanitized tests are done: the online races among them run on the real clock, and beside the sanitized
  # tests' own games on a small machine they ran too slowly to keep their timings (the builds beside at a lower
  # priority take only what the tests leave).
  while [ ! -f build/sanitized-tests.done ]; do sleep 2; done
  seed_test_costs build/release release
  release_check demonstrations ctest_gl_cached build/release -L '^(golden|optimised)$' -LE '^covered$' -j "$jobs" \
    --output-on-failure --timeout 600
  wait "${pids[@]}"
}
later_builds() {
  local built=0 checks_pid
  later_build tsan tsan_build || return
  room_for release 6
  later_build release release_build || return
  release_checks &
  checks_pid=$!
  room_for fuzz 6
  later_build fuzz fuzz_build || built=$?
  # The checks are this process's children: it ends after them, so that a failing stage ends them with it.
  wait "$checks_pid"
  return "$built"
}
later_builds &
builds_pid=$!
background_pids+=("$builds_pid")
# wait_build <name>: until the build has ended; a failed one ends the run with its log.
wait_build() {
  while [ ! -f "build/$1-build.status" ] && kill -0 "$builds_pid" 2>/dev/null; do sleep 2; done
  if [ "$(cat "build/$1-build.status" 2>/dev/null)" != ok ]; then
    if [ -f "build/$1-build.log" ]; then
      cat "build/$1-build.log"
      echo "== the $1 build failed"
    else
      echo "== the $1 build did not start: a build before it failed"
    fi
    exit 1
  fi
  tail -n 1 "build/$1-build.log"
}

# A test that passed but whose leak checker crashed at exit (see scripts/leak_checker_crashes.py) runs again, up to
# three times; if the checker still crashes, the test runs a last time without the leak check (its assertions and
# the address checks still hold), and the run says so. Any other failure fails the run.
# A test with no time limit of its own gets 15 minutes, a last guard against a hang: a test that runs the game
# waits for its frames and log lines, and on a loaded machine a race under the sanitizers took more than 5 minutes.
# run_tests <build folder> [ctest selection...]
run_tests() {
  local folder=$1
  shift
  if ctest_gl_cached "$folder" "$@" -j "$jobs" --output-on-failure --timeout 900; then
    return 0
  fi
  local crashed attempt
  for attempt in 1 2 3 4; do
    crashed=$(python3 scripts/leak_checker_crashes.py "$folder/Testing/Temporary/LastTest.log") || return 1
    if [ "$attempt" -lt 4 ]; then
      echo "== passed, but the leak checker crashed at exit; run again ($attempt of 3):"
      echo "$crashed"
      if ctest_gl_cached "$folder" --rerun-failed --output-on-failure --timeout 900; then
        return 0
      fi
    else
      echo "== the leak checker crashed at exit three times more; run once without the leak check:"
      echo "$crashed"
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        ctest_gl_cached "$folder" --rerun-failed --output-on-failure --timeout 900
      return
    fi
  done
}

# Each behaviour is shown once, in the build where it counts: the game's golden pictures, logs and sounds and the
# runs that judge timing or pictures (labels "golden" and "optimised") run in the release build below, where the
# timing is the game's own; here the game runs where memory faults can hide (the race, the front end, hostile media
# and peers) and every unit test. (A game run costs only 20-45 % less there: its time goes to the software
# rasteriser and the OCR engine, which the sanitizers leave as they are; so a picture check whose run also serves
# the memory checks stays here.) Runs on the machine's real clock (label "realclock") are judged by hand on a quiet
# machine: their verdict would follow the load. A run labelled "covered" makes no check that another run CI makes
# does not: it is run by hand.
stage "tests"
seed_test_costs build/test test
run_tests build/test -LE '^(golden|optimised|realclock|covered)$'

# Each test executable once more, repeated and shuffled in one process, so a test that leans on a fresh process
# or on the order of the others fails here. An executable's tests are split into as many shards as there are
# cores (each shard shuffled within its own process), and the shards of every executable run side by side, so the
# largest executable no longer sets the pace. Each runs in the folder ctest gives it (so nothing lands in the source
# tree), and a failing shard's output is printed whole.
stage "tests repeated and shuffled"
mkdir -p build/test/testrun
failed_shards=build/test/testrun/failed-shards.txt
: >"$failed_shards"
if ! for tests in build/test/bin/*Tests; do
  count=$("$tests" --gtest_list_tests | grep -c '^  ' || true)
  shards=$((count < jobs ? count : jobs))
  for ((shard = 0; shard < shards; shard++)); do echo "$(basename "$tests") $shard $shards"; done
done | xargs -P "$jobs" -L 1 bash -c '
  name=$1; shard=$2; shards=$3; folder="build/test/testrun/${name%Tests}"; log="$folder.shard$shard.log"
  mkdir -p "$folder"
  run() {
    (cd "$folder" && GTEST_SHARD_INDEX=$shard GTEST_TOTAL_SHARDS=$shards \
      "../../bin/$name" --gtest_repeat=2 --gtest_shuffle --gtest_brief=1) >"$log" 2>&1
  }
  checker_crashed() {
    grep -q "LeakSanitizer has encountered a fatal error" "$log" && ! grep -q "^\[  FAILED  \]" "$log"
  }
  passed=0
  for attempt in 1 2 3 4; do
    if run; then passed=1; break; fi
    checker_crashed || break
    if [ "$attempt" -lt 4 ]; then
      echo "$name shard $shard: passed, but the leak checker crashed at exit; run again"
    else
      echo "$name shard $shard: the leak checker crashed at exit three times more; run once without the leak check"
      export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
      if run; then passed=1; fi
    fi
  done
  if [ "$passed" = 1 ]; then
    echo "$name shard $((shard + 1)) of $shards repeated and shuffled: passed"
  else
    cat "$log"; echo "$name shard $((shard + 1)) of $shards repeated and shuffled: FAILED"
    echo "$log" >>build/test/testrun/failed-shards.txt; exit 1
  fi' _
then
  # The shards' output interleaves; what failed is gathered again at the end, where it is read first.
  while read -r log; do
    echo "== failed shard, $log:"
    grep "^\[  FAILED  \]" "$log" || true
    tail -n 40 "$log"
  done <"$failed_shards"
  exit 1
fi
done_with build/test
touch build/sanitized-tests.done

# Threaded code again under ThreadSanitizer: the build holds only the tests that run threads side by side (the tsan
# preset; every test ran above under the address and undefined-behaviour checks). Whole executables, for the libraries
# whose work is threads: Kernel (threads, tasker, the memory manager's IO and stream threads, locks), FileIO (loads
# through the memory manager's IO thread), Audio (the mixer thread, sounds handed over from other threads), Network (the
# HTTP worker), RakNet (a peer shut down while the others answer from another thread), Physic (the simulation worker),
# Win32 (the thread and waitable stand-ins) and GUIThread (the movie thread). Of the others, the sources whose tests run
# threads (TSAN_SOURCES in their CMakeLists.txt): FMOD (the mixer thread of events), D3DXImage (block compression's
# helper threads), D3D9 and RendererDX9 (one device called from several threads, the GL context following the lock,
# textures loaded beside frames), EngineCore (render thread, stall detector, console piped from other threads), Graphics
# (texture jobs with the render thread on, block compression), Asset (the physics worker of loaded assets, hulls
# released from several threads), ParticleModule (the particle thread), Renderer (managed textures beside the memory
# manager's threads), Scene (messages sent from other threads), PhysX (queries beside a step), Scaleform (the player's
# recursive lock). OVR, NaturalMotion and EngineSettings run none.
stage "ThreadSanitizer build"
wait_build tsan

stage "ThreadSanitizer tests"
seed_test_costs build/tsan tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_tests build/tsan
done_with build/tsan

# Each fuzz target for a bounded time, once its build is done.
stage "fuzzing"
wait_build fuzz
# Two seconds a target (about a hundred targets: at five, eight minutes of one core): the committed seeds are
# replayed whole first, so a regression they hold is found at once, and what a run adds stays in build/fuzz/corpus
# for the next (but on CI); longer campaigns are run by hand (scripts/fuzz.sh <seconds>).
bash scripts/fuzz.sh 2
done_with build/fuzz

stage "release build with benchmarks"
wait_build release
grep -E '^(layering|include) check' build/release-build.log

# wait_check <name> [lines]: until the release build's check has ended (it started with the build's end, beside the
# stages before); prints its log (where it passed, only its last lines if given), and a failed one ends the run.
wait_check() {
  local name=$1 lines=${2:-}
  while [ ! -f "build/$name.status" ] && kill -0 "$builds_pid" 2>/dev/null; do sleep 2; done
  if [ "$(cat "build/$name.status" 2>/dev/null)" != 0 ]; then
    cat "build/release/$name.log" 2>/dev/null || true
    echo "== the release build's $name failed"
    exit 1
  fi
  if [ -n "$lines" ]; then
    tail -n "$lines" "build/release/$name.log"
  else
    cat "build/release/$name.log"
  fi
}

stage "demonstrations in the release build"
wait_check demonstrations

stage "memory soak"
wait_check soak

stage "benchmarks once each"
wait_check benchmarks 1
if ! wait "$builds_pid"; then
  echo "== the later builds ended with an error"
  exit 1
fi
background_pids=()

stage "committed media untouched"
media_after=$(media_status)
if [ "$media_after" != "$media_before" ]; then
  echo "the run changed the committed media folders (before, after):"
  diff <(echo "$media_before") <(echo "$media_after") || true
  exit 1
fi

stage ""
echo "== whole run took $(($(date +%s) - run_started)) s"
