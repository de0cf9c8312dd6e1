#!/usr/bin/env bash
# Builds the command line (only what the demo needs) and runs the demo: on a
# fresh temporary embedded company database, or on the one given by
# --server and --database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Light optimisation without debug information keeps a fresh build short.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
  -DWCORVELIN_BUILD_TESTS=OFF -DWCORVELIN_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)" --target wcorvelin_cli
./build/wcorvelin demo "$@"
