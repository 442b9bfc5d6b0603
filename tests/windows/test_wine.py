#!/usr/bin/env python3
"""libSpyr.dll loaded by a Windows host under Wine, and its records held
byte for byte against the Linux builds': the 32-bit DLL against the 32-bit
Linux plug-in, the 64-bit DLL against the native one.

Then libSpyrMesh.dll, the C interface, held byte for byte against the
native libSpyrMesh.so: its answers for the same plug-in records.

usage: test_wine.py BUILD_WINDOWS BUILD_I386 BUILD_NATIVE

BUILD_WINDOWS holds i686/ and x86_64/ (the windows-i686 and windows-x86_64
presets: libSpyr.dll and tests/windows/spyr_wine_host.exe) and host/ (the
windows-host preset: capi/libSpyrMesh.dll, tests/windows/
spyr_wine_mesh_host.exe). BUILD_I386 and BUILD_NATIVE hold libSpyr.so and
tests/spyr_record_dump, BUILD_NATIVE capi/libSpyrMesh.so too. Wine runs with its
prefix in BUILD_WINDOWS/wine (made on first use), WINEDEBUG=-all, and the
work files under BUILD_WINDOWS/wine-tmp: nothing in the user's home.
"""
import contextlib
import ctypes
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RECORD_SIZE = 1585608
UNTOUCHED = bytes([0xA5]) * RECORD_SIZE
GRID, U_STRIDE, POINT = 432, 6168, 24
COMMA = "de_DE.UTF-8"

# The DLLs' sin and cos are mingw-w64's own (linked in, x87 code), not
# glibc's: where they round differently, a grid coordinate differs. Measured
# over every case here: never more than one unit in the last place of the
# record's largest coordinate (the coordinate's own ulps are printed; near
# zero, where sin(k pi) should vanish, they run to 10^12). Every other byte
# of the record is the same.
MAX_ULPS_AT_SCALE = 1.0
# Angles of 10^38 radians and more (TotalCoils=3e38), where the x87's
# reduction by its 66-bit pi and glibc's exact one give unrelated sines:
# the whole grid differs, the header does not.
HUGE_ANGLES = "DemtTop=-2147483648 ZPosBtm=2147483647 TotalCoils=3e38"

# The Windows paths here are in Wine's Z: drive, which is the Unix root.
def windows_path(unix_path):
    return "Z:" + unix_path.replace("/", "\\")


def hex16(text):
    """A path as the host's jobs take it: the hex of its UTF-16 units, so
    that surrogates may stand alone; "~" when empty."""
    units = []
    for c in text:
        cp = ord(c)
        if cp > 0xFFFF:
            cp -= 0x10000
            units += [0xD800 | cp >> 10, 0xDC00 | cp & 0x3FF]
        else:
            units.append(cp)
    return "".join(f"{u:04x}" for u in units) or "~"


def snapshot_table():
    """The settings of scripts/obj-snapshot.sh, one case a line."""
    with open(os.path.join(ROOT, "scripts", "obj-snapshot.sh")) as f:
        text = f.read()
    table = text.split("<<'LIST'\n", 1)[1].split("\nLIST\n", 1)[0]
    return [line.split() for line in table.splitlines() if line.strip()]


def comma_locale_available():
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    return "de_de.utf8" in listed or "de_de.utf-8" in listed


class Wine:
    """Wine with a prefix of the build's own, its server kept up for the run."""

    def __init__(self, build):
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(WINEPREFIX=os.path.abspath(os.path.join(build, "wine")), WINEDEBUG="-all",
                        # No Mono or Gecko to install: nothing here needs them.
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.wine = shutil.which("wine")
        if self.wine is None:
            raise unittest.SkipTest("wine is missing (scripts/deps.sh test installs it)")
        started = time.monotonic()
        if not os.path.exists(os.path.join(self.env["WINEPREFIX"], "system.reg")):
            subprocess.run(["wineboot", "-i"], env=self.env, check=True, capture_output=True)
        subprocess.run(["wineserver", "--wait"], env=self.env, check=True)
        self.server = subprocess.Popen(["wineserver", "--persistent", "--foreground"], env=self.env)
        self.boot_seconds = time.monotonic() - started

    def close(self):
        subprocess.run(["wineserver", "--kill"], env=self.env)
        self.server.wait()

    def run(self, exe, args, environment=None, cwd=None, **kwargs):
        env = dict(self.env, **(environment or {}))
        return subprocess.run([self.wine, exe, *args], env=env, cwd=cwd, capture_output=True, text=True, **kwargs)

    def start(self, exe, args):
        return subprocess.Popen([self.wine, exe, *args], env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                text=True)


class Reference:
    """A Linux build's record for the same call (tests/macos/RecordDump.c)."""

    def __init__(self, build):
        self.plugin = os.path.join(build, "libSpyr.so")
        self.dump = os.path.join(build, "tests", "spyr_record_dump")
        self.runner = []
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            found = re.search(r"^CMAKE_CROSSCOMPILING_EMULATOR:STRING=(.*)$", f.read(), re.M)
        if found and found.group(1):
            self.runner = found.group(1).split(";")

    def record(self, path, out, environment=None):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **(environment or {})}
        subprocess.run([*self.runner, self.dump, self.plugin, "-" if path is None else path, out], env=env,
                       check=True)
        with open(out, "rb") as f:
            return f.read()


def ordered(bits):
    """A double's bits as an integer that orders as the doubles do."""
    return bits if bits >= 0 else -(bits & 0x7FFFFFFFFFFFFFFF)


def differing_doubles(windows, linux):
    """(u, v, axis, own ulps, ulps at the record's scale) of each grid
    coordinate that differs; None when anything but grid coordinates
    differs."""
    profiles, rows = struct.unpack_from("<ii", linux, 4)
    if windows[:GRID] != linux[:GRID] or not (0 < profiles <= 257 and 0 < rows <= 257):
        return None
    columns = [(GRID + u * U_STRIDE, GRID + u * U_STRIDE + rows * POINT) for u in range(profiles)]
    changed = bytearray(windows)
    for start, end in columns:
        changed[start:end] = linux[start:end]
    if bytes(changed) != linux:
        return None
    scale = max(max(abs(x) for x in struct.unpack_from(f"<{rows * 3}d", linux, start)) for start, _ in columns)
    unit = math.ulp(scale) if math.isfinite(scale) and scale > 0 else math.ulp(0)
    out = []
    for u, (start, end) in enumerate(columns):
        if windows[start:end] == linux[start:end]:
            continue
        mine = struct.unpack_from(f"<{rows * 3}q", windows, start)
        theirs = struct.unpack_from(f"<{rows * 3}q", linux, start)
        for i, (a, b) in enumerate(zip(mine, theirs)):
            if a != b:
                da, db = struct.unpack("<2d", struct.pack("<2q", a, b))
                out.append((u, i // 3, "xyz"[i % 3], abs(ordered(a) - ordered(b)), abs(da - db) / unit))
    return out


class DllTest:
    """What each DLL passes; a subclass names the architecture."""

    ARCH = None
    wine = None
    build = None
    reference = None
    measured = {}  # arch -> [(case, differing doubles)], for the summary

    @classmethod
    def setUpClass(cls):
        arch_build = os.path.abspath(os.path.join(cls.build, cls.ARCH))
        cls.dll = os.path.join(arch_build, "libSpyr.dll")
        cls.host = os.path.join(arch_build, "tests", "windows", "spyr_wine_host.exe")
        cls.tmp = os.path.abspath(os.path.join(cls.build, "wine-tmp", cls.ARCH))
        shutil.rmtree(cls.tmp, ignore_errors=True)
        os.makedirs(cls.tmp)
        cls.measured[cls.ARCH] = []
        cls.jobs_run = 0

    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path

    def run_jobs(self, lines, environment=None, cwd=None):
        """One host process for all the lines; its output back."""
        self.jobs_run += 1
        jobs = self.write(f"jobs{self.jobs_run}.txt", "".join(line + "\n" for line in lines))
        result = self.wine.run(self.host, [windows_path(self.dll), windows_path(jobs)], environment, cwd)
        self.assertEqual((result.returncode, result.stdout.splitlines()[-1:]), (0, ["done"]),
                         f"the host found a fault:\n{result.stdout}{result.stderr}")
        return result.stdout

    def records(self, cases, environment=None, cwd=None):
        """{name: record} of PluginExecHQ2 on each (name, windows path or
        None, hostile) in one host process."""
        lines, outs = [], {}
        for name, path, *rest in cases:
            outs[name] = self.write(f"out/{name}.rec", b"")
            lines.append(f"exec {'-' if path is None else hex16(path)} {hex16(windows_path(outs[name]))}"
                         + (" hostile" if rest and rest[0] else ""))
        self.run_jobs(lines, environment, cwd)
        got = {}
        for name, out in outs.items():
            with open(out, "rb") as f:
                got[name] = f.read()
        return got

    def linux(self, name, path, environment=None):
        return self.reference.record(path, os.path.join(self.tmp, "out", name + ".linux"), environment)

    def assertSameRecord(self, windows, linux, what):
        """Byte for byte, but for grid coordinates within the measured bound
        of mingw-w64's sin and cos, each kind of difference printed."""
        if windows == linux:
            return
        self.assertEqual(len(windows), RECORD_SIZE, what)
        diffs = differing_doubles(windows, linux)
        if diffs is None:
            at = next(i for i in range(RECORD_SIZE) if windows[i] != linux[i])
            self.fail(f"{self.ARCH}, {what}: the records differ outside the grid's coordinates, first at byte {at} "
                      f"(Windows {windows[at:at + 8].hex()}, Linux {linux[at:at + 8].hex()})")
        own = max(d[3] for d in diffs)
        at_scale = max(d[4] for d in diffs)
        shown = ", ".join(f"[{u}][{v}].{axis} {ulps} ulp" for u, v, axis, ulps, _ in diffs[:3])
        print(f"  {self.ARCH} {what}: {len(diffs)} coordinates differ from Linux's ({shown}"
              f"{', ...' if len(diffs) > 3 else ''}), at most {own} of their own ulps, {at_scale:.3g} at the "
              f"record's scale")
        self.measured[self.ARCH].append((what, len(diffs), own, at_scale))
        if what == HUGE_ANGLES:
            return
        self.assertLessEqual(at_scale, MAX_ULPS_AT_SCALE,
                             f"{self.ARCH}, {what}: a coordinate further from Linux's than the measured bound")

    def test_entry_points_as_a_host_calls_them(self):
        """Found by plain name; on i686 each call as a stdcall host makes it
        (bytes popped, EBX/ESI/EDI/EBP, the caller's x87 and MXCSR kept)."""
        out = self.run_jobs(["ident"])
        self.assertIn("ident name=Spyr,3 maker=KM2 suffix=-SPYR code=", out)
        self.assertIn(" id=PG_Spyr zero=0 rc=0 date=40E38FE242771660", out)
        self.assertRegex(out, r"code=[A-Za-z0-9]{32} ")

    def test_settings_table(self):
        """Every settings file of the snapshot table, half of them called
        from a caller's state that rounds upward with exceptions unmasked."""
        cases = []
        for i, keys in enumerate(snapshot_table()):
            path = self.write(f"table/{i:02d}.ini", "[Setup]\n" + "".join(k + "\n" for k in keys))
            cases.append((f"table{i:02d}", windows_path(path), i % 2 == 1, path, " ".join(keys)))
        got = self.records([c[:3] for c in cases])
        self.assertEqual(len(cases), 44)
        for name, _, _, path, keys in cases:
            with self.subTest(keys):
                self.assertSameRecord(got[name], self.linux(name, path), keys)

    def test_files_of_every_kind(self):
        typical = open(os.path.join(ROOT, "tests", "fixtures", "typical.ini"), encoding="utf-8").read()
        long_decimal = "TotalCoils=4" + "0" * 900 + "1e-900\n"
        kinds = {
            "defaults, empty section": "[Setup]\n".encode(),
            "typical": typical.encode(),
            "UTF-8 with its mark": b"\xEF\xBB\xBF" + typical.encode(),
            "UTF-16 LE": b"\xFF\xFE" + typical.encode("utf-16-le"),
            "UTF-16 BE": b"\xFE\xFF" + typical.encode("utf-16-be"),
            "invalid UTF-8": typical.encode() + b"; \xC0\n",
            "CRLF lines": typical.replace("\n", "\r\n").encode(),
            "beyond the inline buffer": (";" * 6000 + "\n" + typical).encode(),
            "a decimal only strtod reads": ("[Setup]\n" + long_decimal + "WidthTop=31\n").encode(),
            "hex, signs, junk": b"[Setup]\nWidthTop=0x28\nWidthBtm=$1E\nClockwize=-1\nCoilAR=4 ; no\nShapeNum=+3\n",
        }
        paths = {what: self.write("kinds/" + re.sub(r"\W+", "_", what) + ".ini", data) for what, data in kinds.items()}
        got = self.records([(what, windows_path(path)) for what, path in paths.items()])
        for what, path in paths.items():
            with self.subTest(what):
                self.assertSameRecord(got[what], self.linux(re.sub(r"\W+", "_", what), path), what)

    def test_paths(self):
        """What names a file and what does not: missing, a folder, devices
        and pipes, long paths, characters beyond the BMP, a lone surrogate."""
        typical = open(os.path.join(ROOT, "tests", "fixtures", "typical.ini"), "rb").read()
        plain = self.write("paths/typical.ini", typical)
        deep_dir = os.path.join(self.tmp, "paths", "d" * 120, "e" * 120)
        deep = self.write(os.path.join(deep_dir, "long.ini"), typical)
        beyond = self.write("paths/coil-\U0001F600.ini", typical)
        relative_from = os.path.join(self.tmp, "paths")
        relative = os.path.relpath(deep, relative_from).replace("/", "\\")
        self.assertGreater(len(windows_path(deep)), 260, "the long path is longer than MAX_PATH")
        self.assertGreater(len(windows_path(relative_from)) + 1 + len(relative), 260)
        lone = windows_path(os.path.join(self.tmp, "paths")) + "\\lone-\ud800.ini"
        pipe = f"\\\\.\\pipe\\spyr-test-{self.ARCH}-{os.getpid()}"
        reference = self.linux("typical", plain)
        defaults = self.linux("defaults", None)
        # The lone surrogate's file is made by Windows calls, where the file
        # system takes the name (NTFS does; Wine's Unix names cannot hold it,
        # and then nothing is there).
        lone_made = "\ncopied\n" in "\n" + self.run_jobs([f"copy {hex16(lone)} {hex16(windows_path(plain))}"])
        print(f"  {self.ARCH}: a file named with an unpaired surrogate: "
              f"{'made' if lone_made else 'refused by the file system'}")
        cases = [("null", None), ("empty", ""), ("missing", windows_path(self.tmp + "/missing.ini")),
                 ("through a missing folder", windows_path(self.tmp + "/none/typical.ini")),
                 ("a folder", windows_path(self.tmp)), ("forward slashes", windows_path(plain).replace("\\", "/")),
                 ("longer than MAX_PATH", windows_path(deep)), ("relative, longer than MAX_PATH resolved", relative),
                 ("longer than MAX_PATH, with / and ..",
                  windows_path(os.path.join(deep_dir, "..", os.path.basename(deep_dir), "long.ini")).replace("\\", "/")),
                 ("outside the BMP", windows_path(beyond)), ("an unpaired surrogate", lone), ("NUL", "NUL"),
                 ("a named pipe", pipe)]
        lines = [f"pipe {hex16(pipe)}"]
        outs = {}
        for name, path in cases:
            # Not named after the case: NUL.rec would be the device.
            outs[name] = self.write(f"out/path{len(outs)}.rec", b"")
            lines.append(f"exec {'-' if path is None else hex16(path)} {hex16(windows_path(outs[name]))}")
        self.run_jobs(lines, cwd=relative_from)
        got = {name: open(out, "rb").read() for name, out in outs.items()}
        expected = {"null": defaults, "empty": defaults, "missing": defaults, "through a missing folder": defaults,
                    "a folder": defaults, "forward slashes": reference, "longer than MAX_PATH": reference,
                    "relative, longer than MAX_PATH resolved": reference,
                    "longer than MAX_PATH, with / and ..": reference,
                    "outside the BMP": reference,
                    # Windows file names are 16-bit units: this one is a name
                    # like any other (Linux's plug-in can name no such file).
                    "an unpaired surrogate": reference if lone_made else defaults, "NUL": UNTOUCHED,
                    "a named pipe": UNTOUCHED}
        for name, _ in cases:
            with self.subTest(name):
                self.assertSameRecord(got[name], expected[name], name)

    def test_comma_locale(self):
        """The user's decimal separator, as Wine takes it from the locale of
        its environment, read once when the DLL is loaded."""
        if not comma_locale_available():
            if os.environ.get("CI"):
                self.fail(f"{COMMA} is missing (make locale generates it)")
            self.skipTest(f"{COMMA} is missing (make locale generates it)")
        env = {"LC_ALL": COMMA, "LANG": COMMA}
        lines = {"a comma decimal": "TotalCoils=45,5", "a point decimal": "TotalCoils=45.5"}
        paths = {what: self.write(f"comma/{what.replace(' ', '_')}.ini", f"[Setup]\n{line}\n")
                 for what, line in lines.items()}
        comma = self.records([(what, windows_path(p)) for what, p in paths.items()], environment=env)
        point = self.records([(what, windows_path(p)) for what, p in paths.items()])
        for what, path in paths.items():
            with self.subTest(what):
                self.assertSameRecord(comma[what], self.linux(what.replace(" ", "_") + ".comma", path, env),
                                      what + " under " + COMMA)
                self.assertSameRecord(point[what], self.linux(what.replace(" ", "_"), path), what)
        self.assertNotEqual(comma["a comma decimal"], point["a comma decimal"], "the separator was not taken")

    @contextlib.contextmanager
    def held(self, path, mode):
        """Another Wine process holds `path` open as `mode` says until the
        block ends."""
        holder = self.wine.start(self.host, [mode, hex16(windows_path(path))])
        try:
            line = holder.stdout.readline().strip()
            self.assertEqual(line, "held", f"the holder could not {mode}")
            yield
        finally:
            holder.stdin.write("\n")
            holder.stdin.close()
            holder.wait()

    def test_a_file_held_by_another_process_leaves_the_record_untouched(self):
        path = self.write("locked.ini", "[Setup]\nWidthTop=40\n")
        for mode in ("hold-exclusive", "hold-deny-read"):
            with self.subTest(mode), self.held(path, mode):
                got = self.records([("held", windows_path(path))])["held"]
                self.assertTrue(got == UNTOUCHED, f"{mode}: the record was written")
        got = self.records([("released", windows_path(path))])["released"]
        self.assertSameRecord(got, self.linux("released", path), "the file released")


class LinuxMesh:
    """The native libSpyrMesh.so and plug-in, through ctypes: the answers a
    Linux host gets."""

    def __init__(self, build):
        self.plugin = ctypes.CDLL(os.path.join(build, "libSpyr.so"))
        lib = next(f for f in sorted(os.listdir(os.path.join(build, "capi"))) if f.startswith("libSpyrMesh.so"))
        self.mesh = m = ctypes.CDLL(os.path.join(build, "capi", lib))
        p, err = ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)
        m.spyr_coil_generate.restype = p
        m.spyr_coil_generate.argtypes = [p, ctypes.c_char_p, ctypes.c_double, err]
        m.spyr_coil_generate_text.restype = p
        m.spyr_coil_generate_text.argtypes = [p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_double, err]
        m.spyr_coil_facts.restype = ctypes.c_char_p
        m.spyr_coil_facts.argtypes = [p]
        m.spyr_read_settings.restype = p
        m.spyr_read_settings.argtypes = [ctypes.c_char_p, ctypes.c_char_p, err]
        m.spyr_read_settings_text.restype = p
        m.spyr_read_settings_text.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, err]
        m.spyr_output_format.restype = ctypes.c_char_p
        m.spyr_output_format.argtypes = [ctypes.c_size_t]
        m.spyr_coil_export.restype = p
        m.spyr_coil_export.argtypes = [p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_size_t), err]
        m.spyr_coil_free.argtypes = [p]
        m.spyr_free.argtypes = [p]
        self.exec = ctypes.cast(self.plugin.PluginExecHQ2, ctypes.c_void_p)

    def answers(self, path, scale, text=None):
        """{file name: bytes} as MeshHost.exe writes them."""
        m, error = self.mesh, ctypes.c_void_p()
        if text is None:
            coil = m.spyr_coil_generate(self.exec, path.encode(), scale, ctypes.byref(error))
            settings = m.spyr_read_settings(path.encode(), b".", ctypes.byref(error))
        else:
            coil = m.spyr_coil_generate_text(self.exec, text, len(text), scale, ctypes.byref(error))
            settings = m.spyr_read_settings_text(text, len(text), b".", ctypes.byref(error))
        if not coil or not settings:
            raise RuntimeError("the Linux C interface refused the case")
        out = {"facts.json": m.spyr_coil_facts(coil), "settings.json": ctypes.string_at(settings)}
        m.spyr_free(settings)
        i = 0
        while m.spyr_output_format(i) is not None:
            name = m.spyr_output_format(i)
            size = ctypes.c_size_t()
            data = m.spyr_coil_export(coil, name, ctypes.byref(size), ctypes.byref(error))
            out["coil." + name.decode()] = ctypes.string_at(data, size.value)
            i += 1
        m.spyr_coil_free(coil)
        return out


def Shape(value):
    """A JSON answer with its non-integer numbers and the sentences that
    quote them left out: the parts that the sines' last bits cannot change."""
    if isinstance(value, dict):
        return {k: Shape(v) for k, v in value.items() if k not in ("info", "warning", "message")}
    if isinstance(value, list):
        return [Shape(v) for v in value]
    if isinstance(value, float) and not value.is_integer():
        return "number"
    return value


class MeshDllTest(unittest.TestCase):
    """libSpyrMesh.dll's answers, from the native plug-in's records, against
    libSpyrMesh.so's: the C interface's own work on Windows (the settings
    read and copied for the plug-in, the mesh, facts, findings, every
    export) byte for byte."""

    wine = build = native = linux = None

    CASES = [["CoilAR=0"], ["isCylinder=1", "CoilAR=3"], ["ShapeNum=2", "ShapeCrystallized=1", "CoilAR=1"],
             ["ShapeNum=5", "CoilAR=3"], ["TotalCoils=0"], ["WidthTop=0", "WidthBtm=0"], ["DemtTop=0", "DemtBtm=0"],
             ["WidthTop=60", "WidthBtm=8", "DemtTop=170", "DemtBtm=40", "TotalCoils=50", "CoilAR=4"],
             ["DemtTop=-2147483648", "ZPosBtm=2147483647", "TotalCoils=3e38"]]

    @classmethod
    def setUpClass(cls):
        cls.host = os.path.abspath(os.path.join(cls.build, "host", "tests", "windows", "spyr_wine_mesh_host.exe"))
        cls.dll = os.path.abspath(os.path.join(cls.build, "x86_64", "libSpyr.dll"))
        cls.tmp = os.path.abspath(os.path.join(cls.build, "wine-tmp", "mesh"))
        shutil.rmtree(cls.tmp, ignore_errors=True)
        os.makedirs(cls.tmp)
        cls.reference = Reference(cls.native)
        cls.linux = LinuxMesh(cls.native)
        # The DLL's directory, where Windows looks for the DLLs a program
        # imports, is the program's.
        shutil.copy(os.path.join(cls.build, "host", "capi", "libSpyrMesh.dll"), os.path.dirname(cls.host))

    def run_host(self, plugin, name, path, scale, text):
        out = os.path.join(self.tmp, name)
        os.makedirs(out, exist_ok=True)
        args = [windows_path(plugin), "-" if text is not None else windows_path(path), repr(scale),
                windows_path(out)] + ([windows_path(path)] if text is not None else [])
        result = self.wine.run(self.host, args)
        self.assertEqual((result.returncode, result.stdout.splitlines()[-1:]), (0, ["done"]),
                         f"{name}: {result.stdout}{result.stderr}")
        copies = [line.split() for line in result.stdout.splitlines() if line.startswith("copy ")]
        self.assertEqual(len(copies), 1, result.stdout)
        self.assertTrue(copies[0][1].startswith("C:\\users\\") and "spyr-settings-" in copies[0][1], copies[0])
        self.assertEqual(copies[0][2], "removed", f"{name}: the plug-in's settings copy was left behind")
        found = {}
        for file in os.listdir(out):
            with open(os.path.join(out, file), "rb") as f:
                found[file] = f.read()
        return found

    def check(self, name, path, scale, text=None):
        """The Linux plug-in's record through libSpyrMesh.dll: every answer
        Linux's, byte for byte, but the facts, which the host checks against
        its own generator (mingw-w64's sines) and so leaves unmeasured; then
        the Windows plug-in through it: the facts Linux's, to the digits
        written, where the records agree."""
        record = os.path.join(self.tmp, name + ".record")
        self.reference.record(path, record)
        linux = self.linux.answers(path, scale, text)
        replayed = self.run_host(record, name, path, scale, text)
        self.assertEqual(set(replayed), set(linux), name)
        for file, theirs in linux.items():
            if file != "facts.json":
                self.assertEqual(replayed[file], theirs, f"{name}: {file} differs from Linux's")
        facts = json.loads(self.run_host(self.dll, name + "-dll", path, scale, text)["facts.json"])
        self.assertFalse("record-not-settings" in json.dumps(facts), f"{name}: the host's generator disowns the record")
        return facts, json.loads(linux["facts.json"])

    def test_snapshot_settings(self):
        """A few of the snapshot's settings: each resolution's kind, flat,
        faceless and self-crossing coils, huge angles; in millimetres too."""
        for i, keys in enumerate(self.CASES):
            with self.subTest(keys):
                path = os.path.join(self.tmp, f"case{i}.ini")
                with open(path, "w") as f:
                    f.write("[Setup]\n" + "".join(k + "\n" for k in keys))
                facts, linux = self.check(f"case{i}", path, 10.0 if i % 2 else 0.0)
                # At huge angles the coils differ (HUGE_ANGLES), and so do
                # their crossings.
                if " ".join(keys) != HUGE_ANGLES:
                    self.assertEqual(Shape(facts), Shape(linux), "the facts' counts, codes and flags")

    def test_a_file_held_by_another_process_is_an_error_that_says_so(self):
        """Through the C interface, the file another Wine process holds is
        unreadable, in words that say how it is held."""
        path = os.path.join(self.tmp, "held.ini")
        with open(path, "w") as f:
            f.write("[Setup]\nWidthTop=40\n")
        holder_exe = os.path.abspath(os.path.join(self.build, "x86_64", "tests", "windows", "spyr_wine_host.exe"))
        for mode, words in (("hold-exclusive", "locked by another process"),
                            ("hold-deny-read", "shares it with no reader")):
            with self.subTest(mode):
                holder = self.wine.start(holder_exe, [mode, hex16(windows_path(path))])
                try:
                    self.assertEqual(holder.stdout.readline().strip(), "held")
                    said = self.wine.run(self.host, ["read", windows_path(path)]).stdout
                finally:
                    holder.stdin.write("\n")
                    holder.stdin.close()
                    holder.wait()
                self.assertIn("unreadable-file: ", said)
                self.assertIn(words, said)
        self.assertTrue(self.wine.run(self.host, ["read", windows_path(path)]).stdout.startswith("read: {"))

    def test_paths_that_name_no_file(self):
        """A folder and a missing file, as the C interface tells them apart,
        Linux's answers; a folder at a path longer than MAX_PATH too."""
        deep = os.path.join(self.tmp, "f" * 150, "g" * 150)
        os.makedirs(deep, exist_ok=True)
        for what, path in (("a folder", self.tmp), ("a long folder", deep),
                           ("missing", os.path.join(self.tmp, "missing.ini"))):
            with self.subTest(what):
                said = self.wine.run(self.host, ["read", windows_path(path)]).stdout.strip()
                self.assertTrue(said.startswith("read: "), said)
                mine = json.loads(said[len("read: "):])
                error = ctypes.c_void_p()
                answer = self.linux.mesh.spyr_read_settings(path.encode(), b".", ctypes.byref(error))
                theirs = json.loads(ctypes.string_at(answer))
                self.linux.mesh.spyr_free(answer)
                self.assertEqual((mine["missing"], mine["directory"]), (True, what != "missing"))
                self.assertEqual(mine, theirs)

    def test_settings_as_bytes(self):
        """spyr_coil_generate_text: the copy the plug-in reads is the
        caller's bytes (UTF-16 here), written to the user's temporary
        folder and removed."""
        typical = open(os.path.join(ROOT, "tests", "fixtures", "typical.ini"), encoding="utf-8").read()
        data = b"\xFF\xFE" + typical.encode("utf-16-le")
        path = os.path.join(self.tmp, "utf16.ini")
        with open(path, "wb") as f:
            f.write(data)
        facts, linux = self.check("text", path, 0.0, text=data)
        self.assertEqual(Shape(facts), Shape(linux))


class SpyrExeTest(unittest.TestCase):
    """spyr.exe under Wine against Linux spyr: the same meshes from the same
    records, the same --info, targets kept whole, any file name, Ctrl+C
    from a console."""

    wine = build = native = None
    FORMATS = ("obj", "stl", "ply")
    ARCH, HOST = "x86_64", "host"  # the plug-in's build and spyr.exe's
    ALL_MOMENTS = True  # for Ctrl+C

    @classmethod
    def setUpClass(cls):
        # As the zip lays it out: spyr.exe, the libSpyr.dll of its word size
        # beside it, and here the stand-in plug-in too.
        cls.info_differing = []
        cls.tmp = os.path.abspath(os.path.join(cls.build, "wine-tmp", "exe-" + cls.ARCH))
        shutil.rmtree(cls.tmp, ignore_errors=True)
        cls.bin = os.path.join(cls.tmp, "bin")
        os.makedirs(cls.bin)
        for f in ((cls.HOST, "spyr.exe"), (cls.ARCH, "libSpyr.dll"), (cls.HOST, "tests", "windows", "ReplaySpyr.dll")):
            shutil.copy(os.path.join(cls.build, *f), cls.bin)
        cls.exe = os.path.join(cls.bin, "spyr.exe")
        cls.spyr = os.path.abspath(os.path.join(cls.native, "spyr"))
        cls.reference = Reference(cls.native)

    def spyr_exe(self, args, record=None, environment=None, **kwargs):
        env = dict(environment or {}, LANG="C.UTF-8")
        if record is not None:
            env["SPYR_REPLAY_RECORD"] = windows_path(record)
            args = ["--plugin", windows_path(os.path.join(self.bin, "ReplaySpyr.dll"))] + args
        return self.wine.run(self.exe, args, env, **kwargs)

    def case_dir(self, name, keys):
        folder = os.path.join(self.tmp, name)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "s.ini")
        with open(path, "w") as f:
            f.write("[Setup]\n" + "".join(k + "\n" for k in keys))
        return folder, path

    def compare_case(self, i, keys):
        """One snapshot case: spyr.exe on the native plug-in's record
        (the stand-in) and Linux spyr, each writing OBJ, STL and PLY; then
        spyr.exe on the 64-bit DLL beside it and Linux spyr, --info."""
        folder, path = self.case_dir(f"case{i:02d}", keys)
        record = os.path.join(folder, "record")
        self.reference.record(path, record)
        outs = lambda who: [a for f in self.FORMATS for a in ("-o", os.path.join(folder, f"{who}.{f}"))]
        win = self.spyr_exe([windows_path(path)] + [windows_path(a) if a != "-o" else a for a in outs("win")],
                            record)
        lin = subprocess.run([self.spyr, path] + outs("lin"), capture_output=True, text=True)
        info_win = self.spyr_exe([windows_path(path), "--info"])
        info_lin = subprocess.run([self.spyr, path, "--info"], capture_output=True, text=True)
        return folder, win, lin, info_win, info_lin

    def test_snapshot_settings_the_same_meshes_and_info(self):
        """The meshes byte for byte from the same records (a Linux
        plug-in's, replayed by the stand-in): spyr.exe's own work, the mesh
        and its writers, compared alone. --info byte for byte from the
        DLL beside spyr.exe, whose coordinates differ from Linux's
        within an ulp (DllTest) and so do not show in its digits; the facts
        in --info come from the host's own generator, which on Windows has
        mingw-w64's sines too, so they are held on the DLL's records."""
        import concurrent.futures
        table = snapshot_table()
        self.assertEqual(len(table), 44)
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            results = list(pool.map(lambda c: self.compare_case(*c), enumerate(table)))
        compared = 0
        for keys, (folder, win, lin, info_win, info_lin) in zip(table, results):
            with self.subTest(" ".join(keys)):
                self.assertEqual(win.returncode, lin.returncode, win.stderr + lin.stderr)
                compared += lin.returncode == 0
                for f in self.FORMATS if lin.returncode == 0 else ():
                    with open(os.path.join(folder, f"win.{f}"), "rb") as a, \
                         open(os.path.join(folder, f"lin.{f}"), "rb") as b:
                        self.assertTrue(a.read() == b.read(), f"{f.upper()} differs from Linux spyr's")
                if " ".join(keys) == HUGE_ANGLES:
                    continue  # the whole grid differs there (DllTest)
                self.assertEqual(info_win.returncode, info_lin.returncode, info_win.stderr)
                if info_win.stdout != info_lin.stdout:
                    self.assertSameInfo(info_win.stdout, info_lin.stdout)
                    self.info_differing.append(" ".join(keys))
        print(f"  spyr.exe ({self.ARCH}): the same status on {len(table)} settings, the meshes of the {compared} written the same "
              f"bytes in each format as Linux spyr's; --info as Linux's on "
              f"{len(table) - 1 - len(self.info_differing)} of {len(table) - 1}, the others within an ulp of the "
              f"largest coordinate ({'; '.join(self.info_differing)})")

    NUMBER = re.compile(r"-?\d+(?:\.\d+)?(?:e[-+]?\d+)?")

    def assertSameInfo(self, windows, linux):
        """The same words; the numbers within the DLL's measured bound, one
        ulp of the largest coordinate (DllTest): where sin(k pi) should
        vanish, the bounding box's near-zero ends (10^-16) show it."""
        box = [abs(float(n)) for line in linux.splitlines() if line.startswith("bounding box:")
               for n in self.NUMBER.findall(line)]
        bound = MAX_ULPS_AT_SCALE * math.ulp(max(box, default=1.0))
        for mine, theirs in zip(windows.splitlines(), linux.splitlines()):
            self.assertEqual(self.NUMBER.sub("#", mine), self.NUMBER.sub("#", theirs), "the words differ")
            for a, b in zip(self.NUMBER.findall(mine), self.NUMBER.findall(theirs)):
                self.assertLessEqual(abs(float(a) - float(b)), bound, f"{mine!r} against {theirs!r}")
        self.assertEqual(len(windows.splitlines()), len(linux.splitlines()))

    def test_a_failed_write_keeps_every_target_whole(self):
        """A read-only target, a folder that is not there, and a second
        output that cannot be replaced (a folder at its name) after the first
        was: status 2, every target as it was, nothing left beside them."""
        folder, path = self.case_dir("failing", ["CoilAR=2"])
        earlier = b"earlier contents\n"
        kept = os.path.join(folder, "kept.obj")
        readonly = os.path.join(folder, "readonly.stl")
        os.makedirs(os.path.join(folder, "dir.ply"), exist_ok=True)
        for outputs, why in (([readonly], "read-only"),
                             ([kept, os.path.join(folder, "missing", "coil.obj")], "no such folder"),
                             ([kept, os.path.join(folder, "dir.ply")], "a folder at the second name")):
            with self.subTest(why):
                for f in (kept, readonly):
                    if os.path.exists(f):
                        os.chmod(f, 0o644)
                    with open(f, "wb") as out:
                        out.write(earlier)
                os.chmod(readonly, 0o444)
                before = sorted(os.listdir(folder))
                args = [windows_path(path)]
                for o in outputs:
                    args += ["-o", windows_path(o)]
                result = self.spyr_exe(args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertRegex(result.stderr, r"^spyr: cannot write ", result.stderr)
                for f in (kept, readonly):
                    with open(f, "rb") as got:
                        self.assertEqual(got.read(), earlier, f"{why}: {f} is not as it was")
                self.assertEqual(sorted(os.listdir(folder)), before, f"{why}: files left behind")
        os.chmod(readonly, 0o644)

    def test_ctrl_c_keeps_every_target_whole(self):
        """Ctrl+C from spyr.exe's console (spyr_wine_ctrl_c_parent) at
        moments from the plug-in's call to the commit: every target as it
        was and status 130, or, once every target was in place, every one
        new and status 0; nothing left beside them, no settings copy left
        in TMP. When the first staged file appears the commit is a hundred
        files away: that run must end by the interruption."""
        parent = os.path.abspath(os.path.join(self.build, "host", "tests", "windows", "spyr_wine_ctrl_c_parent.exe"))
        outputs = 100
        folder, settings = self.case_dir("ctrl-c", ["WidthTop=0", "WidthBtm=0"])  # small files, quick runs
        out_dir, tmp_dir = os.path.join(folder, "out"), os.path.join(folder, "tmp")
        os.makedirs(out_dir)
        os.makedirs(tmp_dir)
        names = sorted(f"f{i}.obj" for i in range(1, outputs + 1))
        args = [windows_path(settings)]
        for n in names:
            args += ["-o", windows_path(os.path.join(out_dir, n))]

        def run(watch, at):
            for n in names:
                with open(os.path.join(out_dir, n), "wb") as f:
                    f.write(b"old\n")
            what = f"sent once {watch} held {at} entries"
            result = self.wine.run(parent, [windows_path(watch), str(at), windows_path(tmp_dir),
                                            windows_path(os.path.join(folder, "out.txt")),
                                            windows_path(os.path.join(folder, "err.txt")), windows_path(self.exe),
                                            *args], {"LANG": "C.UTF-8"})
            found = re.fullmatch(r"(sent at \d+|not sent)\nstatus (\d+)\n", result.stdout)
            self.assertIsNotNone(found, f"{what}: {result.stdout}{result.stderr}")
            status = int(found.group(2))
            self.assertEqual(sorted(os.listdir(out_dir)), names, f"{what}: stray or missing files")
            self.assertEqual(os.listdir(tmp_dir), [], f"{what}: the settings copy is left")
            contents = []
            for n in names:
                with open(os.path.join(out_dir, n), "rb") as f:
                    contents.append(f.read())
            old = sum(c == b"old\n" for c in contents)
            new = sum(c.startswith(b"# spyr coil: ") for c in contents)
            self.assertTrue(old == outputs or new == outputs, f"{what}: {old} old, {new} new")
            self.assertEqual(status, 130 if old == outputs else 0, f"{what}: {found.group(1)}")
            return found.group(1), status

        started = time.monotonic()
        sent, status = run(out_dir, outputs + 1)
        self.assertEqual(status, 130, f"{sent}: the first staged file appeared, and the run went on to its end")
        later = ((tmp_dir, 1), (out_dir, 2 * outputs)) if self.ALL_MOMENTS else ()
        ended = [status] + [run(watch, at)[1] for watch, at in later]
        moments = ["staging begun"] + (["the plug-in's call", "all staged"] if later else [])
        print(f"\n  Ctrl+C: statuses {ended} ({', '.join(moments)}), {time.monotonic() - started:.1f} s", end=" ",
              file=sys.stderr)

    def test_the_settings_file_or_one_file_twice_is_refused(self):
        """Found as the same file by volume and file index, and names compared
        as Windows compares them, without case: status 2, nothing written."""
        folder, path = self.case_dir("refused", ["CoilAR=2"])
        shutil.copy(path, os.path.join(folder, "s.obj"))
        for args, words in (([os.path.join(folder, "s.obj"), "-o", os.path.join(folder, "S.OBJ")],
                             "is the settings file"),
                            ([path, "-o", os.path.join(folder, "a.obj"), "-o", os.path.join(folder, "A.obj")],
                             "is named twice")):
            with self.subTest(words):
                result = self.spyr_exe([windows_path(a) if a.startswith("/") else a for a in args])
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(words, result.stderr)
                self.assertEqual(sorted(os.listdir(folder)), ["s.ini", "s.obj"])

    def test_names_outside_ascii(self):
        """Settings and outputs named outside ASCII and outside the Basic
        Multilingual Plane, as wmain gives them: the same files as Linux
        spyr writes under the same names."""
        folder, _ = self.case_dir("names", [])
        for name in ("Feder-ü-€", "coil-\U0001F300"):
            with self.subTest(name):
                path = os.path.join(folder, name + ".ini")
                with open(path, "w") as f:
                    f.write("[Setup]\nCoilAR=3\nShapeNum=4\n")
                # The same bytes under a plain name: the record dump takes
                # plain paths.
                plain = os.path.join(folder, "plain.ini")
                shutil.copy(path, plain)
                record = os.path.join(folder, "record")
                self.reference.record(plain, record)
                win = self.spyr_exe([windows_path(path), "-o", windows_path(os.path.join(folder, name + ".obj"))],
                                    record)
                self.assertEqual(win.returncode, 0, win.stderr)
                lin = subprocess.run([self.spyr, path, "-o", os.path.join(folder, name + ".lin.obj")],
                                     capture_output=True)
                self.assertEqual(lin.returncode, 0)
                with open(os.path.join(folder, name + ".obj"), "rb") as a, \
                     open(os.path.join(folder, name + ".lin.obj"), "rb") as b:
                    self.assertTrue(a.read() == b.read(), "the OBJ differs from Linux spyr's")
                missing = self.spyr_exe([windows_path(os.path.join(folder, name + "-none.ini")), "--info"])
                self.assertIn(f"no settings file at {windows_path(os.path.join(folder, name))}-none.ini",
                              missing.stderr, "the name comes back in UTF-8")


class SuiteTest(unittest.TestCase):
    """The host side's own GoogleTest suites, built with mingw-w64 (in
    BUILD_WINDOWS/host/tests/windows, and host-i686 for 32-bit Windows),
    run under Wine."""

    wine = build = None
    ARCH, HOST = "x86_64", "host"

    def run_suite(self, name, args=(), environment=None):
        exe = os.path.abspath(os.path.join(self.build, self.HOST, "tests", "windows", name + ".exe"))
        result = self.wine.run(exe, ["--gtest_brief=1", *args], environment, cwd=os.path.dirname(exe))
        tally = [line for line in result.stdout.splitlines() if re.match(r"\[ *(PASSED|FAILED|SKIPPED) *\] \d", line)]
        print(f"\n  {name} ({self.ARCH}): {'; '.join(tally)}", end=" ", file=sys.stderr)
        self.assertEqual(result.returncode, 0, f"{name} failed under Wine:\n{result.stdout}{result.stderr}")
        return result.stdout

    def test_mesh_api(self):
        """The C interface's suites (MeshApiTest, HostLayerTest,
        SpyrSectionTest, DesignTest, CoilFindingsTest, LocaleProofTest)
        against libSpyrMesh.dll, with the libSpyr.dll of its word size beside them,
        as hosts find them; in the C locale, as ctest runs them."""
        folder = os.path.join(self.build, self.HOST, "tests", "windows")
        for dll in ((self.HOST, "capi", "libSpyrMesh.dll"), (self.ARCH, "libSpyr.dll")):
            shutil.copy(os.path.join(self.build, *dll), folder)
        out = self.run_suite("spyr_wine_mesh_api_tests", environment={"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        self.assertIn("ran in the locales: C German_Germany.1252", out, "msvcrt's German locale was tried")

    def test_staged_outputs(self):
        """spyr.exe's commit of its outputs with memory running out at each
        of its allocations: every target whole (tests/host/
        StagedOutputsTest.cpp, the Windows side)."""
        self.run_suite("spyr_wine_staged_outputs_tests")


class SpyrExeI686Test(SpyrExeTest):
    """The same for the 32-bit spyr.exe, beside the 32-bit libSpyr.dll;
    Ctrl+C at the one moment that must end the run (the handler is the
    same code, each moment costs two seconds)."""

    ARCH, HOST = "i686", "host-i686"
    ALL_MOMENTS = False


class SuiteI686Test(SuiteTest):
    ARCH, HOST = "i686", "host-i686"


class I686Test(DllTest, unittest.TestCase):
    ARCH = "i686"


class X8664Test(DllTest, unittest.TestCase):
    ARCH = "x86_64"


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[2])
    build, i386, native = sys.argv[1:]
    started = time.monotonic()
    try:
        DllTest.wine = Wine(build)
    except unittest.SkipTest as skip:
        if os.environ.get("CI"):
            sys.exit(f"windows: {skip}")
        print(f"windows: skipped: {skip}")
        return
    print(f"windows: Wine ready in {DllTest.wine.boot_seconds:.1f} s")
    I686Test.build = X8664Test.build = build
    I686Test.reference = Reference(i386)
    X8664Test.reference = Reference(native)
    MeshDllTest.wine, MeshDllTest.build, MeshDllTest.native = DllTest.wine, build, native
    SpyrExeTest.wine, SpyrExeTest.build, SpyrExeTest.native = DllTest.wine, build, native  # and the 32-bit
    SuiteTest.wine, SuiteTest.build = DllTest.wine, build
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(case)
                               for case in (I686Test, X8664Test, MeshDllTest, SpyrExeTest, SpyrExeI686Test, SuiteTest,
                                            SuiteI686Test))
    try:
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        DllTest.wine.close()
    for arch, found in DllTest.measured.items():
        usual = [f for f in found if f[0] != HUGE_ANGLES]
        print(f"windows: {arch}: {len(found)} records differ from Linux's, in grid coordinates only: "
              f"{sum(f[1] for f in usual)} coordinates, at most {max((f[3] for f in usual), default=0):.3g} ulp "
              f"at the record's scale ({max((f[2] for f in usual), default=0)} of their own), "
              f"and the whole grid at {HUGE_ANGLES}")
    failed = len(result.failures) + len(result.errors)
    print(f"windows: {result.testsRun - failed - len(result.skipped)} passed, {failed} failed, "
          f"{len(result.skipped)} skipped ({time.monotonic() - started:.0f} s)")
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
