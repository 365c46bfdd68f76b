#!/bin/sh
# Makes the wine prefix the Windows tests run in, once, and starts wine there: a server that
# stays up between the tests (each test is a wine process of its own), with wine's services,
# until the fixture's cleanup ends it, or five minutes after the last, instead of starting them
# again for every test (start_server in wine_watchdog.sh).
#
# Each try runs under the watchdog (wine_watchdog.sh). A try hangs when wine's processes have
# read or written nothing for $stall seconds (longer than wine's own waits for its services), or
# have not finished within $bound; it fails when a program of wine's crashes. Then the prefix's
# wine processes are ended, the server first, the programs still running are said, and the
# prefix is made afresh: up to $tries tries, none begun after $budget seconds. Where no try
# succeeds, wine does not start on this machine: the tests that need it are skipped, saying
# why (PREFIX.unavailable holds the reason for run_wine_test.sh).
prefix=$1
. "$(dirname "$0")/wine_watchdog.sh"
tries=5
bound=300
stall=45
budget=900
# A 32-bit prefix, the one wine32 alone makes: where wine64 is installed too, as emulated runs need
# it, wine would make a 64-bit one, whose system folder for 32-bit programs is syswow64.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win32
rm -f "$prefix.unavailable" "$prefix.watchdog" "$prefix".try*.log

# One try: the prefix, unless an earlier run made it, then the server and the services. What
# wine says goes to PREFIX.try<N>.log.
start_wine() {
    if [ ! -f "$prefix/tarnwick-made" ]; then
        rm -rf "$prefix"
        wineboot -i </dev/null >>"$prefix.try$try.log" 2>&1
        status=$?
        # Under emulation a wine program can still be ending when its server kills it at its
        # end (SIGKILL, "Killed"): after wine said the prefix is made, that is no failure.
        if [ "$status" -ne 0 ] && { [ "$status" -ne 137 ] ||
            ! grep -q '^wine: configuration in .* has been updated' "$prefix.try$try.log"; }; then
            return "$status"
        fi
        wineserver -w || return
        touch "$prefix/tarnwick-made"
    fi
    start_server "$prefix" "$prefix.try$try.log" "$bound"
}

# Runs one try in the background and waits for it while wine's processes run. Answers its
# status or, once it hung, 124; says what became of it in $outcome.
watch_try() {
    status_file=$prefix.status
    rm -f "$status_file"
    (
        start_wine
        echo $? >"$status_file"
    ) &
    try_pid=$!
    began=$(date +%s)
    ran_at=$began
    times=
    while [ ! -s "$status_file" ]; do
        sleep 1
        now=$(date +%s)
        latest=$(io_counts $(wine_pids "$prefix"))
        if [ "$latest" != "$times" ]; then
            times=$latest
            ran_at=$now
        fi
        if [ $((now - ran_at)) -ge "$stall" ]; then
            outcome="hung: no read or write by wine for $stall s, after $((now - began)) s"
        elif [ $((now - began)) -ge "$bound" ]; then
            outcome="hung: not finished within $bound s"
        else
            continue
        fi
        end_wine "$prefix" "wine prefix, try $try of $tries $outcome"
        kill "$try_pid" 2>/dev/null
        wait "$try_pid"
        rm -f "$status_file"
        return 124
    done
    wait "$try_pid"
    status=$(cat "$status_file")
    rm -f "$status_file"
    outcome="in $(($(date +%s) - began)) s"
    return "$status"
}

try=1
first_began=$(date +%s)
while :; do
    watch_try
    status=$?
    if [ "$status" -eq 0 ]; then
        echo "wine prefix ready: try $try of $tries, $outcome"
        exit 0
    elif [ "$status" -ne 124 ]; then
        end_wine "$prefix" "wine prefix, try $try of $tries failed (status $status) $outcome"
    fi
    rm -rf "$prefix"
    if [ "$try" -ge "$tries" ] || [ $(($(date +%s) - first_began)) -ge "$budget" ]; then
        break
    fi
    try=$((try + 1))
done
reason="wine does not start reliably on this machine: $try tries to make its prefix hung or failed (see $prefix.watchdog)"
echo "$reason" >"$prefix.unavailable"
echo "Skipped: $reason"
exit 77
