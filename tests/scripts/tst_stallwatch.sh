#!/usr/bin/env bash
# tst_stallwatch.sh WATCHER: the test command's watcher (scripts/watch-stalls.sh) writes every thread's stack of a
# test process about to reach its limit, named by the test (of two that run one program, the one whose environment
# it has), leaves a test within its limit alone, kills nothing, and ends with the process it watches or at once when
# stopped, leaving no process of its own behind.
set -uo pipefail
watcher_script=$1
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# Two "tests": a program that stands still past its short limit, under one of its two rows, and one well within its;
# and a test run by bash, the watcher's own program.
cp "$(command -v sleep)" "$work/tst_sleeper"
cp "$(command -v sleep)" "$work/tst_steady"
printf '%s\t%s\t%s\t%s\n' \
    "tst_script" 3 "$(command -v bash)" "" \
    "tst_sleeper@two" 300 "$work/tst_sleeper" "ROW=two" \
    "tst_sleeper@one" 4 "$work/tst_sleeper" "ROW=one" \
    "tst_steady" 300 "$work/tst_steady" "" >"$work/limits.tsv"

# As the test command runs them: children of a process (ctest) whose parent, the run's shell, also runs the watcher.
bash -c 'ROW=one "$1" 120 & "$2" 120 & "$3" $$ "$4" "$5" 2 & wait' _ "$work/tst_sleeper" "$work/tst_steady" \
    "$watcher_script" "$work/limits.tsv" "$work/stalled" &
runner=$!
pids+=("$runner")
watcher=
for _ in $(seq 50); do
    watcher=$(ps -o pid=,args= --ppid "$runner" | awk -v script="$watcher_script" 'index($0, script) { print $1 }')
    [ -n "$watcher" ] && break
    sleep 0.1
done
pids+=("$watcher")

# Due 2 s after the start; gdb takes some seconds more on a busy machine.
stacks=
for _ in $(seq 100); do
    stacks=$(ls "$work"/stalled/tst_sleeper@one-*.txt 2>/dev/null | head -1)
    if [ -n "$stacks" ] && grep -q 'nanosleep' "$stacks"; then
        break
    fi
    sleep 0.5
done
if [ -z "$stacks" ]; then
    fail "no stacks of the test past its limit in $work/stalled: $(ls "$work/stalled" 2>&1)"
else
    echo "== $stacks"
    cat "$stacks"
    grep -q 'nanosleep' "$stacks" || fail "the stacks do not show where the test stands"
    grep -q '^tst_sleeper@one (process [0-9]*) has run [0-9]* s of its 4 s' "$stacks" || fail "the header names no test"
    # Before the limit, when ctest kills.
    grep -q '^tst_sleeper@one (process [0-9]*) has run [0-3] s' "$stacks" || fail "the stacks came at the limit"
    # The process goes on: only ctest ends it.
    sleeper=${stacks##*-}
    sleeper=${sleeper%.txt}
    kill -0 "$sleeper" 2>/dev/null || fail "the watcher ended the test"
fi
ls "$work"/stalled/tst_steady-* >/dev/null 2>&1 && fail "a test within its limit had its stacks taken"
ls "$work"/stalled/tst_script-* >/dev/null 2>&1 && fail "the watcher took itself for a test"
[ "$(ls "$work/stalled" | wc -l)" -eq 1 ] || fail "one stalled test, not: $(ls "$work/stalled")"

# The run ends: the watcher follows within its poll.
children=$(ps -o pid= --ppid "$runner" | awk -v watcher="$watcher" '$1 != watcher')
kill $children "$runner" 2>/dev/null
for _ in $(seq 20); do
    kill -0 "$watcher" 2>/dev/null || break
    sleep 0.5
done
kill -0 "$watcher" 2>/dev/null && fail "the watcher outlived the run it watched"

# Stopped (Ctrl-C, or the run script's end), it ends at once and its pause with it.
sleep 120 &
runner=$!
pids+=("$runner")
"$watcher_script" "$runner" "$work/limits.tsv" "$work/stalled" 2 &
watcher=$!
pids+=("$watcher")
sleep 1
own=$(ps -o pid= --ppid "$watcher" | tr -d ' ')
kill -TERM "$watcher"
for _ in $(seq 10); do
    kill -0 "$watcher" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$watcher" 2>/dev/null && fail "the watcher did not end when stopped"
for pid in $own; do
    # Given the moment a signalled process takes to go.
    for _ in $(seq 10); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$pid" 2>/dev/null && fail "the watcher left its process $pid behind: $(ps -o pid,args -p "$pid")"
done

[ "$failed" -eq 0 ] && echo "PASS"
exit "$failed"
