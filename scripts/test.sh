#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (unit tests and peer comparisons).
# Usage: scripts/test.sh [PRESET]   (default: ci)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-ci}"
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
# On a small machine twice as many tests as cores: some tests spend much of their time waiting
# rather than computing (the tree box pauses after each redraw: its peer computes for a sixth of
# its time), and a core left idle meanwhile is lost to the whole run. On a larger one the cores
# are rarely idle, and sixteen tests at once starve the browser tests' renderer processes.
jobs="$(nproc)"
if [ "$jobs" -le 4 ]; then jobs=$(( 2 * jobs )); fi
# A test that fails is run once more before the run counts it: the browser tests wait on the
# web engine's renderer processes, and on a machine loaded by the other tests a wait can run out
# (the GenBank name-page case of test_ui_results has done so now and then). A test that fails
# twice fails the run.
ctest --preset "$preset" -j "$jobs" --repeat until-pass:2
