#!/usr/bin/env bash
# Builds the library and its tests with the sanitizers and runs them (by
# hand: too slow for CI). docs/sanitizers.md says what each mode covers and
# how long it takes.
#
#   scripts/sanitize.sh asan [ctest options]   AddressSanitizer, leak detection
#                                              and UndefinedBehaviorSanitizer
#                                              over the whole suite (build-asan/)
#   scripts/sanitize.sh tsan [ctest options]   ThreadSanitizer over the threaded
#                                              tests (build-tsan/)
#
# Every process of the run reports into <build>/sanitizer-logs/ (the tests'
# own and the child processes they start: the instrumented `wcorvelin`, the
# road's worker). The run fails when a test fails or any report was written.
# Further arguments go to ctest; a run narrowed to some tests (-R, -I, -L)
# leaves out the checks of the statements the whole suite sends.
# SANITIZE_BUILD_JOBS (3) and SANITIZE_TEST_JOBS (4) set the parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=${1:-}
case "$mode" in
  asan | tsan) shift ;;
  *) echo "usage: $0 asan|tsan [ctest options]" >&2; exit 2 ;;
esac
build_jobs=${SANITIZE_BUILD_JOBS:-3}
test_jobs=${SANITIZE_TEST_JOBS:-4}
supp=$root/scripts/sanitizers

if [[ $mode == asan ]]; then
  dir=build-asan
  # GCC's `undefined` leaves out float-cast-overflow (a floating-point value
  # out of the range of the integer it is converted to); it is named apart,
  # and stops the process as the rest does.
  flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer"
  # The programs hold both runtimes (static): with GCC 12's shared libasan
  # and libubsan loaded together, UBSan ignores log_path and writes its
  # report to the process's standard error, where a test that reads or drops
  # a child's output loses it (UBSan exits 1, which such a test may expect).
  # A shared object cannot hold ASan's runtime (the program's serves it, or
  # one preloaded into a program that is not instrumented); it holds UBSan's,
  # with its symbols kept inside.
  link="-fsanitize=address,undefined,float-cast-overflow -static-libasan -static-libubsan"
  solink="-fsanitize=address,undefined,float-cast-overflow -static-libubsan -Wl,--exclude-libs,libubsan.a"
else
  dir=build-tsan
  flags="-fsanitize=thread"
  link="-fsanitize=thread"
  solink=$link
fi
logs=$root/$dir/sanitizer-logs

# A run narrowed to some tests leaves out the clean-up of the run's fixtures,
# the checks of the statements the whole suite sends (T-SQL forms, query
# plans): over a few tests they check little, and a choice that sends no
# statement fails them by design (docs/tests-and-checks.md).
narrowed=0
for arg in "$@"; do
  case $arg in
    -LE* | --label-exclude*) ;;
    -R* | --tests-regex* | -I* | --tests-information* | -L* | --label-regex* | --tests-from-file*) narrowed=1 ;;
  esac
done

# Optimised with debug information (readable stacks); precompiled headers
# off, unity batches on as in every build; the statement recorder on, as the
# suite's own build has it.
nice cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$link" "-DCMAKE_SHARED_LINKER_FLAGS=$solink" "-DCMAKE_MODULE_LINKER_FLAGS=$solink" \
  -DWCORVELIN_PCH=OFF -DWCORVELIN_UNITY_BUILD=ON -DWCORVELIN_BUILD_TESTS=ON -DWCORVELIN_BUILD_BENCH=OFF \
  -DWCORVELIN_BUILD_FUZZ=OFF -DWCORVELIN_STATEMENT_LOG=ON >/dev/null

# The options hold for the build as well: it runs the test programs to list
# their tests.
rm -rf "$logs"
mkdir -p "$logs"
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
if [[ $mode == asan ]]; then
  # Tests that cannot run instrumented, each with the reason:
  #  - install_package builds a C host, not instrumented, against the
  #    installed library, which needs ASan's runtime loaded first;
  #  - SqliteExtensionModule.* check that the module needs only SQLite, and
  #    an instrumented module needs ASan's runtime as well.
  skip='^(install_package|SqliteExtensionModule\..*)$'
  select=(-E "$skip")
  (( narrowed )) && select+=(-FC test_run)
  asan_options() { echo "log_path=$1/asan:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=0"; }
  ubsan_options() { echo "log_path=$1/ubsan:print_stacktrace=1:halt_on_error=1"; }
  export ASAN_OPTIONS=$(asan_options "$logs")
  export UBSAN_OPTIONS=$(ubsan_options "$logs")
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  # glib's slice allocator hands out blocks of its own pages, where leak
  # detection cannot see a leaked glib or pango object; every block comes
  # from malloc instead, and glib clears the pointers it frees.
  export G_SLICE=always-malloc G_DEBUG=gc-friendly
  # The sqlite3 shell is not instrumented: the tests that load the
  # (instrumented) extension into it run it with ASan's runtime preloaded,
  # through a stand-in at the head of PATH (the extension holds UBSan's).
  shims=$root/$dir/sanitizer-shims
  mkdir -p "$shims"
  printf '#!/bin/sh\nLD_PRELOAD=%s${LD_PRELOAD:+:$LD_PRELOAD} exec %s "$@"\n' \
    "$("$cxx" -print-file-name=libasan.so)" "$(command -v sqlite3)" >"$shims/sqlite3"
  chmod +x "$shims/sqlite3"
  export PATH=$shims:$PATH
else
  # The tests that run threads at once: the pools, the per-thread caches and
  # the sessions of the database layer, the road's threads and rivals, and
  # each test elsewhere that starts threads on one database.
  suites='ManyWriters|ThreadCaches|WarmConnections|CallConnections|SetUpCache|CallSetUp|CallState|RoadThreads|RoadRivals|SameIdentity|StatementMemo|SqliteDb'
  tests='IvaApi\.Simultaneous.*|ChangeState\.Concurrent.*|Pay\.Concurrent.*|OrdersApi\.TwoCreationsAtOnce.*|WorkingDocs\.TwoConversionsAtOnce.*|CreatePdf\.TwoReceiptsPrintedAtOnce.*|ClientCreate\.Simultaneous.*|LayoutTaxes\.TwoPrintsAtOnce.*|LayoutPdf\.Concurrent.*|JsonBridge\.CEntryPointIsSafeFromManyThreads|UtilityObject\.OneInstancePerThread'
  # ctest adds the set-up of the run's fixtures (certificates, company
  # databases); their clean-up, the checks of the statements the whole suite
  # sends (T-SQL forms, query plans), is left to the full runs: over the few
  # statements of these tests it checks little, and the query plans' check
  # fills its tables for longer than a statement may last under this
  # sanitizer.
  select=(-R "^((.*/)?($suites)\..*|$tests)$" -FC test_run)
  export TSAN_OPTIONS="log_path=$logs/tsan:suppressions=$supp/tsan.supp:second_deadlock_stack=1:halt_on_error=0"
fi

nice cmake --build "$dir" -j"$build_jobs"

if [[ $mode == asan ]]; then
  # Before the suite, the proof that a child's report is counted: the probe
  # (scripts/sanitizers/probe.cpp), built with the run's flags and run with
  # its options, starts a child that overflows an int and exits 1, as the
  # parent expects. Its report must be in the probe's logs folder.
  probe=$root/$dir/sanitizer-probe
  rm -rf "$probe"
  mkdir -p "$probe"
  "$cxx" $flags $link -O1 -g scripts/sanitizers/probe.cpp -o "$probe/probe"
  ASAN_OPTIONS=$(asan_options "$probe") UBSAN_OPTIONS=$(ubsan_options "$probe") "$probe/probe" 2>"$probe/stderr" || true
  if ! grep -qs 'runtime error: signed integer overflow' "$probe"/ubsan.*; then
    echo "$mode: the probe's child wrote no report into $probe: this run would miss a child's report" >&2
    cat "$probe/stderr" >&2
    exit 1
  fi
  echo "$mode: the probe's child report is in the probe's logs folder"
fi

start=$(date +%s)
status=0
nice ctest --test-dir "$dir" -j"$test_jobs" --output-on-failure "${select[@]}" "$@" || status=$?
elapsed=$(( $(date +%s) - start ))

shopt -s nullglob
reports=("$logs"/*)
for r in "${reports[@]}"; do
  echo "==== $r"
  cat "$r"
done
echo "$mode: ${#reports[@]} sanitizer report file(s) in $logs; ctest status $status; ${elapsed}s"
if (( status != 0 || ${#reports[@]} > 0 )); then exit 1; fi
