#!/bin/sh
# Stands in for wine where this machine cannot run 32-bit x86 programs: says why the test did not
# run and ends with the code that ctest counts as skipped (SKIP_RETURN_CODE 77).
echo "Skipped: $1"
exit 77
