#!/usr/bin/python3
"""A failing medium for the tests: a FUSE file system that serves the files of a backing folder
and answers EIO to every read that touches a bad byte range of a file, for good or only for the
first few reads, as a failing card does. The files that have bad ranges are read-only; anything
else (the movie the tool writes beside its source) passes through to the backing folder.

    failing_media.py BACKING MOUNTPOINT [--bad NAME:BEGIN-END[:FAILURES]]... [--log FILE]
                     [--delay SECONDS] [--block-size BYTES] [--ends NAME:OFFSET]...
                     [--time-step NANOSECONDS]

BEGIN and END are byte offsets (END excluded); FAILURES, when given, is how many reads of the
range fail before it reads well. --log appends one line per read of a file with bad ranges:
"ok" or "EIO", the offset and the length. --delay makes each failed read take that long, as a
card's retries do. --block-size is the block size that stat and statfs report. --ends makes reads
of NAME give the end of the file from OFFSET on, though its size stays (a card that drops out, a
file cut while it is read). --time-step rounds the times that stat reports down to a multiple of
that many nanoseconds (100 as SMB does, 10**9 as sshfs does, 2 * 10**9 as FAT does); they go to
the kernel as floating point seconds, as a FUSE pass-through's do, so even a step of 1 comes back
a few tens of nanoseconds off. Runs in the foreground until unmounted."""

import argparse
import errno
import os
import threading
import time

import fusepy


class BadRange:
    def __init__(self, text):
        span, _, failures = text.partition(":")
        begin, end = span.split("-")
        self.begin, self.end = int(begin), int(end)
        self.failures = int(failures) if failures else -1  # -1: for good

    def fails(self, offset, size):
        if self.failures == 0 or not (self.begin < offset + size and offset < self.end):
            return False
        if self.failures > 0:
            self.failures -= 1
        return True


class FailingMedia(fusepy.Operations):
    def __init__(self, backing, bad, log, delay=0.0, block_size=None, ends=None, time_step=1):
        self.backing = os.path.realpath(backing)
        self.bad = bad  # "/name" -> [BadRange]
        self.log = open(log, "a", buffering=1) if log else None
        self.guard = threading.Lock()
        self.delay = delay
        self.block_size = block_size
        self.ends = ends or {}  # "/name" -> offset where its reads end
        self.time_step = time_step

    def _path(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def _refuse_change(self, path):
        if path in self.bad:
            raise fusepy.FuseOSError(errno.EROFS)

    def getattr(self, path, fh=None):
        st = os.lstat(self._path(path))
        attributes = {key: getattr(st, key) for key in (
            "st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime",
            "st_ctime")}
        for key in ("st_atime", "st_mtime", "st_ctime"):
            nanoseconds = getattr(st, key + "_ns")
            attributes[key] = nanoseconds // self.time_step * self.time_step / 1e9
        if self.block_size:
            attributes["st_blksize"] = self.block_size
        return attributes

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def readlink(self, path):
        return os.readlink(self._path(path))

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        attributes = {key: getattr(st, key) for key in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files",
            "f_flag", "f_frsize", "f_namemax")}
        if self.block_size:
            attributes["f_bsize"] = self.block_size
        return attributes

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise fusepy.FuseOSError(errno.EACCES)

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR | os.O_TRUNC):
            self._refuse_change(path)
        return os.open(self._path(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self._path(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        ranges = self.bad.get(path)
        if ranges:
            with self.guard:
                failed = [r.fails(offset, size) for r in ranges]
                if self.log:
                    self.log.write("%s %d %d\n" % ("EIO" if any(failed) else "ok", offset, size))
            if any(failed):
                time.sleep(self.delay)
                raise fusepy.FuseOSError(errno.EIO)
        if path in self.ends:
            size = max(0, min(size, self.ends[path] - offset))
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        self._refuse_change(path)
        os.truncate(self._path(path), length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0

    def unlink(self, path):
        self._refuse_change(path)
        os.unlink(self._path(path))

    def rename(self, old, new):
        self._refuse_change(old)
        self._refuse_change(new)
        os.rename(self._path(old), self._path(new))

    def chmod(self, path, mode):
        self._refuse_change(path)
        os.chmod(self._path(path), mode)

    def utimens(self, path, times=None):
        self._refuse_change(path)
        os.utime(self._path(path), times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("backing")
    parser.add_argument("mountpoint")
    parser.add_argument("--bad", action="append", default=[])
    parser.add_argument("--log")
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--block-size", type=int)
    parser.add_argument("--ends", action="append", default=[])
    parser.add_argument("--time-step", type=int, default=1)
    args = parser.parse_args()
    bad = {}
    for text in args.bad:
        name, _, span = text.partition(":")
        bad.setdefault("/" + name, []).append(BadRange(span))
    ends = {}
    for text in args.ends:
        name, _, offset = text.rpartition(":")
        ends["/" + name] = int(offset)
    media = FailingMedia(args.backing, bad, args.log, args.delay, args.block_size, ends,
                         args.time_step)
    # direct_io: every read reaches this file system, none is answered from the page cache.
    fusepy.FUSE(media, args.mountpoint, foreground=True, nothreads=True, direct_io=True,
                fsname="failing_media")


if __name__ == "__main__":
    main()
