#!/usr/bin/env bash
# Installs what is missing, builds the library and the dodove command, and
# runs `dodove demo`: sample data in out/demo, every report appended to
# out/demo/report.txt, shown as UTF-8.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh demo

cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DDODOVE_TESTS=OFF \
  -DDODOVE_BENCH=OFF >/dev/null
cmake --build build/demo -j "${DODOVE_JOBS:-$(nproc)}" >/dev/null

rm -rf out/demo
build/demo/cli/dodove demo out/demo
