#!/usr/bin/python3
"""A FUSE file system for the tests: the files of a backing folder, at a mount point. While the
stall file exists, every call on a file of it waits (as a network mount that stopped answering
does), and ignores the kernel's requests to give up: only the end of the stall lets it answer.
A stall file that says "writes" holds only the calls that change something.

    stall_fs.py BACKING MOUNTPOINT STALLFILE
"""
import errno
import os
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class StallFs(Operations):
    def __init__(self, backing, stall):
        self.backing = backing
        self.stall = stall

    def _path(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def _stalled(self, changes):
        try:
            with open(self.stall) as f:
                what = f.read().strip()
        except FileNotFoundError:
            return False
        return changes or what != "writes"

    def _wait(self, changes=False):
        while self._stalled(changes):
            time.sleep(0.01)

    def _call(self, function, *args):
        self._wait(True)
        try:
            return function(*args)
        except OSError as error:
            raise FuseOSError(error.errno or errno.EIO)

    def getattr(self, path, fh=None):
        if path != "/":
            self._wait()
        try:
            st = os.lstat(self._path(path))
        except OSError as error:
            raise FuseOSError(error.errno)
        return {key: getattr(st, key) for key in ("st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime",
                                                  "st_nlink", "st_size", "st_uid")}

    def readdir(self, path, fh):
        self._wait()
        return [".", ".."] + os.listdir(self._path(path))

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise FuseOSError(errno.EACCES)

    def mkdir(self, path, mode):
        return self._call(os.mkdir, self._path(path), mode)

    def rmdir(self, path):
        return self._call(os.rmdir, self._path(path))

    def chmod(self, path, mode):
        return self._call(os.chmod, self._path(path), mode)

    def chown(self, path, uid, gid):
        return self._call(os.chown, self._path(path), uid, gid)

    def unlink(self, path):
        return self._call(os.unlink, self._path(path))

    def rename(self, old, new):
        return self._call(os.rename, self._path(old), self._path(new))

    def utimens(self, path, times=None):
        return self._call(os.utime, self._path(path), times)

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        return {key: getattr(st, key) for key in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                                  "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}

    def open(self, path, flags):
        self._wait(flags & (os.O_WRONLY | os.O_RDWR) != 0)
        return os.open(self._path(path), flags)

    def create(self, path, mode, fi=None):
        return self._call(os.open, self._path(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, length, offset, fh):
        self._wait(False)
        os.lseek(fh, offset, os.SEEK_SET)
        return os.read(fh, length)

    def write(self, path, data, offset, fh):
        self._wait(True)
        os.lseek(fh, offset, os.SEEK_SET)
        return os.write(fh, data)

    def truncate(self, path, length, fh=None):
        self._wait(True)
        with open(self._path(path), "r+") as f:
            f.truncate(length)

    def flush(self, path, fh):
        self._wait()
        return 0

    def fsync(self, path, datasync, fh):
        return self._call(os.fsync, fh)

    def release(self, path, fh):
        return os.close(fh)


if __name__ == "__main__":
    backing, mountpoint, stall = sys.argv[1:4]
    FUSE(StallFs(backing, stall), mountpoint, foreground=True, nothreads=False, allow_other=True,
         default_permissions=True)
