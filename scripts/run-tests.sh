#!/usr/bin/env bash
# Installs what is missing, builds everything, runs every test and then the fuzz targets, telling how long each
# step took.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
start=$SECONDS
step "package check and installation" ./scripts/install-deps.sh
./scripts/build.sh
cd "${BUILD_DIR:-build}"
# The machine's load beside the time: a log read later tells a busy machine's run from an idle one's.
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "== tests ... ($(nproc) at a time, load $(load))"
tests_start=$SECONDS status=0
ctest --output-on-failure -j"$(nproc)" --timeout 600 || status=$?
echo "== tests: $((SECONDS - tests_start)) s (load $(load))"
if [ "$status" -ne 0 ]; then
    # A failed test's own output is long; its failed checks come again here, at the end, where a shortened log
    # still shows them.
    echo "== failed checks"
    grep -a -A1 -E '^(FAIL!|XPASS) ' Testing/Temporary/LastTest.log | grep -a -v '^--$' || true
    grep -a -E '^QFATAL|Received a fatal error|Received signal' Testing/Temporary/LastTest.log || true
    exit "$status"
fi
cd - >/dev/null
step fuzz ./scripts/run-fuzz.sh
echo "== all: $((SECONDS - start)) s"
