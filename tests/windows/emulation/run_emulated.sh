#!/bin/sh
# Runs a command where every 32-bit x86 program is run by user-mode emulation (qemu-i386), for a
# machine whose kernel refuses them:
#   run_emulated.sh PRELOAD_DIR COMMAND [ARGUMENT...]
# The command runs in user and mount namespaces of its own, with a binfmt_misc instance of its
# own (Linux 6.7 and later) that hands 32-bit x86 programs to qemu-i386: the machine's own
# binfmt_misc entries are not touched, and the entry lasts only as long as the programs started
# here (the wine server and its services among them, which end half a minute after the last test).
# PRELOAD_DIR holds fixed_noreplace_preload.c built for each architecture as
# lib/<architecture>-linux-gnu/tarnwick_fixed_noreplace.so ("-" for none); the 32-bit programs
# started here preload it.
preload_dir=$1
shift
exec unshare --user --map-root-user --mount sh -c '
  set -e
  qemu=$(command -v qemu-i386)
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  # An ELF file for 32-bit x86 (class 1, little-endian, machine 3), executable or shared, as
  # Debian registers qemu-i386 for it; binfmt_misc reads the \x escapes itself.
  magic="\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00"
  mask="\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff"
  printf "%s" ":i386:M::$magic:$mask:$qemu:F" >/proc/sys/fs/binfmt_misc/register
  if [ "$0" != - ]; then
    export QEMU_SET_ENV="LD_PRELOAD=$0/\$LIB/tarnwick_fixed_noreplace.so"
  fi
  exec "$@"' "$preload_dir" "$@"
