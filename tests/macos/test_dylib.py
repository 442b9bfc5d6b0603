#!/usr/bin/env python3
"""The Mac's libSpyr.dylib loaded as dyld would load it, in an emulator, and
held byte for byte against the 32-bit Linux build's records.

usage: test_dylib.py BUILD_MACOS BUILD_I386

BUILD_MACOS holds the dylib (make macos); BUILD_I386 the linux-i386
preset's libSpyr.so and tests/spyr_record_dump, run natively where the
kernel runs 32-bit programs and under its CMake emulator where not.
"""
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

from dyld import I386, Fault, LoadError, Loaded, MachO, S_SYMBOL_STUBS, VM_PROT_WRITE  # noqa: E402
from libsystem import I386_LAYOUT, I386_NAMES, Layout, LibSystem  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RECORD_SIZE = 1585608
UNTOUCHED = 0xA5
COMMA = "de_DE.UTF-8"
SLIDES = (0x01D6F000, 0x5E7A3000)  # page-aligned, never 0: dyld never loads at the link address
HOST_DATA = 0x20000000


class Emulated:
    """One process: the dylib loaded, its initialisers run."""

    maths = None  # the reference's sin and cos (Reference.maths)

    def __init__(self, dylib, slide=SLIDES[0], environment=None, names=I386_NAMES, layout=I386_LAYOUT):
        self.m = I386()
        self.system = LibSystem(self.m, names=names, layout=layout, environment=environment, maths=Emulated.maths)
        self.lib = Loaded(self.m, dylib, slide, self.system)
        for initialiser in self.lib.initializers():
            self.m.call(initialiser, [0, 0, 0, 0, 0], stdcall=False)
        self.m.uc.mem_map(HOST_DATA, (RECORD_SIZE + 0x10000 + 0xFFFF) & ~0xFFFF)
        self.record_at = HOST_DATA + 0x10000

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
            uc.mem_write(ref, struct.pack("<I", 0))
        else:
            units = path.encode("utf-16-le") + b"\0\0"
            if len(units) > 0x10000 - 0x10:
                raise ValueError("path too long for the host's buffer")
            uc.mem_write(text, units)
            uc.mem_write(ref, struct.pack("<I", text))
        self.m.call(self.entry("PluginExecHQ2"), [ref, self.record_at], stdcall=True, misalign=misalign)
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


class DylibTest(unittest.TestCase):
    dylib_path = reference_build = None

    @classmethod
    def setUpClass(cls):
        with open(cls.dylib_path, "rb") as f:
            cls.dylib = f.read()
        cls.reference = Reference(cls.reference_build)
        cls.maths_helper, Emulated.maths = cls.reference.maths()
        cls.tmp = tempfile.mkdtemp(prefix="spyr-macos-")
        cls.plugin = Emulated(cls.dylib)
        cls.comma = None

    @classmethod
    def tearDownClass(cls):
        cls.maths_helper.stdin.close()
        cls.maths_helper.wait()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path

    def assertSameRecord(self, emulated, reference, what):
        if emulated == reference:
            return
        at = next(i for i in range(RECORD_SIZE) if emulated[i] != reference[i])
        self.fail(f"{what}: the records differ first at byte {at} (emulated {emulated[at:at + 8].hex()}, "
                  f"Linux {reference[at:at + 8].hex()})")

    def assertNothingHeld(self, plugin):
        leaks = plugin.system.leaks()
        self.assertEqual(leaks, {"blocks": {}, "locales": set(), "fds": set()}, "the call left something behind")

    def compare(self, path, what, plugin=None, environment=None, misalign=0):
        plugin = plugin or self.plugin
        emulated = plugin.exec(path, misalign)
        self.assertNothingHeld(plugin)
        self.assertSameRecord(emulated, self.reference.record(path, environment), what)
        return emulated

    def test_settings_table(self):
        """Every settings file of the snapshot table: defaults, each cross-section and resolution."""
        for i, keys in enumerate(snapshot_table()):
            with self.subTest(keys=keys):
                path = self.write(f"table{i}.ini", "[Setup]\n" + "".join(k + "\n" for k in keys))
                # Odd lines with the host's stack misaligned, as hosts may call.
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
                self.assertEqual(record, bytes([UNTOUCHED]) * RECORD_SIZE, "the record was written")
        record = self.compare(path, "the lock released")
        self.assertNotEqual(record, bytes([UNTOUCHED]) * RECORD_SIZE)

    def test_comma_locale(self):
        if not comma_locale_available():
            if os.environ.get("CI"):
                self.fail(f"{COMMA} is missing (make locale generates it)")
            self.skipTest(f"{COMMA} is missing (make locale generates it)")
        env = {"LC_ALL": COMMA}
        comma = Emulated(self.dylib, slide=SLIDES[1], environment=env)
        for what, line in {"a comma decimal": "TotalCoils=45,5", "a point decimal": "TotalCoils=45.5"}.items():
            with self.subTest(what):
                path = self.write(what.replace(" ", "_") + ".ini", f"[Setup]\n{line}\n")
                self.compare(path, what + " under " + COMMA, plugin=comma, environment=env)
        # And the two readings differ, so the separator was really taken.
        path = self.write("comma.ini", "[Setup]\nTotalCoils=45,5\n")
        self.assertNotEqual(comma.exec(path), self.plugin.exec(path))

    def test_entry_points_as_a_host_calls_them(self):
        for misalign in (0, 4, 8, 12):
            with self.subTest(misalign=misalign):
                plugin = Emulated(self.dylib, slide=SLIDES[misalign % 8 // 4])
                name = plugin.m.call(plugin.entry("PluginNameHQ2"), [], stdcall=True, misalign=misalign)
                self.assertEqual(self.utf16(plugin, name), "Spyr,3")
                out = HOST_DATA + 0x100
                plugin.m.uc.mem_write(out, b"\xEE" * 40)
                result = plugin.m.call(plugin.entry("PluginRgstHQ2"), [out + 4 * i for i in range(5)] + [out + 24],
                                       stdcall=True, misalign=misalign)
                self.assertEqual(result, 0)
                values = struct.unpack("<4Ii", bytes(plugin.m.uc.mem_read(out, 20)))
                self.assertEqual([self.utf16(plugin, v) for v in values[:4]][:2] + [self.utf16(plugin, values[3])],
                                 ["KM2", "-SPYR", "PG_Spyr"])
                code = self.utf16(plugin, values[2])
                self.assertTrue(len(code) == 32 and code.isalnum() and code.isascii(), code)
                self.assertEqual(values[4], 0)
                self.assertEqual(bytes(plugin.m.uc.mem_read(out + 24, 8))[::-1].hex().upper(), "40E38FE242771660")

    @staticmethod
    def utf16(plugin, at):
        raw = bytes(plugin.m.uc.mem_read(at, 128))
        return raw.decode("utf-16-le").split("\0")[0]

    def test_every_fix_up_where_it_belongs(self):
        """Each rebase decoded by dyld's rule (segment vmaddr + offset)."""
        image = MachO(self.dylib)
        text = next(i for i, s in enumerate(image.segments) if s.name == "__TEXT")
        operands = set()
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
        inside = [s for s in image.segments if s.name in ("__TEXT", "__DATA")]
        low, high = min(s.vmaddr for s in inside), max(s.vmaddr + s.vmsize for s in inside)
        for where, seg in placed_data:
            section = next((s for s in seg.sections if s.addr <= where < s.addr + s.size), None)
            self.assertIsNotNone(section, f"rebase at 0x{where:x} in no section")
            self.assertTrue(seg.initprot & VM_PROT_WRITE)
            value = struct.unpack("<I", self.byte_at(image, where, 4))[0]
            self.assertTrue(low <= value < high, f"{section.name}+0x{where - section.addr:x} points outside")
        # LLVM's reader agrees where it can: llvm-objdump 13 to 16 place text
        # fix-ups from the first section, not the segment, so only __DATA.
        listed = subprocess.run(["llvm-objdump", "--macho", "--rebase", self.dylib_path], capture_output=True,
                                text=True, check=True).stdout
        theirs = {int(a, 16) for a in re.findall(r"^__DATA\s+\S+\s+0x([0-9A-Fa-f]+)", listed, re.M)}
        self.assertEqual(theirs, {where for where, _ in placed_data})

    @staticmethod
    def byte_at(image, addr, n):
        seg = next(s for s in image.segments if s.vmaddr <= addr < s.vmaddr + s.filesize)
        return image.data[seg.fileoff + addr - seg.vmaddr:seg.fileoff + addr - seg.vmaddr + n]

    def test_llvm_objdump_reads_it_all(self):
        result = subprocess.run(["llvm-objdump", "--macho", "--private-headers", "--rebase", "--bind", "--lazy-bind",
                                 "--weak-bind", "--exports-trie", "--indirect-symbols", self.dylib_path],
                                capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_a_wrong_fact_fails(self):
        """The models hold the facts the dylib relies on: get one wrong and
        the test sees it."""
        with self.subTest("stat's st_size where a 32-bit-inode stat keeps it"):
            # Without $INODE64, st_size sits at 48 (xnu bsd/sys/stat.h,
            # struct stat under __DARWIN_64_BIT_INO_T 0).
            wrong = Layout(stat_size=96, st_mode=8, st_size=48, flock_type=20, flock_whence=22)
            plugin = Emulated(self.dylib, layout=wrong)
            path = self.write("wrong-layout.ini", "[Setup]\nWidthTop=40\n")
            self.assertNotEqual(plugin.exec(path), self.reference.record(path))
        with self.subTest("flock's l_type where Linux keeps it"):
            # F_GETLK is asked only when flock is refused: hold a lock.
            wrong = Layout(stat_size=108, st_mode=4, st_size=60, flock_type=0, flock_whence=2)
            path = self.write("wrong-flock.ini", "[Setup]\n")
            with held_lock(path, "flock"), self.assertRaisesRegex(Fault, "only a read lock on the whole file"):
                Emulated(self.dylib, layout=wrong).exec(path)
        with self.subTest("open under its legacy name"):
            names = dict(I386_NAMES, open="_open")
            with self.assertRaisesRegex(LoadError, r"no model of _open\$UNIX2003"):
                Emulated(self.dylib, names=names)

    def test_the_linkers_output_needs_the_repair(self):
        """What lld-13 wrote, before macos/postlink.py: right only where it
        was linked, at address 0; at a slide its stubs jump through unslid
        addresses."""
        linked = os.path.join(os.path.dirname(self.dylib_path), "work", "linked.dylib")
        if not os.path.exists(linked):
            self.skipTest("no linker output kept beside the dylib (make macos keeps it)")
        with open(linked, "rb") as f:
            raw = f.read()
        path = self.write("repair.ini", "[Setup]\nShapeNum=2\n")
        self.assertSameRecord(Emulated(raw, slide=0).exec(path), self.reference.record(path), "at address 0")
        with self.assertRaises(unicorn.UcError):
            Emulated(raw, slide=SLIDES[0]).exec(path)

    def test_the_emulator_refuses_what_it_does_not_model(self):
        names = {k: v for k, v in I386_NAMES.items() if k != "strtod"}
        with self.assertRaisesRegex(LoadError, "no model of"):
            Emulated(self.dylib, names=names)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-4])
    DylibTest.dylib_path = os.path.join(sys.argv[1], "i386", "libSpyr.dylib")
    DylibTest.reference_build = sys.argv[2]
    started = time.monotonic()
    result = unittest.TextTestRunner(verbosity=2).run(unittest.defaultTestLoader.loadTestsFromTestCase(DylibTest))
    failed = len(result.failures) + len(result.errors)
    print(f"macos: {result.testsRun - failed - len(result.skipped)} passed, {failed} failed, "
          f"{len(result.skipped)} skipped ({time.monotonic() - started:.0f} s)")
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
