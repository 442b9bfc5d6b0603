"""Models of the libSystem functions the plug-in imports, as the Mac's C
library behaves: its symbol names, its struct layouts, its errno values and
lock semantics, over this machine's real files.

Each model does what the plug-in may ask of it and refuses anything else,
so a call outside what is modelled fails the test instead of passing by
luck. The facts are written here from Apple's headers as the test's own
reading, not taken from the plug-in's DarwinAbi.h, so that the two can
disagree.
"""
import errno
import fcntl
import math
import os
import re
import struct

from dyld import Fault, LoadError

# Linux errno -> the Mac's (xnu bsd/sys/errno.h).
DARWIN_ERRNO = {errno.ENOENT: 2, errno.EINTR: 4, errno.EIO: 5, errno.EBADF: 9, errno.ENOMEM: 12,
                errno.EACCES: 13, errno.ENOTDIR: 20, errno.EISDIR: 21, errno.EINVAL: 22, errno.ENXIO: 6,
                errno.EAGAIN: 35, errno.ELOOP: 62, errno.ENAMETOOLONG: 63, errno.EPERM: 1}
EWOULDBLOCK = 35

O_NONBLOCK, O_NOCTTY, O_CLOEXEC = 0x0004, 0x20000, 0x1000000
F_SETFD, F_GETLK, FD_CLOEXEC = 2, 7, 1
F_RDLCK, F_UNLCK, F_WRLCK = 1, 2, 3
LOCK_SH, LOCK_NB = 1, 4
LC_NUMERIC_MASK, RADIXCHAR = 1 << 4, 50

# The locales the model knows, by the decimal separator each writes.
RADIX = {"C": ".", "POSIX": ".", "en_US.UTF-8": ".", "de_DE.UTF-8": ",", "fr_FR.UTF-8": ","}


class Layout:
    """Where struct stat and struct flock keep what the plug-in reads."""

    def __init__(self, stat_size, st_mode, st_size, flock_type, flock_whence):
        self.stat_size, self.st_mode, self.st_size = stat_size, st_mode, st_size
        self.flock_type, self.flock_whence = flock_type, flock_whence


# xnu bsd/sys/stat.h (__DARWIN_STRUCT_STAT64) and bsd/sys/fcntl.h, with
# int64 fields 4-byte aligned on i386.
I386_LAYOUT = Layout(stat_size=108, st_mode=4, st_size=60, flock_type=20, flock_whence=22)

# LP64: time_t 8 bytes and int64 fields 8-byte aligned, 4 bytes of padding
# after st_rdev.
LP64_LAYOUT = Layout(stat_size=144, st_mode=4, st_size=96, flock_type=20, flock_whence=22)

# The i386 names (sys/cdefs.h: UNIX2003 variants, 64-bit inode stat).
I386_NAMES = {
    "open": "_open$UNIX2003", "fcntl": "_fcntl$UNIX2003", "read": "_read$UNIX2003", "close": "_close$UNIX2003",
    "stat": "_stat$INODE64", "fstat": "_fstat$INODE64", "strtod": "_strtod$UNIX2003", "flock": "_flock",
    "error": "___error", "malloc": "_malloc", "free": "_free", "memcpy": "_memcpy", "strlen": "_strlen",
    "sin": "_sin", "cos": "_cos", "newlocale": "_newlocale", "freelocale": "_freelocale",
    "nl_langinfo_l": "_nl_langinfo_l",
}

# x86_64: only UNIX2003 behaviour, under the plain names; the 64-bit inode
# stat keeps its suffix.
X86_64_NAMES = dict(I386_NAMES, open="_open", fcntl="_fcntl", read="_read", close="_close", strtod="_strtod")

# arm64: 64-bit inodes only, so plain names throughout; a sin and a cos of
# one angle come as __sincos_stret.
ARM64_NAMES = dict(X86_64_NAMES, stat="_stat", fstat="_fstat", sincos_stret="___sincos_stret")
del ARM64_NAMES["sin"], ARM64_NAMES["cos"]


class LibSystem:
    """The models, bound to trap addresses of one emulated machine."""

    HEAP = 0x40000000
    HEAP_SIZE = 0x4000000
    DATA = 0x70300000

    def __init__(self, machine, names=I386_NAMES, layout=I386_LAYOUT, environment=None, cloexec_flag=False,
                 maths=None):
        self.m, self.layout, self.env = machine, layout, dict(environment or {})
        # sin and cos: a C library's own, so that results can be held
        # against a build that ran on it; Python's otherwise.
        self.maths = maths or {"sin": math.sin, "cos": math.cos}
        self.cloexec_flag = cloexec_flag  # O_CLOEXEC exists (10.7 and later)
        machine.uc.mem_map(self.HEAP, self.HEAP_SIZE)
        machine.uc.mem_map(self.DATA, 0x1000)
        self.errno_at = self.DATA
        self.radix_at = {".": self.DATA + 0x10, ",": self.DATA + 0x18}
        machine.uc.mem_write(self.radix_at["."], b".\0")
        machine.uc.mem_write(self.radix_at[","], b",\0")
        self.next_block, self.blocks, self.locales, self.fds = self.HEAP, {}, set(), set()
        self.calls = {}
        self.addresses = {"dyld_stub_binder": machine.stub_binder()}
        for function, symbol in names.items():
            self.addresses[symbol] = machine.trap(self._model(function))

    def address_of(self, symbol):
        if symbol not in self.addresses:
            raise LoadError(f"no model of {symbol}: refused")
        return self.addresses[symbol]

    def _model(self, function):
        body = getattr(self, "_" + function)

        def enter(machine):
            if not machine.call_site_aligned():
                raise Fault(f"{function} called with the stack not 16-byte aligned")
            self.calls[function] = self.calls.get(function, 0) + 1
            body()
        return enter

    # Helpers.
    def string(self, at):
        out = bytearray()
        while True:
            chunk = bytes(self.m.uc.mem_read(at + len(out), 64))
            end = chunk.find(b"\0")
            if end >= 0:
                return bytes(out + chunk[:end])
            out += chunk

    def fail(self, error):
        if error not in DARWIN_ERRNO:
            raise Fault(f"errno {errno.errorcode.get(error, error)} is not modelled")
        self.m.uc.mem_write(self.errno_at, struct.pack("<i", DARWIN_ERRNO[error]))
        self.m.return_int(-1)

    # Memory.
    def _malloc(self):
        size = self.m.arg(0)
        at = (self.next_block + 15) & ~15
        if at + size > self.HEAP + self.HEAP_SIZE:
            self.m.uc.mem_write(self.errno_at, struct.pack("<i", 12))
            return self.m.return_int(0)
        self.blocks[at] = size
        self.next_block = at + max(size, 1)
        self.m.return_int(at)

    def _free(self):
        block = self.m.arg(0)
        if block and self.blocks.pop(block, None) is None:
            raise Fault(f"free(0x{block:x}) of a block malloc did not hand out, or freed twice")
        self.m.return_int(0)

    def _memcpy(self):
        dst, src, n = self.m.arg(0), self.m.arg(1), self.m.arg(2)
        self.m.uc.mem_write(dst, bytes(self.m.uc.mem_read(src, n)))
        self.m.return_int(dst)

    def _strlen(self):
        self.m.return_int(len(self.string(self.m.arg(0))))

    def _error(self):
        self.m.return_int(self.errno_at)

    # Files.
    def _open(self):
        path, flags = self.string(self.m.arg(0)), self.m.arg_int(1)
        allowed = O_NONBLOCK | O_NOCTTY | (O_CLOEXEC if self.cloexec_flag else 0)
        if flags & ~allowed:
            raise Fault(f"open flags 0x{flags:x}: only read-only, O_NONBLOCK, O_NOCTTY"
                        + (", O_CLOEXEC" if self.cloexec_flag else " (no O_CLOEXEC before 10.7)") + " are modelled")
        linux = os.O_RDONLY | os.O_CLOEXEC
        linux |= os.O_NONBLOCK if flags & O_NONBLOCK else 0
        linux |= os.O_NOCTTY if flags & O_NOCTTY else 0
        try:
            fd = os.open(path, linux)
        except OSError as e:
            return self.fail(e.errno)
        self.fds.add(fd)
        self.m.return_int(fd)

    def _close(self):
        fd = self.m.arg_int(0)
        if fd not in self.fds:
            raise Fault(f"close({fd}) of a descriptor open did not hand out")
        self.fds.remove(fd)
        os.close(fd)
        self.m.return_int(0)

    def _read(self):
        fd, into, n = self.m.arg_int(0), self.m.arg(1), self.m.arg(2)
        if fd not in self.fds:
            raise Fault(f"read({fd}) of a descriptor open did not hand out")
        try:
            data = os.read(fd, n)
        except OSError as e:
            return self.fail(e.errno)
        self.m.uc.mem_write(into, data)
        self.m.return_int(len(data))

    def _write_stat(self, st, into):
        lay = self.layout
        buf = bytearray(lay.stat_size)
        # The file-type bits of st_mode are the same numbers on both systems.
        struct.pack_into("<H", buf, lay.st_mode, st.st_mode & 0xFFFF)
        struct.pack_into("<q", buf, lay.st_size, st.st_size)
        self.m.uc.mem_write(into, bytes(buf))

    def _stat(self):
        path, into = self.string(self.m.arg(0)), self.m.arg(1)
        try:
            st = os.stat(path)
        except OSError as e:
            return self.fail(e.errno)
        self._write_stat(st, into)
        self.m.return_int(0)

    def _fstat(self):
        fd, into = self.m.arg_int(0), self.m.arg(1)
        if fd not in self.fds:
            raise Fault(f"fstat({fd}) of a descriptor open did not hand out")
        self._write_stat(os.fstat(fd), into)
        self.m.return_int(0)

    def _other_holds(self, fd):
        """Whether another process's lock keeps a shared lock out: on the Mac,
        flock and fcntl locks meet in one table, so both families count."""
        probe = struct.pack("hhqqi4x", fcntl.F_RDLCK, os.SEEK_SET, 0, 0, 0)
        answer = fcntl.fcntl(fd, fcntl.F_GETLK, probe)
        if struct.unpack("hhqqi4x", answer)[0] != fcntl.F_UNLCK:
            return True
        other = os.open(f"/proc/self/fd/{fd}", os.O_RDONLY | os.O_CLOEXEC)
        try:
            fcntl.flock(other, fcntl.LOCK_SH | fcntl.LOCK_NB)
            return False
        except BlockingIOError:
            return True
        finally:
            os.close(other)

    def _flock(self):
        fd, operation = self.m.arg_int(0), self.m.arg_int(1)
        if operation != LOCK_SH | LOCK_NB or fd not in self.fds:
            raise Fault(f"flock({fd}, {operation}): only a shared, non-blocking lock on an open file is modelled")
        if self._other_holds(fd):
            self.m.uc.mem_write(self.errno_at, struct.pack("<i", EWOULDBLOCK))
            return self.m.return_int(-1)
        fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
        self.m.return_int(0)

    def _fcntl(self):
        fd, command = self.m.arg_int(0), self.m.arg_int(1)
        if fd not in self.fds:
            raise Fault(f"fcntl({fd}) of a descriptor open did not hand out")
        if command == F_SETFD:
            if self.m.variadic_arg(2, 0) & 0xFFFFFFFF != FD_CLOEXEC:
                raise Fault("F_SETFD other than FD_CLOEXEC")
            return self.m.return_int(0)
        if command != F_GETLK:
            raise Fault(f"fcntl command {command} is not modelled")
        at, lay = self.m.variadic_arg(2, 0), self.layout
        raw = bytes(self.m.uc.mem_read(at, 24))
        start, length = struct.unpack_from("<qq", raw, 0)
        kind, whence = struct.unpack_from("<hh", raw, lay.flock_type)[0], struct.unpack_from("<h", raw,
                                                                                            lay.flock_whence)[0]
        if (kind, whence, start, length) != (F_RDLCK, 0, 0, 0):
            raise Fault(f"F_GETLK for type {kind}, whence {whence}, {start}+{length}: only a read lock on the "
                        "whole file is modelled")
        held = self._other_holds(fd)
        out = bytearray(raw)
        struct.pack_into("<h", out, lay.flock_type, F_WRLCK if held else F_UNLCK)
        self.m.uc.mem_write(at, bytes(out))
        self.m.return_int(0)

    # Numbers.
    def _strtod(self):
        text, end = self.string(self.m.arg(0)), self.m.arg(1)
        if not re.fullmatch(rb"-?[0-9]+e-?[0-9]+", text):
            raise Fault(f"strtod({text[:40]!r}...): only digits and an exponent are modelled")
        if end:
            raise Fault("strtod with an end pointer is not modelled")
        self.m.return_double(float(text))

    def _sin(self):
        self.m.return_double(self.maths["sin"](self.m.arg_double(0)))

    def _cos(self):
        self.m.return_double(self.maths["cos"](self.m.arg_double(0)))

    def _sincos_stret(self):
        x = self.m.arg_double(0)
        self.m.return_double(self.maths["sin"](x), self.maths["cos"](x))

    # Locales: newlocale("", ...) reads LC_ALL, then LC_NUMERIC, then LANG.
    def _newlocale(self):
        mask, name, base = self.m.arg_int(0), self.string(self.m.arg(1)), self.m.arg(2)
        if mask != LC_NUMERIC_MASK or base != 0 or name != b"":
            raise Fault("only newlocale(LC_NUMERIC_MASK, \"\", NULL) is modelled")
        chosen = next((self.env[k] for k in ("LC_ALL", "LC_NUMERIC", "LANG") if self.env.get(k)), "C")
        if chosen not in RADIX:
            self.m.uc.mem_write(self.errno_at, struct.pack("<i", 2))
            return self.m.return_int(0)
        handle = (self.next_block + 15) & ~15
        self.next_block = handle + 16
        self.locales.add(handle)
        self.m.uc.mem_write(handle, RADIX[chosen].encode())
        self.m.return_int(handle)

    def _nl_langinfo_l(self):
        item, handle = self.m.arg_int(0), self.m.arg(1)
        if item != RADIXCHAR or handle not in self.locales:
            raise Fault(f"nl_langinfo_l({item}, 0x{handle:x}): only RADIXCHAR of a live locale is modelled")
        radix = bytes(self.m.uc.mem_read(handle, 1)).decode()
        self.m.return_int(self.radix_at[radix])

    def _freelocale(self):
        handle = self.m.arg(0)
        if handle not in self.locales:
            raise Fault(f"freelocale(0x{handle:x}) of no live locale")
        self.locales.remove(handle)
        self.m.return_int(0)

    def leaks(self):
        """What is still held: blocks, locales, descriptors."""
        return {"blocks": dict(self.blocks), "locales": set(self.locales), "fds": set(self.fds)}
