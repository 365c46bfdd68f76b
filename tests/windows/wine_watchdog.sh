# The watchdog over the wine processes of one prefix, sourced by make_wineprefix.sh and
# run_wine_test.sh. Wine's start-up can crash, deadlock or spin, above all under user-mode
# emulation: its programs then sit blocked reading a pipe at 0 % CPU, each waiting for another,
# or one of them spins at full CPU and the others wait for it, until something ends them. These
# functions tell which processes work in a prefix and whether they still do anything, and end
# them, the server first; every ending is a line of the prefix's watchdog log (PREFIX.watchdog),
# which also tells a test that wine was ended under it.

# Only the parts of wine the tests need: no desktop menu builder, no installers of the .NET and
# HTML engines, no USB and HID drivers, and no debugger, which would wait on a crashed process
# (a crash ends it instead).
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d;winedbg.exe=d;winebus.sys=d;wineusb.sys=d;winehid.sys=d"

# The wine processes working in prefix $1, one process id a line: its server and its programs
# (under emulation, each run by qemu-i386), told by WINEPREFIX in their environment.
wine_pids() {
    grep -lsxzF "WINEPREFIX=$1" /proc/[0-9]*/environ | while read -r file; do
        pid=${file#/proc/}
        pid=${pid%/environ}
        exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
        case ${exe##*/} in
        qemu-i386 | wine*) echo "$pid" ;;
        esac
    done
}

# The programs with process ids $@, by name and arguments, separated by " | ": the qemu-i386
# and wine loader words before a program are left out.
wine_programs() {
    for pid; do
        tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null |
            sed -e '1{/qemu-i386$/d}' -e '1,2{/\/wine$/d;/\/wine-preloader$/d}' |
            sed -e '1s|.*[/\\]||' | tr '\n' ' ' | sed 's/ *$//'
        echo
    done | sed '/^$/d' | paste -sd '|' - | sed 's/|/ | /g'
}

# One line for each of the processes $@ with the reads and writes it has asked of the system so
# far. A wine program at work asks its server all the time, through pipes, and the server
# answers: the same lines a while later mean that none of them did anything, whether blocked
# (a deadlock) or spinning without a system call (as qemu-i386 can, at full CPU, in a signal
# it cannot deliver).
io_counts() {
    for pid; do
        awk -v pid="$pid" '/^sysc[rw]:/ { calls += $2 } END { if (NR) print pid, calls }' \
            "/proc/$pid/io" 2>/dev/null
    done
}

# Ends the wine processes of prefix $1, its server first (which ends the programs it serves),
# then whatever is left, and writes $2, with the programs that were still running, to the log
# and standard error.
end_wine() {
    pids=$(wine_pids "$1")
    line="$2; still running: $(wine_programs $pids)"
    [ -n "$pids" ] || line="$2; no wine process was running"
    echo "$line" >>"$1.watchdog"
    echo "Watchdog: $line" >&2
    WINEPREFIX=$1 timeout -k 2 10 wineserver -k >/dev/null 2>&1
    waited=0
    pids=$(wine_pids "$1")
    while [ -n "$pids" ] && [ "$waited" -lt 5 ]; do
        sleep 1
        waited=$((waited + 1))
        pids=$(wine_pids "$1")
    done
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
    return 0
}

# Starts the server of prefix $1, to stay up five minutes after its last program, and wine's
# services in it, all detached from the caller's output; what wineboot says goes to $2. Started
# by a test's wine program instead, they would hold the test's output open for as long as they
# lasted, and ctest would wait for them. Answers wineboot's status; it is ended after $3 s.
start_server() {
    WINEPREFIX=$1 setsid wineserver -p300 </dev/null >/dev/null 2>&1
    WINEPREFIX=$1 timeout -k 5 "$3" wineboot </dev/null >>"$2" 2>&1
}

# How many times wine was ended in prefix $1 so far.
endings() {
    if [ -f "$1.watchdog" ]; then
        wc -l <"$1.watchdog"
    else
        echo 0
    fi
}
