#!/usr/bin/env bash
# Builds the project and runs the demo on a fresh embedded company database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Light optimisation without debug information keeps a fresh build short.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 >/dev/null
cmake --build build -j"$(nproc)" --target wcorvelin_cli
./build/wcorvelin demo "$@"
