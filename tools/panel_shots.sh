#!/bin/sh
# Writes a screenshot of every panel and dialog of the main scene to a folder, by running the
# window test of the panels under Xvfb with its shots kept.
#   tools/panel_shots.sh [OUT_DIR] [BUILD_DIR]     (defaults: panel-shots, build)
set -eu
out=${1:-panel-shots}
build=${2:-build}
test_bin="$build/tests/window/test_window_panels"
if [ ! -x "$test_bin" ]; then
    echo "panel_shots: $test_bin not found; build the project first" >&2
    exit 2
fi
mkdir -p "$out"
# The test runs in a temporary folder of its own, so it gets the folder by its full path.
out=$(cd "$out" && pwd)
# The test's verdict is printed but does not stop the shots from being kept.
SDL_AUDIODRIVER=dummy GH_PANEL_SHOTS="$out" \
    xvfb-run -a -s "-screen 0 1280x720x24" "$test_bin" || status=$?
echo "panel_shots: screenshots in $out"
ls "$out"/*.png
exit ${status:-0}
