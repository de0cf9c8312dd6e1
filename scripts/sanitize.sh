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
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  link="-fsanitize=address,undefined"
else
  dir=build-tsan
  flags="-fsanitize=thread"
  link="-fsanitize=thread"
fi
logs=$root/$dir/sanitizer-logs

# Optimised with debug information (readable stacks); precompiled headers
# off, unity batches on as in every build; the statement recorder on, as the
# suite's own build has it.
nice cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$link" "-DCMAKE_SHARED_LINKER_FLAGS=$link" "-DCMAKE_MODULE_LINKER_FLAGS=$link" \
  -DWCORVELIN_PCH=OFF -DWCORVELIN_UNITY_BUILD=ON -DWCORVELIN_BUILD_TESTS=ON -DWCORVELIN_BUILD_BENCH=OFF \
  -DWCORVELIN_BUILD_FUZZ=OFF -DWCORVELIN_STATEMENT_LOG=ON >/dev/null

# The options hold for the build as well: it runs the test programs to list
# their tests.
rm -rf "$logs"
mkdir -p "$logs"
if [[ $mode == asan ]]; then
  # Tests that cannot run instrumented, each with the reason:
  #  - install_package builds an uninstrumented C host against the installed
  #    (instrumented) library: it cannot link without the sanitizers' runtime;
  #  - SqliteExtension.* load the extension module into the system's sqlite3
  #    shell, which is not instrumented (the runtime must come first);
  #  - SqliteExtensionModule.* check that the module needs only SQLite, which
  #    an instrumented module does not (it needs the sanitizers' runtime).
  skip='^(install_package|SqliteExtension\..*|SqliteExtensionModule\..*)$'
  select=(-E "$skip")
  export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=0"
  export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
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
