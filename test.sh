#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"

./install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

# Most widgets draw off screen; the tests labelled xserver run their windows on a private X server with a window
# manager, as a user meets them. Each test starts a D-Bus session bus of its own for itself and the programs it
# runs (tests/support/TestBus.h), so the tests run side by side.
export QT_QPA_PLATFORM=offscreen
tests/support/with-xserver.sh ctest --test-dir build --output-on-failure -j "$(nproc)"
