#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"

./install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

# Most widgets draw off screen; the tests labelled xserver run their windows on a private X server with a window
# manager, as a user meets them. D-Bus tests get a session bus of their own.
export QT_QPA_PLATFORM=offscreen
tests/support/with-xserver.sh dbus-run-session -- ctest --test-dir build --output-on-failure -j "$(nproc)"
