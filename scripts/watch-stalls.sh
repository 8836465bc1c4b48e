#!/usr/bin/env bash
# watch-stalls.sh UNDER TABLE OUT [MARGIN]: while process UNDER lives, writes every thread's stack of a test process
# that is about to reach its time limit into OUT/<test>-<pid>.txt, once per process, and never stops or kills one.
# A test is a child or grandchild of UNDER (ctest's child, when UNDER is the shell that runs ctest) whose program is
# in TABLE, a line per test: name, time limit in seconds, program and the test's own environment, separated by tabs.
# Several tests run one program (one per desktop or font): the environment tells them apart. The stacks are taken
# MARGIN seconds (default 20) before the limit, so that they are written before ctest kills the process.
set -uo pipefail
under=$1 table=$2 out=$3 margin=${4:-20}
poll=2

declare -A names=() limits=() envs=()
while IFS=$'\t' read -r name limit program env; do
    [ -n "$name" ] || continue
    # As /proc names it: the program's own path, links resolved.
    program=$(readlink -f "$program" 2>/dev/null || echo "$program")
    names[$program]+="$name"$'\n'
    limits[$name]=$limit
    envs[$name]=$env
done <"$table"

# The child this script waits on (gdb or a pause), stopped with it: nothing of the watcher outlives it.
child=
stop() {
    [ -n "$child" ] && kill "$child" 2>/dev/null
    exit 0
}
trap stop TERM INT HUP

# test_of PID PROGRAM: the test that PID runs, by its environment where several tests run the program: of those whose
# whole environment it has, the one that sets the most (tst_x@noto sets all that tst_x sets, and its font).
test_of() {
    local pid=$1 program=$2 name environ entry found best= most=-1
    local -a candidates=() entries=()
    mapfile -t candidates < <(printf '%s' "${names[$program]}")
    if [ ${#candidates[@]} -eq 1 ]; then
        echo "${candidates[0]}"
        return
    fi
    environ=$'\n'$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null)$'\n'
    for name in "${candidates[@]}"; do
        found=1
        IFS=$'\t' read -ra entries <<<"${envs[$name]}"
        for entry in "${entries[@]}"; do
            [[ $environ == *$'\n'"$entry"$'\n'* ]] || { found=; break; }
        done
        if [ -n "$found" ] && [ ${#entries[@]} -gt "$most" ]; then
            best=$name most=${#entries[@]}
        fi
    done
    if [ -n "$best" ]; then
        echo "$best"
        return
    fi
    # An environment that matches none: the earliest limit, so that no stall goes unseen.
    for name in "${candidates[@]}"; do echo "${limits[$name]} $name"; done | sort -n | head -1 | cut -d' ' -f2-
}

# dump PID NAME AGE LIMIT
dump() {
    local pid=$1 name=$2 age=$3 limit=$4 file
    mkdir -p "$out"
    file=$out/${name//\//_}-$pid.txt
    {
        echo "$name (process $pid) has run ${age} s of its ${limit} s; $(date -u '+%F %T') UTC, load $(cut -d' ' -f1-3 /proc/loadavg)"
        # No symbol server is asked: the dump must come before the limit, whatever the network.
        DEBUGINFOD_URLS= timeout 90 gdb -nx -batch -p "$pid" -iex 'set debuginfod enabled off' \
            -ex 'set pagination off' -ex 'info threads' -ex 'thread apply all bt' 2>&1 &
        child=$!
        wait "$child"
        child=
    } >"$file"
}

declare -A dumped=() testof=() ages=()
while kill -0 "$under" 2>/dev/null; do
    # The children of UNDER and theirs, with their age in seconds; not this watcher nor its own (a test run by
    # bash would take them for itself).
    parents=$(ps -o pid= --ppid "$under" | awk -v self=$$ '$1 != self' | tr -s ' \n' ',,' | sed 's/^,//; s/,$//')
    while read -r pid parent age; do
        [ -n "$pid" ] && [ "$pid" != $$ ] && [ "$parent" != $$ ] || continue
        # Younger than before: another process has the number now.
        if [ "$age" -lt "${ages[$pid]:-0}" ]; then
            unset "testof[$pid]" "dumped[$pid]"
        fi
        ages[$pid]=$age
        [ -z "${dumped[$pid]:-}" ] || continue
        # Found once per test process: a poll asks /proc for little more than the ages. A process not yet a test's
        # program may be ctest's child before its exec: asked again.
        if [ -z "${testof[$pid]+set}" ]; then
            program=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
            [ -n "${names[$program]:-}" ] || continue
            testof[$pid]=$(test_of "$pid" "$program")
        fi
        name=${testof[$pid]}
        [ -n "$name" ] || continue
        limit=${limits[$name]}
        due=$((limit - margin))
        [ "$due" -ge 1 ] || due=1
        if [ "$age" -ge "$due" ]; then
            dumped[$pid]=1
            dump "$pid" "$name" "$age" "$limit"
        fi
    done < <(ps -o pid=,ppid=,etimes= --ppid "$under${parents:+,$parents}" 2>/dev/null)
    sleep "$poll" &
    child=$!
    wait "$child"
    child=
done
