#!/usr/bin/env python3
"""The Mac's libSpyr.dylib loaded as dyld would load it, in an emulator, and
held byte for byte against the 32-bit Linux build's records.

usage: test_dylib.py BUILD_MACOS BUILD_I386

BUILD_MACOS holds the universal dylib (make macos); each of its slices,
i386, x86_64 and arm64, is taken from it and tested in turn. BUILD_I386
holds the linux-i386 preset's libSpyr.so, tests/spyr_record_dump and
tests/spyr_maths, run natively where the kernel runs 32-bit programs and
under its CMake emulator where not.
"""
import hashlib
import contextlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import unicorn

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from dyld import I386, X8664, Arm64, Fault, LoadError, Loaded, MachO, S_SYMBOL_STUBS, VM_PROT_WRITE  # noqa: E402
from libsystem import (ARM64_NAMES, I386_LAYOUT, I386_NAMES, LP64_LAYOUT, X86_64_NAMES, Layout,  # noqa: E402
                       LibSystem)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RECORD_SIZE = 1585608
UNTOUCHED = 0xA5
COMMA = "de_DE.UTF-8"
SLIDES = (0x01D6C000, 0x5E7A4000)  # 16 KiB pages, never 0: dyld never loads at the link address

# Each slice: its machine, its libSystem, whether its 10.7-or-later open()
# takes O_CLOEXEC, and its cputype in the universal file.
SLICE = {
    "i386": (I386, I386_NAMES, I386_LAYOUT, False, 7),
    "x86_64": (X8664, X86_64_NAMES, LP64_LAYOUT, True, 0x01000007),
    "arm64": (Arm64, ARM64_NAMES, LP64_LAYOUT, True, 0x0100000C),
}


def fat_slices(data):
    """cputype -> the bytes of each slice of a universal (fat) file."""
    magic, count = struct.unpack_from(">2I", data, 0)
    if magic != 0xCAFEBABE:
        raise LoadError("not a universal file")
    out = {}
    for i in range(count):
        cputype, _, offset, size, _ = struct.unpack_from(">iiIII", data, 8 + 20 * i)
        out[cputype] = data[offset:offset + size]
    return out
HOST_DATA = 0x20000000


class Emulated:
    """One process: the dylib loaded, its initialisers run."""

    maths = None  # the reference's sin and cos (Reference.maths)

    def __init__(self, dylib, slice_name="i386", slide=SLIDES[0], environment=None, names=None, layout=None):
        machine, default_names, default_layout, cloexec, _ = SLICE[slice_name]
        self.m, self.slice = machine(), slice_name
        self.system = LibSystem(self.m, names=names or default_names, layout=layout or default_layout,
                                environment=environment, cloexec_flag=cloexec, maths=Emulated.maths)
        self.lib = Loaded(self.m, dylib, slide, self.system)
        for initialiser in self.lib.initializers():
            self.m.call(initialiser, [0, 0, 0, 0, 0])
        self.m.uc.mem_map(HOST_DATA, (RECORD_SIZE + 0x10000 + 0xFFFF) & ~0xFFFF)
        self.record_at = HOST_DATA + 0x10000

    def host_call(self, name, args, misalign=0):
        """A host's call: stdcall from a possibly misaligned stack on i386,
        the platform's own convention elsewhere."""
        if self.slice == "i386":
            return self.m.call(self.entry(name), args, stdcall=True, misalign=misalign)
        return self.m.call(self.entry(name), args)

    def entry(self, name):
        if "_" + name not in self.lib.exports:
            raise LoadError(f"{name} is not exported")
        return self.lib.exports["_" + name]

    def exec(self, path, misalign=0):
        """One PluginExecHQ2 as a 32-bit host makes it: the record back."""
        uc = self.m.uc
        uc.mem_write(self.record_at, bytes([UNTOUCHED]) * RECORD_SIZE)
        ref, text = HOST_DATA, HOST_DATA + 0x10
        if path is None:
            self.m.write_pointer(ref, 0)
        else:
            units = path.encode("utf-16-le") + b"\0\0"
            if len(units) > 0x10000 - 0x10:
                raise ValueError("path too long for the host's buffer")
            uc.mem_write(text, units)
            self.m.write_pointer(ref, text)
        self.host_call("PluginExecHQ2", [ref, self.record_at], misalign)
        return bytes(uc.mem_read(self.record_at, RECORD_SIZE))


class Reference:
    """The 32-bit Linux build's record for the same call."""

    def __init__(self, build):
        self.plugin = os.path.join(build, "libSpyr.so")
        self.dump = os.path.join(build, "tests", "spyr_record_dump")
        self.runner = []
        cache = os.path.join(build, "CMakeCache.txt")
        with open(cache) as f:
            found = re.search(r"^CMAKE_CROSSCOMPILING_EMULATOR:STRING=(.*)$", f.read(), re.M)
        if found and found.group(1):
            self.runner = found.group(1).split(";")

    def maths(self):
        """sin and cos as the 32-bit C library computes them, from a helper
        that runs beside the test; Python's own libm is another build and
        may differ in the last bit."""
        helper = subprocess.Popen([*self.runner, os.path.join(os.path.dirname(self.dump), "spyr_maths")],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)

        def ask(op):
            def compute(x):
                helper.stdin.write(op + struct.pack("<d", x))
                helper.stdin.flush()
                return struct.unpack("<d", helper.stdout.read(8))[0]
            return compute
        return helper, {"sin": ask(b"s"), "cos": ask(b"c")}

    def record(self, path, environment=None):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "record")
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **(environment or {})}
            subprocess.run([*self.runner, self.dump, self.plugin, "-" if path is None else path, out], env=env,
                           check=True)
            with open(out, "rb") as f:
                return f.read()


def snapshot_table():
    """The settings of scripts/obj-snapshot.sh, one case a line."""
    with open(os.path.join(ROOT, "scripts", "obj-snapshot.sh")) as f:
        text = f.read()
    table = text.split("<<'LIST'\n", 1)[1].split("\nLIST\n", 1)[0]
    return [line.split() for line in table.splitlines() if line.strip()]


@contextlib.contextmanager
def held_lock(path, family):
    """Another process holds a write lock on `path` until the block ends."""
    code = ("import fcntl, os, sys\n"
            "f = os.open(sys.argv[1], os.O_RDWR)\n"
            "if sys.argv[2] == 'fcntl': fcntl.lockf(f, fcntl.LOCK_EX)\n"
            "else: fcntl.flock(f, fcntl.LOCK_EX)\n"
            "print('held', flush=True)\n"
            "sys.stdin.read()\n")
    holder = subprocess.Popen([sys.executable, "-c", code, path, family], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    try:
        if holder.stdout.readline().strip() != "held":
            raise RuntimeError("the lock holder did not start")
        yield
    finally:
        holder.stdin.close()
        holder.wait()


def comma_locale_available():
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    return "de_de.utf8" in listed or "de_de.utf-8" in listed


class SliceTest:
    """The tests every slice passes; a subclass names the slice."""

    SLICE = None
    universal_path = reference_build = None
    reference = maths_helper = None

    @classmethod
    def setUpClass(cls):
        with open(cls.universal_path, "rb") as f:
            cls.universal = f.read()
        cls.dylib = fat_slices(cls.universal)[SLICE[cls.SLICE][4]]
        cls.tmp = tempfile.mkdtemp(prefix=f"spyr-macos-{cls.SLICE}-")
        cls.plugin = cls.emulated()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def emulated(cls, dylib=None, **kwargs):
        return Emulated(cls.dylib if dylib is None else dylib, cls.SLICE, **kwargs)

    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path

    def assertSameRecord(self, emulated, reference, what):
        if emulated == reference:
            return
        at = next(i for i in range(RECORD_SIZE) if emulated[i] != reference[i])
        self.fail(f"{self.SLICE}, {what}: the records differ first at byte {at} (emulated "
                  f"{emulated[at:at + 8].hex()}, Linux {reference[at:at + 8].hex()})")

    def assertNothingHeld(self, plugin):
        leaks = plugin.system.leaks()
        self.assertEqual(leaks, {"blocks": {}, "locales": set(), "fds": set()}, "the call left something behind")

    def compare(self, path, what, plugin=None, environment=None, misalign=0):
        plugin = plugin or self.plugin
        emulated = plugin.exec(path, misalign)
        self.assertNothingHeld(plugin)
        self.assertSameRecord(emulated, self.reference.record(path, environment), what)
        return emulated

    def test_the_slice_is_the_one_built(self):
        with open(os.path.join(os.path.dirname(self.universal_path), self.SLICE, "libSpyr.dylib"), "rb") as f:
            self.assertEqual(self.dylib, f.read())

    def test_settings_table(self):
        """Every settings file of the snapshot table: defaults, each cross-section and resolution."""
        for i, keys in enumerate(snapshot_table()):
            with self.subTest(keys=keys):
                path = self.write(f"table{i}.ini", "[Setup]\n" + "".join(k + "\n" for k in keys))
                # On i386, most lines with the host's stack misaligned, as hosts may call.
                self.compare(path, " ".join(keys), misalign=4 * (i % 4))

    def test_files_of_every_kind(self):
        typical = open(os.path.join(ROOT, "tests", "fixtures", "typical.ini"), encoding="utf-8").read()
        long_decimal = "TotalCoils=4" + "0" * 900 + "1e-900\n"
        cases = {
            "defaults, empty section": "[Setup]\n".encode(),
            "typical": typical.encode(),
            "UTF-8 with its mark": b"\xEF\xBB\xBF" + typical.encode(),
            "UTF-16 LE": b"\xFF\xFE" + typical.encode("utf-16-le"),
            "UTF-16 BE": b"\xFE\xFF" + typical.encode("utf-16-be"),
            "invalid UTF-8": typical.encode() + b"; \xC0\n",
            "beyond the inline buffer": (";" * 6000 + "\n" + typical).encode(),
            "a decimal only strtod reads": ("[Setup]\n" + long_decimal + "WidthTop=31\n").encode(),
            "hex, signs, junk": b"[Setup]\nWidthTop=0x28\nWidthBtm=$1E\nClockwize=-1\nCoilAR=4 ; no\nShapeNum=+3\n",
        }
        for what, data in cases.items():
            with self.subTest(what):
                self.compare(self.write(what.replace(" ", "_") + ".ini", data), what)

    def test_paths(self):
        typical = open(os.path.join(ROOT, "tests", "fixtures", "typical.ini"), "rb").read()
        deep = os.path.join(self.tmp, "d" * 200, "s" * 150)
        os.makedirs(deep, exist_ok=True)
        long_path = os.path.join(deep, "typical.ini")
        with open(long_path, "wb") as f:
            f.write(typical)
        for what, path in {"a null path": None, "an empty path": "", "no file there": self.tmp + "/missing.ini",
                           "a directory": self.tmp, "a path longer than the inline copy": long_path,
                           "through a missing directory": self.tmp + "/none/typical.ini"}.items():
            with self.subTest(what):
                record = self.compare(path, what)
                self.assertNotEqual(record[0], UNTOUCHED, "a missing file gives the defaults")

    def test_write_locked_file_leaves_the_record_untouched(self):
        path = self.write("locked.ini", "[Setup]\nWidthTop=40\n")
        for family in ("fcntl", "flock"):
            with self.subTest(family), held_lock(path, family):
                record = self.compare(path, f"a {family} write lock held by another process")
                self.assertTrue(record == bytes([UNTOUCHED]) * RECORD_SIZE, "the record was written")
        record = self.compare(path, "the lock released")
        self.assertFalse(record == bytes([UNTOUCHED]) * RECORD_SIZE, "the released file was not read")

    def test_comma_locale(self):
        if not comma_locale_available():
            if os.environ.get("CI"):
                self.fail(f"{COMMA} is missing (make locale generates it)")
            self.skipTest(f"{COMMA} is missing (make locale generates it)")
        env = {"LC_ALL": COMMA}
        comma = self.emulated(slide=SLIDES[1], environment=env)
        for what, line in {"a comma decimal": "TotalCoils=45,5", "a point decimal": "TotalCoils=45.5"}.items():
            with self.subTest(what):
                path = self.write(what.replace(" ", "_") + ".ini", f"[Setup]\n{line}\n")
                self.compare(path, what + " under " + COMMA, plugin=comma, environment=env)
        # And the two readings differ, so the separator was really taken.
        path = self.write("comma.ini", "[Setup]\nTotalCoils=45,5\n")
        self.assertFalse(comma.exec(path) == self.plugin.exec(path), "the separator was not taken")

    def test_entry_points_as_a_host_calls_them(self):
        for misalign in (0, 4, 8, 12) if self.SLICE == "i386" else (0,):
            with self.subTest(misalign=misalign):
                plugin = self.emulated(slide=SLIDES[misalign % 8 // 4])
                name = plugin.host_call("PluginNameHQ2", [], misalign)
                self.assertEqual(self.utf16(plugin, name), "Spyr,3")
                ptr = plugin.lib.image.ptr
                out = HOST_DATA + 0x100
                plugin.m.uc.mem_write(out, b"\xEE" * 64)
                slots = [out + ptr * i for i in range(4)] + [out + 4 * ptr, out + 5 * ptr]
                self.assertEqual(plugin.host_call("PluginRgstHQ2", slots, misalign) & 0xFFFFFFFF, 0)
                strings = [self.utf16(plugin, plugin.m.read_pointer(slot)) for slot in slots[:4]]
                self.assertEqual([strings[0], strings[1], strings[3]], ["KM2", "-SPYR", "PG_Spyr"])
                self.assertTrue(len(strings[2]) == 32 and strings[2].isalnum() and strings[2].isascii(), strings[2])
                self.assertEqual(struct.unpack("<i", bytes(plugin.m.uc.mem_read(slots[4], 4)))[0], 0)
                self.assertEqual(bytes(plugin.m.uc.mem_read(slots[5], 8))[::-1].hex().upper(), "40E38FE242771660")

    @staticmethod
    def utf16(plugin, at):
        raw = bytes(plugin.m.uc.mem_read(at, 128))
        return raw.decode("utf-16-le").split("\0")[0]

    def test_every_fix_up_where_it_belongs(self):
        """Each rebase decoded by dyld's rule (segment vmaddr + offset)."""
        image = MachO(self.dylib)
        text = next(i for i, s in enumerate(image.segments) if s.name == "__TEXT")
        operands = set()
        if self.SLICE == "i386":
            # The stubs and the stub helper hold absolute addresses.
            for section in image.segments[text].sections:
                if section.flags & 0xFF == S_SYMBOL_STUBS:
                    self.assertEqual(section.reserved2, 6)
                    for at in range(section.addr, section.addr + section.size, 6):
                        self.assertEqual(self.byte_at(image, at, 2), b"\xFF\x25", "jmp *abs32")
                        operands.add(at + 2)
                if section.name == "__stub_helper":
                    self.assertEqual(self.byte_at(image, section.addr, 1), b"\x68")
                    self.assertEqual(self.byte_at(image, section.addr + 5, 2), b"\xFF\x25")
                    operands |= {section.addr + 1, section.addr + 7}
        placed_text, placed_data = set(), []
        for kind, seg, offset in image.rebases():
            where = image.address(seg, offset)
            if seg == text:
                self.assertEqual(kind, 2, "a text rebase is TEXT_ABSOLUTE32")
                placed_text.add(where)
            else:
                placed_data.append((where, image.segments[seg]))
        self.assertEqual(placed_text, operands, "text rebases: exactly the stubs' and the helper's operands")
        low = min(s.vmaddr for s in image.segments if s.name != "__LINKEDIT")
        high = max(s.vmaddr + s.vmsize for s in image.segments if s.name != "__LINKEDIT")
        for where, seg in placed_data:
            section = next((s for s in seg.sections if s.addr <= where < s.addr + s.size), None)
            self.assertIsNotNone(section, f"rebase at 0x{where:x} in no section")
            self.assertTrue(seg.initprot & VM_PROT_WRITE)
            value = int.from_bytes(self.byte_at(image, where, image.ptr), "little")
            self.assertTrue(low <= value < high, f"{section.name}+0x{where - section.addr:x} points outside")
        # LLVM's reader agrees where it can: llvm-objdump 13 to 16 place text
        # fix-ups from the first section, not the segment, so only the data.
        listed = subprocess.run(["llvm-objdump", "--macho", "--rebase", "--arch", self.SLICE, self.universal_path],
                                capture_output=True, text=True, check=True).stdout
        theirs = {int(a, 16) for a in re.findall(r"^__DATA\S*\s+\S+\s+0x([0-9A-Fa-f]+)", listed, re.M)}
        self.assertEqual(theirs, {where for where, _ in placed_data})

    @staticmethod
    def byte_at(image, addr, n):
        seg = next(s for s in image.segments if s.vmaddr <= addr < s.vmaddr + s.filesize)
        return image.data[seg.fileoff + addr - seg.vmaddr:seg.fileoff + addr - seg.vmaddr + n]

    def test_llvm_objdump_reads_it_all(self):
        result = subprocess.run(["llvm-objdump", "--macho", "--arch", self.SLICE, "--private-headers", "--rebase",
                                 "--bind", "--lazy-bind", "--weak-bind", "--exports-trie", "--indirect-symbols",
                                 self.universal_path], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    # A fact the dylib relies on, got wrong in the models: the stat of the
    # other width, and a symbol spelt as another slice spells it.
    WRONG_STAT = None
    WRONG_NAME = None

    def test_a_wrong_fact_fails(self):
        """The models hold the facts the dylib relies on: get one wrong and
        the test sees it."""
        with self.subTest("stat's st_size where the wrong struct stat keeps it"):
            plugin = self.emulated(layout=self.WRONG_STAT)
            path = self.write("wrong-layout.ini", "[Setup]\nWidthTop=40\n")
            self.assertFalse(plugin.exec(path) == self.reference.record(path), "the wrong stat went unseen")
        with self.subTest("flock's l_type where Linux keeps it"):
            # F_GETLK is asked only when flock is refused: hold a lock.
            right = SLICE[self.SLICE][2]
            wrong = Layout(right.stat_size, right.st_mode, right.st_size, flock_type=0, flock_whence=2)
            path = self.write("wrong-flock.ini", "[Setup]\n")
            with held_lock(path, "flock"), self.assertRaisesRegex(Fault, "only a read lock on the whole file"):
                self.emulated(layout=wrong).exec(path)
        with self.subTest("a symbol as another slice spells it"):
            function, spelling = self.WRONG_NAME
            names = dict(SLICE[self.SLICE][1], **{function: spelling})
            with self.assertRaisesRegex(LoadError, "no model of"):
                self.emulated(names=names)

    def test_the_emulator_refuses_what_it_does_not_model(self):
        names = {k: v for k, v in SLICE[self.SLICE][1].items() if k != "strtod"}
        with self.assertRaisesRegex(LoadError, "no model of"):
            self.emulated(names=names)


class I386Test(SliceTest, unittest.TestCase):
    SLICE = "i386"
    # Without $INODE64, st_size sits at 48 (xnu bsd/sys/stat.h, struct stat
    # under __DARWIN_64_BIT_INO_T 0).
    WRONG_STAT = Layout(stat_size=96, st_mode=8, st_size=48, flock_type=20, flock_whence=22)
    WRONG_NAME = ("open", "_open")

    def test_the_linkers_output_needs_the_repair(self):
        """What lld-13 wrote, before macos/postlink.py: right only where it
        was linked, at address 0; at a slide its stubs jump through unslid
        addresses."""
        linked = os.path.join(os.path.dirname(self.universal_path), "i386", "work", "linked.dylib")
        if not os.path.exists(linked):
            self.skipTest("no linker output kept beside the dylib (make macos keeps it)")
        with open(linked, "rb") as f:
            raw = f.read()
        path = self.write("repair.ini", "[Setup]\nShapeNum=2\n")
        self.assertSameRecord(self.emulated(raw, slide=0).exec(path), self.reference.record(path), "at address 0")
        with self.assertRaises(unicorn.UcError):
            self.emulated(raw, slide=SLIDES[0]).exec(path)


# The LP64 struct stat without 64-bit inodes: a 32-bit st_ino before
# st_mode, which sits at 8.
LP64_OLD_STAT = Layout(stat_size=120, st_mode=8, st_size=72, flock_type=20, flock_whence=22)


class X8664Test(SliceTest, unittest.TestCase):
    SLICE = "x86_64"
    WRONG_STAT = LP64_OLD_STAT
    WRONG_NAME = ("open", "_open$UNIX2003")


class Arm64Test(SliceTest, unittest.TestCase):
    SLICE = "arm64"
    WRONG_STAT = LP64_OLD_STAT
    WRONG_NAME = ("stat", "_stat$INODE64")

    def test_ad_hoc_signature_matches_the_file(self):
        """macOS runs no arm64 code without a signature: an ad-hoc one whose
        page hashes are those of the file."""
        self.assertEqual(self.unsigned_pages(self.dylib), [])
        # And the check sees a changed byte: one in the code, flipped.
        image = MachO(self.dylib)
        text = next(s for s in image.segments[0].sections if s.name == "__text")
        changed = bytearray(self.dylib)
        changed[text.offset + 100] ^= 0xFF
        self.assertEqual(self.unsigned_pages(bytes(changed)), [(text.offset + 100) // 4096])

    def unsigned_pages(self, data):
        """The pages whose hash in the signature is not the page's."""
        image = MachO(data)
        self.assertIsNotNone(image.signature, "no LC_CODE_SIGNATURE")
        offset, size = image.signature
        blob = data[offset:offset + size]
        magic, _, count = struct.unpack_from(">3I", blob, 0)
        self.assertEqual(magic, 0xFADE0CC0, "an embedded signature")
        directories = [at for _, at in (struct.unpack_from(">2I", blob, 12 + 8 * i) for i in range(count))
                       if struct.unpack_from(">I", blob, at)[0] == 0xFADE0C02]
        self.assertEqual(len(directories), 1, "one code directory")
        cd = directories[0]
        (_, _, _, flags, hash_offset, _, _, slots, limit, hash_size, hash_type, _,
         page_shift) = struct.unpack_from(">9I4B", blob, cd)
        self.assertTrue(flags & 0x2, "ad hoc (CS_ADHOC)")
        self.assertEqual((hash_type, hash_size), (2, 32), "SHA-256")
        self.assertEqual(limit, offset, "the hashes cover the file up to the signature")
        page = 1 << page_shift
        self.assertEqual(slots, (limit + page - 1) // page)
        return [i for i in range(slots)
                if blob[cd + hash_offset + 32 * i:cd + hash_offset + 32 * (i + 1)]
                != hashlib.sha256(data[i * page:min((i + 1) * page, limit)]).digest()]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2])
    SliceTest.universal_path = os.path.join(sys.argv[1], "libSpyr.dylib")
    SliceTest.reference_build = sys.argv[2]
    SliceTest.reference = Reference(SliceTest.reference_build)
    SliceTest.maths_helper, Emulated.maths = SliceTest.reference.maths()
    started = time.monotonic()
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(case)
                               for case in (I386Test, X8664Test, Arm64Test))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    SliceTest.maths_helper.stdin.close()
    SliceTest.maths_helper.wait()
    failed = len(result.failures) + len(result.errors)
    print(f"macos: {result.testsRun - failed - len(result.skipped)} passed, {failed} failed, "
          f"{len(result.skipped)} skipped ({time.monotonic() - started:.0f} s)")
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
