// What the plug-in relies on of the Mac's C library (libSystem), written down
// by hand because no Mac SDK is used: constants, the layouts of struct stat
// and struct flock, errno values, and the exact symbol each call binds to.
// Each value is checked against Apple's open-source releases
// (apple-oss-distributions: xnu-1504.15.3 and Libc-594.9.5 of 10.6, Libm-315,
// and xnu-4903.270.47 and Libc-1272.250.1 of 10.14, which agree), named by
// file beside it, and the layouts are pinned by static_assert.
//
// Three slices: i386 (deployment target 10.6), x86_64 and arm64. i386 takes
// the UNIX2003 variants (__DARWIN_UNIX03 1, __DARWIN_ONLY_UNIX_CONFORMANCE 0
// in sys/cdefs.h) and the 64-bit-inode stat (__DARWIN_64_BIT_INO_T 1 from
// 10.6 on); x86_64 has only the UNIX2003 behaviour, under the plain names
// (__DARWIN_ONLY_UNIX_CONFORMANCE 1 for __LP64__), and still the $INODE64
// stat; arm64 has only 64-bit inodes, so stat and fstat are plain there too.
#ifndef SPYR_PLATFORM_DARWINABI_H
#define SPYR_PLATFORM_DARWINABI_H

#include <stddef.h>
#include <stdint.h>

namespace spyr {
namespace darwin {

// xnu bsd/sys/fcntl.h.
constexpr int kO_RDONLY = 0x0000;
constexpr int kO_NONBLOCK = 0x0004;
constexpr int kO_NOCTTY = 0x20000;
// First in xnu-1699 (10.7); 10.6's open() ignores the bit silently, so a
// 10.6 build marks the descriptor with F_SETFD instead.
constexpr int kO_CLOEXEC = 0x1000000;
constexpr int kF_SETFD = 2;
constexpr int kFD_CLOEXEC = 1;
constexpr int kF_GETLK = 7;
constexpr short kF_RDLCK = 1;
constexpr short kF_UNLCK = 2;
constexpr short kF_WRLCK = 3;
constexpr short kSEEK_SET = 0;
constexpr int kLOCK_SH = 0x01;
constexpr int kLOCK_NB = 0x04;

// xnu bsd/sys/stat.h.
constexpr uint16_t kS_IFMT = 0170000;
constexpr uint16_t kS_IFDIR = 0040000;
constexpr uint16_t kS_IFREG = 0100000;

// xnu bsd/sys/syslimits.h.
constexpr size_t kPATH_MAX = 1024;

// xnu bsd/sys/errno.h; errno itself is *__error().
constexpr int kENOENT = 2;
constexpr int kEINTR = 4;
constexpr int kEACCES = 13;
constexpr int kENOTDIR = 20;
constexpr int kEAGAIN = 35;
constexpr int kEWOULDBLOCK = kEAGAIN;
constexpr int kELOOP = 62;
constexpr int kENAMETOOLONG = 63;

// Libc include/xlocale.h and include/langinfo.h: present since 10.4.
struct Locale;  // struct _xlocale, opaque
constexpr int kLC_NUMERIC_MASK = 1 << 4;
constexpr int kRADIXCHAR = 50;

struct Timespec {
    long tv_sec;  // __darwin_time_t: long
    long tv_nsec;
};

// struct stat under __DARWIN_64_BIT_INO_T (__DARWIN_STRUCT_STAT64), the only
// one the names below take or give.
struct Stat {
    int32_t st_dev;
    uint16_t st_mode;
    uint16_t st_nlink;
    uint64_t st_ino;
    uint32_t st_uid;
    uint32_t st_gid;
    int32_t st_rdev;
    Timespec st_atimespec;
    Timespec st_mtimespec;
    Timespec st_ctimespec;
    Timespec st_birthtimespec;
    int64_t st_size;
    int64_t st_blocks;
    int32_t st_blksize;
    uint32_t st_flags;
    uint32_t st_gen;
    int32_t st_lspare;
    int64_t st_qspare[2];
};

struct Flock {
    int64_t l_start;  // off_t
    int64_t l_len;
    int32_t l_pid;  // pid_t
    short l_type;
    short l_whence;
};

static_assert(offsetof(Flock, l_start) == 0 && offsetof(Flock, l_len) == 8 && offsetof(Flock, l_pid) == 16 &&
                  offsetof(Flock, l_type) == 20 && offsetof(Flock, l_whence) == 22 && sizeof(Flock) == 24,
              "struct flock: off_t l_start, l_len; pid_t l_pid; short l_type, l_whence");
static_assert(offsetof(Stat, st_mode) == 4 && offsetof(Stat, st_nlink) == 6 && offsetof(Stat, st_ino) == 8 &&
                  offsetof(Stat, st_uid) == 16 && offsetof(Stat, st_gid) == 20 && offsetof(Stat, st_rdev) == 24,
              "struct stat (64-bit inode): st_dev, st_mode, st_nlink, st_ino, st_uid, st_gid, st_rdev");

#if defined(__i386__)

// The int64 fields of a struct are 4-byte aligned on i386 (clang's
// DoubleAlign = LongLongAlign = 32), so nothing pads the times.
static_assert(sizeof(long) == 4 && sizeof(size_t) == 4, "i386: ILP32");
static_assert(offsetof(Stat, st_atimespec) == 28 && offsetof(Stat, st_mtimespec) == 36 &&
                  offsetof(Stat, st_ctimespec) == 44 && offsetof(Stat, st_birthtimespec) == 52 &&
                  offsetof(Stat, st_size) == 60 && offsetof(Stat, st_blocks) == 68 &&
                  offsetof(Stat, st_blksize) == 76 && offsetof(Stat, st_flags) == 80 && offsetof(Stat, st_gen) == 84 &&
                  offsetof(Stat, st_lspare) == 88 && offsetof(Stat, st_qspare) == 92 && sizeof(Stat) == 108,
              "i386 struct stat: 108 bytes, st_size at 60");

// __DARWIN_ALIAS_C(open) and the like in xnu bsd/sys/fcntl.h and Libc
// include/unistd.h and stdlib.h; __DARWIN_INODE64(stat) in bsd/sys/stat.h.
// Libc-594 Platforms/MacOSX/i386/libc.syscall.i386 exports each:
// "_open$UNIX2003 ___open", "_stat$INODE64 ___stat64".
#define SPYR_DARWIN_OPEN "_open$UNIX2003"
#define SPYR_DARWIN_FCNTL "_fcntl$UNIX2003"
#define SPYR_DARWIN_READ "_read$UNIX2003"
#define SPYR_DARWIN_CLOSE "_close$UNIX2003"
#define SPYR_DARWIN_STAT "_stat$INODE64"
#define SPYR_DARWIN_FSTAT "_fstat$INODE64"
#define SPYR_DARWIN_STRTOD "_strtod$UNIX2003"

#elif defined(__x86_64__) || defined(__aarch64__)

// LP64: time_t and long are 8 bytes, and the int64 fields 8-byte aligned,
// so 4 bytes of padding follow st_rdev.
static_assert(sizeof(long) == 8 && sizeof(size_t) == 8, "LP64");
static_assert(offsetof(Stat, st_atimespec) == 32 && offsetof(Stat, st_mtimespec) == 48 &&
                  offsetof(Stat, st_ctimespec) == 64 && offsetof(Stat, st_birthtimespec) == 80 &&
                  offsetof(Stat, st_size) == 96 && offsetof(Stat, st_blocks) == 104 &&
                  offsetof(Stat, st_blksize) == 112 && offsetof(Stat, st_flags) == 116 &&
                  offsetof(Stat, st_gen) == 120 && offsetof(Stat, st_lspare) == 124 &&
                  offsetof(Stat, st_qspare) == 128 && sizeof(Stat) == 144,
              "LP64 struct stat: 144 bytes, st_size at 96");

#define SPYR_DARWIN_OPEN "_open"
#define SPYR_DARWIN_FCNTL "_fcntl"
#define SPYR_DARWIN_READ "_read"
#define SPYR_DARWIN_CLOSE "_close"
#define SPYR_DARWIN_STRTOD "_strtod"
#if defined(__x86_64__)
#define SPYR_DARWIN_STAT "_stat$INODE64"
#define SPYR_DARWIN_FSTAT "_fstat$INODE64"
#else
#define SPYR_DARWIN_STAT "_stat"
#define SPYR_DARWIN_FSTAT "_fstat"
#endif

#else
#error "libSystem's facts are written down for i386, x86_64 and arm64 only"
#endif

// The same name on every slice: flock (bsd/sys/fcntl.h), __error
// (bsd/sys/errno.h), malloc and free (include/stdlib.h), the xlocale calls
// (include/xlocale.h, xlocale/_langinfo.h) carry no alias macro.
#define SPYR_DARWIN_FLOCK "_flock"
#define SPYR_DARWIN_ERROR "___error"
#define SPYR_DARWIN_MALLOC "_malloc"
#define SPYR_DARWIN_FREE "_free"
#define SPYR_DARWIN_NEWLOCALE "_newlocale"
#define SPYR_DARWIN_FREELOCALE "_freelocale"
#define SPYR_DARWIN_NL_LANGINFO_L "_nl_langinfo_l"

}  // namespace darwin
}  // namespace spyr

#endif
