#!/usr/bin/env bash
# Runs the tests on a loaded machine, to check that none of them hangs or
# depends on timing (docs/testing.md). Not part of CI: it takes long and
# occupies every core.
#
#   scripts/load-test.sh repeat [N]   the concurrency and fault tests N times
#                                     (50) at -j16, in build/, beside a CPU
#                                     burner on every core
#   scripts/load-test.sh clones [K]   K (3) fresh clones of HEAD, each running
#                                     `CI=true bash .ci/run`, one after the
#                                     other, beside a second full run of the
#                                     suite in build/ and the burner
#   scripts/load-test.sh pinned       a fresh clone of HEAD pinned to two
#                                     cores (taskset -c 0,1) running
#                                     `CI=true bash .ci/run` within 15 minutes
#
# Each prints its figures (runs, failures, time) and exits non-zero on the
# first failure or hang. The fresh clones are made below build/load/ and
# removed when they pass.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=${1:-repeat}
work=$root/build/load
mkdir -p "$work"

# The tests that start processes and threads and hand work between them.
concurrency='EightProcesses|ManyWriters|AuthorityCertificates|DemoStandIns|SqliteDb|^Road'

burners=()
stop_burner() {
  local pid
  for pid in "${burners[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${burners[@]}"; do wait "$pid" 2>/dev/null || true; done
  burners=()
}
start_burner() {
  local i
  for ((i = 0; i < $(nproc); i++)); do
    yes >/dev/null &
    burners+=("$!")
  done
  echo "load-test: a CPU burner on each of $(nproc) cores"
}
trap stop_burner EXIT

configure() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
    -DWCORVELIN_BUILD_TESTS=ON -DWCORVELIN_BUILD_BENCH=OFF -DWCORVELIN_BUILD_FUZZ=OFF \
    -DWCORVELIN_STATEMENT_LOG=ON >/dev/null
  cmake --build build -j"${JOBS:-$(nproc)}" >/dev/null
}

fresh_clone() {
  local dir
  dir=$(mktemp -d "$work/clone-XXXXXX")
  git clone -q "$root" "$dir"
  git -C "$dir" checkout -q "$(git rev-parse HEAD)"
  echo "$dir"
}

case $mode in
repeat)
  n=${2:-50}
  configure
  start_burner
  start=$(date +%s)
  ctest --test-dir build -R "$concurrency" -j16 --repeat until-fail:"$n" --output-on-failure \
    >"$work/repeat.log" 2>&1 || {
    tail -n 60 "$work/repeat.log"
    echo "load-test: FAILED (log: $work/repeat.log)"
    exit 1
  }
  grep -E 'tests passed|Total Test time' "$work/repeat.log"
  echo "load-test: $n repetitions of the concurrency and fault tests passed in $(($(date +%s) - start)) s"
  ;;
clones)
  k=${2:-3}
  configure
  start_burner
  ctest --test-dir build -j"$(nproc)" >"$work/beside.log" 2>&1 &
  beside=$!
  for ((i = 1; i <= k; i++)); do
    dir=$(fresh_clone)
    start=$(date +%s)
    if ! (cd "$dir" && CI=true bash .ci/run) >"$work/clone-$i.log" 2>&1; then
      tail -n 60 "$work/clone-$i.log"
      echo "load-test: fresh clone $i FAILED (log: $work/clone-$i.log, clone: $dir)"
      kill "$beside" 2>/dev/null || true
      exit 1
    fi
    grep -E 'tests passed' "$work/clone-$i.log" || true
    echo "load-test: fresh clone $i passed in $(($(date +%s) - start)) s"
    rm -rf "$dir"
  done
  if wait "$beside"; then echo "load-test: the run beside them passed"; else
    tail -n 40 "$work/beside.log"
    echo "load-test: the run beside them FAILED (log: $work/beside.log)"
    exit 1
  fi
  ;;
pinned)
  dir=$(fresh_clone)
  start=$(date +%s)
  if ! (cd "$dir" && CI=true timeout -k 10 900 taskset -c 0,1 bash .ci/run) >"$work/pinned.log" 2>&1; then
    tail -n 60 "$work/pinned.log"
    echo "load-test: the pinned fresh clone FAILED or took over 15 minutes (log: $work/pinned.log, clone: $dir)"
    exit 1
  fi
  grep -E 'tests passed' "$work/pinned.log" || true
  echo "load-test: the fresh clone on two cores passed in $(($(date +%s) - start)) s"
  rm -rf "$dir"
  ;;
*)
  sed -n 2,20p "$0"
  exit 2
  ;;
esac
