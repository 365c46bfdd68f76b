#!/bin/sh
# Runs one Windows test's command (wine, or a script that runs it) under the watchdog
# (wine_watchdog.sh):
#   run_wine_test.sh PREFIX BOUND NAME COMMAND [ARGUMENT...]
# A run that has not ended within BOUND seconds hung: it is ended, and so are the prefix's wine
# processes, the server first, which are started again as make_wineprefix.sh starts them, and
# the test runs once more; so does a run that failed while another test's watchdog ended wine
# under it, and one that qemu-i386 ended with its own report of a signal that wine did not catch
# (seen, rarely, as a program exits after its tests have passed, and in the run after a hang).
# A test runs at most three times, and hangs at most once. Any other run counts as it ended: a
# test that failed fails. NAME names the test in what the watchdog says, with the GoogleTest
# case the command runs, if any. Where make_wineprefix.sh could not make the prefix, the test is
# skipped, saying why.
prefix=$1
bound=$2
name=$3
shift 3
. "$(dirname "$0")/wine_watchdog.sh"
if [ -f "$prefix.unavailable" ]; then
    echo "Skipped: $(cat "$prefix.unavailable")"
    exit 77
fi
for argument; do
    case $argument in
    --gtest_filter=*) name="$name ${argument#--gtest_filter=}" ;;
    esac
done

output=$(mktemp)
trap 'rm -f "$output"' EXIT
hangs=0
for run in 1 2 3; do
    endings_before=$(endings "$prefix")
    began=$(date +%s)
    timeout -k 5 "$bound" "$@" >"$output" 2>&1
    status=$?
    cat "$output"
    if [ "$status" -eq 124 ] || { [ "$status" -eq 137 ] &&
        [ $(($(date +%s) - began)) -ge "$bound" ]; }; then
        hangs=$((hangs + 1))
        if [ "$hangs" -eq 1 ] && [ "$run" -lt 3 ]; then
            end_wine "$prefix" "$name hung: not ended within $bound s; it runs once more"
            WINEARCH=win32 WINEDEBUG=-all start_server "$prefix" /dev/null 150
        else
            end_wine "$prefix" "$name hung in run $run: not ended within $bound s; it fails"
            exit 1
        fi
    elif [ "$run" -lt 3 ] && [ "$status" -ne 0 ] && [ "$status" -ne 77 ] &&
        [ "$(endings "$prefix")" != "$endings_before" ]; then
        echo "Watchdog: $name failed (status $status) while wine was ended under it; it runs once more" >&2
    elif [ "$run" -lt 3 ] && [ "$status" -ne 0 ] && [ "$status" -ne 77 ] &&
        grep -q '^qemu: uncaught target signal' "$output"; then
        echo "Watchdog: $name crashed in the emulator ($(grep -m 1 '^qemu: uncaught target signal' "$output")); it runs once more" >&2
    else
        exit "$status"
    fi
done
