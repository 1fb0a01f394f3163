#!/usr/bin/env bash
# Takes docs/desktop_lyrics.png: the window with a song playing, the desktop
# lyrics over its lower edge and the tray's menu beside it, on a virtual X
# server with a compositing manager (xcompmgr), so that the lyrics' window is
# see-through as on a desktop. Uses the test build (build/asan unless
# LIROVA_BUILD_DIR names another) and the sample aggregator the test starts.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${LIROVA_BUILD_DIR:-build/asan}
cmake --build "$build" --target desktop_lyrics_test -j"$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

QT_QPA_PLATFORM=xcb LIROVA_README_PICTURES_DIR="$work" ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
  DBUS_SESSION_BUS_ADDRESS= xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    xcompmgr & compositor=$!
    sleep 0.5
    status=0
    "$0" --gtest_filter="*PictureWithTheTrayMenu" || status=$?
    kill "$compositor"
    exit "$status"' "$build/tests/ui/qt/desktop_lyrics_test"
cp "$work/desktop_lyrics_and_tray.png" docs/desktop_lyrics.png
echo "wrote docs/desktop_lyrics.png"
