#!/usr/bin/env bash
# Builds the project and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The tests have a build folder of their own (build/; the demo uses
# build-demo/), every option given at each configure, so a folder configured
# otherwise before is set back: the tests and the statement recorder that the
# T-SQL check reads. Only what the tests run is built (the benchmarks are
# built with -DWCORVELIN_BUILD_BENCH=ON and run by hand).
# Light optimisation without debug information keeps a fresh build short.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
  -DWCORVELIN_BUILD_TESTS=ON -DWCORVELIN_BUILD_BENCH=OFF -DWCORVELIN_BUILD_FUZZ=OFF \
  -DWCORVELIN_STATEMENT_LOG=ON >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
