#!/usr/bin/env bash
# Installs what is missing, builds everything, runs every test and then the fuzz targets, telling how long each
# step took.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
start=$SECONDS
step "package check and installation" ./scripts/install-deps.sh
./scripts/build.sh
root=$PWD
cd "${BUILD_DIR:-build}"
# The machine's load beside the time: a log read later tells a busy machine's run from an idle one's.
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "== tests ... ($(nproc) at a time, load $(load))"
tests_start=$SECONDS status=0
default_limit=600
# A test that stands still until its limit is killed with nothing said of where: every thread's stack of a test about
# to reach its limit is written to stalled/ (by a watcher that only looks) and shown after the run.
rm -rf stalled
ctest --show-only=json-v1 | jq -r --argjson default "$default_limit" '.tests[] | select(.command)
    | (.properties // []) as $p
    | [.name, (($p | map(select(.name == "TIMEOUT"))[0].value) // $default), .command[0],
       (($p | map(select(.name == "ENVIRONMENT"))[0].value) // [] | .[])] | @tsv' >limits.tsv
"$root/scripts/watch-stalls.sh" $$ limits.tsv stalled &
watcher=$!
stop_watcher() {
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
}
trap stop_watcher EXIT
trap 'stop_watcher; exit 130' INT
trap 'stop_watcher; exit 143' TERM
# Its own log: a test that runs ctest in this tree (the cross build's listing does) writes LastTest.log over this run's.
run_log=Testing/Temporary/TestCommand.log
mkdir -p "$(dirname "$run_log")"
ctest --output-on-failure --output-log "$run_log" -j"$(nproc)" --timeout "$default_limit" || status=$?
stop_watcher
echo "== tests: $((SECONDS - tests_start)) s (load $(load))"
for stacks in stalled/*.txt; do
    [ -e "$stacks" ] || break
    echo "== stacks of a test that reached its limit: $stacks"
    cat "$stacks"
done
if [ "$status" -ne 0 ]; then
    # A failed test's own output is long; its failed checks come again here, at the end, where a shortened log
    # still shows them.
    echo "== failed checks"
    grep -a -A1 -E '^(FAIL!|XPASS) ' "$run_log" | grep -a -v '^--$' || true
    grep -a -E '^QFATAL|Received a fatal error|Received signal' "$run_log" || true
    exit "$status"
fi
cd - >/dev/null
step fuzz ./scripts/run-fuzz.sh
echo "== all: $((SECONDS - start)) s"
