#!/usr/bin/env bash
# Saves pictures of every panel of the channel wizard window into docs/screenshots, drawn by a real X server
# (Xvfb, package xvfb). Needs a build in build/ (cmake -S . -B build -G Ninja && cmake --build build).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: apt-get install xvfb" >&2; exit 1; }
[ -x build/tests/brv_chanwiz_screenshots ] || cmake --build build --target brv_chanwiz_screenshots
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" build/tests/brv_chanwiz_screenshots docs/screenshots
ls -l docs/screenshots/chanwiz-*
