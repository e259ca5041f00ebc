#!/usr/bin/env bash
# Installs the dependencies, builds the engine and runs it on the example
# application directory in examples/app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/release -j "$(nproc)" --target corveldusk-linux
mkdir -p examples/app/bin
cp build/release/host/corveldusk-linux examples/app/bin/corveldusk-linux
exec examples/app/bin/corveldusk-linux
