#!/usr/bin/env bash
# Builds the command line (only what the demo needs) and runs the demo: on a
# fresh temporary embedded company database, or on the one given by
# --server and --database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The demo has a build folder of its own, every option given at each configure,
# so it means the same whatever ran before it (scripts/test.sh uses build/).
# Light optimisation without debug information keeps a fresh build short.
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
  -DWCORVELIN_BUILD_TESTS=OFF -DWCORVELIN_BUILD_BENCH=OFF -DWCORVELIN_BUILD_FUZZ=OFF \
  -DWCORVELIN_STATEMENT_LOG=OFF >/dev/null
cmake --build build-demo -j"$(nproc)" --target wcorvelin_cli
./build-demo/wcorvelin demo "$@"
