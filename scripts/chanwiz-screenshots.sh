#!/usr/bin/env bash
# Saves pictures of every panel of the channel wizard window into docs/screenshots, as a real X server with a
# window manager shows them (tests/support/with-xserver.sh: Xvfb and openbox). Needs a build in build/
# (cmake -S . -B build -G Ninja && cmake --build build).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/tests/brv_chanwiz_screenshots ] || cmake --build build --target brv_chanwiz_screenshots
QT_QPA_PLATFORM=xcb tests/support/with-xserver.sh build/tests/brv_chanwiz_screenshots docs/screenshots
ls -l docs/screenshots/chanwiz-*
