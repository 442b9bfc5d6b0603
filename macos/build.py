#!/usr/bin/env python3
"""Builds the plug-in for the Mac on Debian, without a Mac SDK, and checks it.

usage: build.py OUTDIR

OUTDIR/libSpyr.dylib is the library to ship: one universal file of three
slices, each also in OUTDIR/SLICE/libSpyr.dylib. Every step fails the build
on any surprise.

The i386 slice:
- Debian's clang compiles the plug-in's sources freestanding: no C or C++
  library header, no exceptions, no unwind tables, no C++ runtime; every
  call to the system is declared by hand in platform/Darwin.cpp after
  platform/DarwinAbi.h.
- The deployment target is 10.6: lld writes only compressed dyld info
  (LC_DYLD_INFO_ONLY), which dyld reads from 10.6 on, and 10.6 is the first
  release whose stat() is the 64-bit-inode one by default. O_CLOEXEC came
  only with 10.7, so the descriptor is marked close-on-exec with F_SETFD.
- The sources are merged into one module with everything but the three
  entry points internalised, because ld64.lld.darwinold (lld-13, the one
  LLVM linker that still writes i386 Mach-O) writes non-lazy pointers
  between objects as zeros and sends calls to weak definitions astray; it
  also crashes on __compact_unwind, hence no unwind tables.
- libSystem is a text stub (.tbd) made from the committed import list
  (macos/imports-i386.txt): the link fails on any other import, and the
  built file's imports (llvm-nm -u) must equal the list.
- macos/postlink.py adds what the linker leaves out: the stubs' text
  rebases and LC_UUID. The linker puts the __TEXT sections at the end of
  their page; a pad section of the right size brings them up to the
  header, where the readers of rebase info that take a segment's start from
  its first section (llvm-objdump 13 to 16) still find each fix-up in a
  section.

The x86_64 and arm64 slices, for today's Macs, are linked by the current
ld64.lld (lld-14), which writes both correctly: the same one module, the
same checks, no repair. Their deployment targets are 10.7 (x86_64: the
first with O_CLOEXEC) and 11.0 (arm64: the first Mac on arm64). lld-14
writes classic dyld info (LC_DYLD_INFO_ONLY, no chained fix-ups) and signs
the arm64 slice ad hoc (LC_CODE_SIGNATURE), without which macOS runs no
arm64 code. -ffp-contract=off everywhere: arm64 would otherwise fuse
multiplies and adds, and its coordinates would part from the other
builds' in the last bit.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXPORTS = os.path.join(ROOT, "plugin", "exports.txt")

# The plug-in's sources; each other source in these rooms is for hosts.
PLUGIN_SOURCES = [
    "platform/Darwin.cpp",
    "settings/ShapeSettings.cpp",
    "settings/SetupKeys.cpp",
    "settings/ValueForms.cpp",
    "settings/Utf.cpp",
    "settings/IniText.cpp",
    "settings/IniLines.cpp",
    "settings/SetupSection.cpp",
    "settings/SettingsFile.cpp",
    "settings/DecimalSeparator.cpp",
    "settings/Separator.cpp",  # used by hosts alone, but kept freestanding; unused, it is dropped
    "settings/RegLoad.cpp",
    "geometry/ARSet.cpp",
    "geometry/Clamp.cpp",
    "geometry/CoilPlan.cpp",
    "geometry/wiSet.cpp",
    "geometry/CircleProfile.cpp",
    "geometry/PolygonProfile.cpp",
    "geometry/Execute.cpp",
    "plugin/sSpyr.cpp",
    "plugin/FloatEnv.cpp",
]
HOST_SOURCES = {"platform/Linux.cpp", "platform/HostFilesPosix.cpp", "platform/HostFilesWindows.cpp",
                "settings/SetupText.cpp", "settings/KeyCaptions.cpp"}
# The plug-in's Windows side: its platform calls and its DLL entry point.
WINDOWS_SOURCES = {"platform/Windows.cpp", "plugin/DllEntry.cpp"}

WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-Wshadow", "-Wconversion", "-Wsign-conversion", "-Werror"]
FREESTANDING = ["-std=c++17", "-ffreestanding", "-nostdinc++", "-nostdlibinc", "-DSPYR_FREESTANDING", "-DNDEBUG",
                "-fno-exceptions", "-fno-rtti", "-fno-unwind-tables", "-fno-asynchronous-unwind-tables",
                "-fno-stack-protector", "-fvisibility=hidden", "-ffp-contract=off", "-O2"]

SLICES = {
    "i386": {"triple": "i386-apple-macosx10.6", "min": "10.6", "linker": "ld64.lld.darwinold-13", "cpu": "I386"},
    "x86_64": {"triple": "x86_64-apple-macosx10.7", "min": "10.7", "linker": "ld64.lld-14", "cpu": "X86_64"},
    "arm64": {"triple": "arm64-apple-macos11.0", "min": "11.0", "linker": "ld64.lld-14", "cpu": "ARM64"},
}

TOOLS = ["clang++", "llvm-link", "opt", "llvm-mc", "llvm-nm", "llvm-objdump", "llvm-lipo-14",
         "ld64.lld.darwinold-13", "ld64.lld-14"]


class Failed(Exception):
    pass


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise Failed(f"{' '.join(args)}\n{result.stdout}{result.stderr}")
    return result.stdout


def version():
    with open(os.path.join(ROOT, "VERSION")) as f:
        text = f.read().strip()
    if not re.fullmatch(r"\d+\.\d+\.\d+", text):
        raise Failed(f"VERSION is not x.y.z: {text!r}")
    return text


def identification_code():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        found = re.search(r'set\(SPYR_ID_CODE "([^"]+)" CACHE', f.read())
    if not found:
        raise Failed("CMakeLists.txt sets no SPYR_ID_CODE")
    return found.group(1)


def check_source_list():
    """A new source in a plug-in room must be listed here, one way or the other."""
    found = set()
    for room in ("platform", "settings", "geometry", "plugin"):
        for name in os.listdir(os.path.join(ROOT, room)):
            if name.endswith(".cpp"):
                found.add(f"{room}/{name}")
    unlisted = found - set(PLUGIN_SOURCES) - HOST_SOURCES - WINDOWS_SOURCES
    if unlisted:
        raise Failed(f"sources neither in the plug-in, host-only nor Windows' in macos/build.py: {sorted(unlisted)}")


def imports(slice_name):
    with open(os.path.join(ROOT, "macos", f"imports-{slice_name}.txt")) as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def write_tbd(path, arch, symbols):
    listed = ", ".join(f"'{s}'" for s in symbols)
    with open(path, "w") as f:
        f.write(f"""--- !tapi-tbd-v3
archs: [ {arch} ]
platform: macosx
install-name: /usr/lib/libSystem.B.dylib
current-version: 1.0
compatibility-version: 1.0
exports:
  - archs: [ {arch} ]
    symbols: [ {listed} ]
...
""")


def compile_module(slice_name, work):
    """The plug-in as one object, all but the three entry points internal."""
    triple = SLICES[slice_name]["triple"]
    defines = [f'-DSPYR_VERSION="{version()}"', f'-DSPYR_ID_CODE="{identification_code()}"']
    bitcode = []
    for source in PLUGIN_SOURCES:
        out = os.path.join(work, source.replace("/", "_") + ".bc")
        run(["clang++", "-target", triple, "-flto", *FREESTANDING, *WARNINGS, *defines, "-I", ROOT, "-I",
             os.path.join(ROOT, "include"), "-c", os.path.join(ROOT, source), "-o", out])
        bitcode.append(out)
    merged = os.path.join(work, "merged.bc")
    run(["llvm-link", *bitcode, "-o", merged])
    with open(EXPORTS) as f:
        entries = [line.strip().lstrip("_") for line in f if line.strip()]
    internal = os.path.join(work, "internal.bc")
    run(["opt", "-passes=internalize,globaldce", f"-internalize-public-api-list={','.join(entries)}", merged, "-o",
         internal])
    optimised = os.path.join(work, "optimised.bc")
    run(["opt", "-O2", internal, "-o", optimised])
    obj = os.path.join(work, "plugin.o")
    run(["clang", "-target", triple, "-O2", "-fno-unwind-tables", "-fno-asynchronous-unwind-tables", "-c", optimised,
         "-o", obj])
    return obj


def first_section_gap(dylib):
    """Bytes between the load commands' end and the first section."""
    with open(dylib, "rb") as f:
        data = f.read()
    ncmds, sizeofcmds = struct.unpack_from("<2I", data, 16)
    pos, first = 28, None
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<2I", data, pos)
        if cmd == 0x1:  # LC_SEGMENT
            nsects = struct.unpack_from("<I", data, pos + 48)[0]
            for s in range(nsects):
                offset = struct.unpack_from("<I", data, pos + 56 + 68 * s + 40)[0]
                if offset and (first is None or offset < first):
                    first = offset
        pos += size
    return first - (28 + sizeofcmds)


def link(slice_name, work, obj, tbd, out, pad):
    info = SLICES[slice_name]
    objects = [obj]
    if pad:
        source = os.path.join(work, "pad.s")
        with open(source, "w") as f:
            f.write(f".section __TEXT,__pad\n.space {pad}\n")
        objects.append(os.path.join(work, "pad.o"))
        run(["llvm-mc", "-triple", info["triple"], "-filetype=obj", source, "-o", objects[-1]])
    v = version()
    if slice_name == "i386":
        target = ["-macosx_version_min", info["min"], "-sdk_version", info["min"]]
    else:
        target = ["-platform_version", "macos", info["min"], info["min"]]
    run([info["linker"], "-arch", slice_name, "-dylib", *target, "-install_name", "@rpath/libSpyr.dylib",
         "-current_version", v, "-compatibility_version", v, "-exported_symbols_list", EXPORTS, *objects, tbd,
         "-o", out])


def build_slice(outdir, slice_name):
    work = os.path.join(outdir, slice_name, "work")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    obj = compile_module(slice_name, work)
    tbd = os.path.join(work, "libSystem.tbd")
    write_tbd(tbd, slice_name, imports(slice_name))
    out = os.path.join(outdir, slice_name, "libSpyr.dylib")
    if slice_name != "i386":
        link(slice_name, work, obj, tbd, out, 0)
        check(out, slice_name)
        return out
    first = os.path.join(work, "first.dylib")
    link("i386", work, obj, tbd, first, 0)
    # Room kept for the pad section's own header (68 bytes), LC_UUID (24) and
    # the first section's alignment (up to 15).
    # the first section's alignment (up to 15); a page more when the sections
    # already crowd the header.
    pad = (first_section_gap(first) - 68 - 24 - 16 - 8) % 0x1000 // 16 * 16
    linked = os.path.join(work, "linked.dylib")
    link("i386", work, obj, tbd, linked, pad)
    run([sys.executable, os.path.join(ROOT, "macos", "postlink.py"), linked, out])
    check(out, "i386")
    return out


def check(dylib, slice_name):
    """The shipped file's properties, read with LLVM's own readers."""
    headers = run(["llvm-objdump", "--macho", "--private-headers", dylib])
    problems = []
    want_cpu = SLICES[slice_name]["cpu"]
    if not re.search(rf"MH_MAGIC(_64)?\s+{want_cpu}\s+\S+\s+\S+\s+DYLIB\s", headers):
        problems.append(f"not an {slice_name} MH_DYLIB")
    v = version()
    id_dylib = re.search(r"cmd LC_ID_DYLIB\n.*\n\s+name (\S+) .*\n.*\n\s+current version (\S+)\n"
                         r"compatibility version (\S+)", headers)
    if not id_dylib or id_dylib.groups() != ("@rpath/libSpyr.dylib", v, v):
        problems.append(f"LC_ID_DYLIB is not @rpath/libSpyr.dylib {v}: {id_dylib and id_dylib.groups()}")
    # arm64 Macs started at 11.0, which takes LC_BUILD_VERSION instead.
    wanted = ["LC_UUID", "LC_DYLD_INFO_ONLY"]
    wanted += ["LC_BUILD_VERSION", "LC_CODE_SIGNATURE"] if slice_name == "arm64" else ["LC_VERSION_MIN_MACOSX"]
    for command in wanted:
        if f"cmd {command}\n" not in headers:
            problems.append(f"no {command}")
    if "cmd LC_DYLD_CHAINED_FIXUPS" in headers:
        problems.append("chained fix-ups, which the emulator test does not read")
    used = run(["llvm-objdump", "--macho", "--dylibs-used", dylib]).splitlines()[1:]
    used = [line.split()[0] for line in used if line.strip()]
    if used != ["@rpath/libSpyr.dylib", "/usr/lib/libSystem.B.dylib"]:
        problems.append(f"depends on more than libSystem: {used}")
    sections = set(re.findall(r"sectname (\S+)", headers))
    for unwanted in ("__compact_unwind", "__unwind_info", "__eh_frame", "__gcc_except_tab"):
        if unwanted in sections:
            problems.append(f"has {unwanted}")
    exported = run(["llvm-nm", "-g", "--defined-only", dylib]).split()[2::3]
    with open(EXPORTS) as f:
        entries = sorted(line.strip() for line in f if line.strip())
    if sorted(exported) != entries:
        problems.append(f"exports {sorted(exported)}, not {entries}")
    weak = run(["llvm-nm", "-m", "--defined-only", dylib])
    if "weak" in weak:
        problems.append("has weak definitions")
    undefined = sorted(run(["llvm-nm", "-u", dylib]).split())
    listed = sorted(imports(slice_name))
    if undefined != listed:
        problems.append(f"imports differ from macos/imports-{slice_name}.txt: "
                        f"more {sorted(set(undefined) - set(listed))}, fewer {sorted(set(listed) - set(undefined))}")
    readable = subprocess.run(["llvm-objdump", "--macho", "--private-headers", "--rebase", "--bind", "--lazy-bind",
                               "--weak-bind", "--exports-trie", dylib], capture_output=True, text=True)
    if readable.returncode != 0 or "error" in readable.stderr:
        problems.append(f"llvm-objdump cannot read it: {readable.stderr.strip()}")
    if problems:
        raise Failed(f"{dylib}:\n  " + "\n  ".join(problems))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: build.py OUTDIR")
    outdir = os.path.abspath(sys.argv[1])
    try:
        missing = [tool for tool in TOOLS if shutil.which(tool) is None]
        if missing:
            raise Failed(f"missing tools: {missing} (scripts/deps.sh macos installs them)")
        check_source_list()
        slices = [build_slice(outdir, name) for name in SLICES]
        universal = os.path.join(outdir, "libSpyr.dylib")
        run(["llvm-lipo-14", "-create", *slices, "-output", universal])
        run(["llvm-lipo-14", universal, "-verify_arch", *SLICES])
    except Failed as why:
        sys.exit(f"macos/build.py: {why}")
    print(f"{universal}: {', '.join(SLICES)}, each checked")


if __name__ == "__main__":
    main()
