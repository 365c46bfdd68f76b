#!/bin/sh
# Runs a command as a user who presses Ctrl+C in its terminal once it has read past a number of
# bytes, and passes on what it printed and its exit status:
#   press_ctrl_c.sh BYTES COMMAND [ARGUMENT...]
# SIGINT goes to the command's own process, as a terminal sends it. For wine (wine execs the
# loader, and the loader runs the Windows program in the same process) that is the process of
# the Windows program, where wine's handler of SIGINT calls the program's console control
# handlers with CTRL_C_EVENT: what Windows does when Ctrl+C is pressed in its console. The
# program's reads are counted by the kernel (/proc/PID/io, rchar), so the signal comes once it
# has read BYTES, whatever the speed of the machine or of the emulator; its output is not seen
# before it ends, since a program writing into a file keeps its lines in a buffer.
bytes=$1
shift
output=$(mktemp)
trap 'rm -f "$output"' EXIT
# A command started in the background by a shell without job control ignores SIGINT: the
# terminal's Ctrl+C reaches a command that does not.
env --default-signal=INT "$@" >"$output" &
program=$!
while kill -0 "$program" 2>/dev/null; do
    read_so_far=$(sed -n 's/^rchar: //p' "/proc/$program/io" 2>/dev/null)
    if [ "${read_so_far:-0}" -ge "$bytes" ]; then
        kill -INT "$program"
        break
    fi
    sleep 0.1
done
wait "$program"
status=$?
cat "$output"
exit "$status"
