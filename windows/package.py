#!/usr/bin/env python3
"""The zip for Windows users and host developers, from what make windows
built: spyr.exe with the 64-bit plug-in beside it, and the 32-bit one in
x86/ beside the 32-bit plug-in; the plug-in for 32-bit and 64-bit hosts,
libSpyrMesh.dll for each with its import library, the headers, the coil designer page when make web built it,
and README.txt.

usage: package.py BUILD_WINDOWS [DESIGNER_HTML] OUT.zip
"""
import os
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip().splitlines()[-1])
    build, out = sys.argv[1], sys.argv[-1]
    designer = sys.argv[2] if len(sys.argv) == 4 else None
    with open(os.path.join(ROOT, "VERSION")) as f:
        version = f.read().strip()
    top = f"spyr-{version}-windows"
    files = [
        ("README.txt", os.path.join(ROOT, "windows", "README.txt")),
        ("LICENSE.txt", os.path.join(ROOT, "LICENSE")),
        # spyr.exe with the 64-bit plug-in beside it, where it looks first.
        ("spyr.exe", os.path.join(build, "host", "spyr.exe")),
        ("libSpyr.dll", os.path.join(build, "x86_64", "libSpyr.dll")),
        ("x86/libSpyr.dll", os.path.join(build, "i686", "libSpyr.dll")),
        ("x86/spyr.exe", os.path.join(build, "host-i686", "spyr.exe")),
        ("x86/libSpyrMesh.dll", os.path.join(build, "host-i686", "capi", "libSpyrMesh.dll")),
        ("x86/libSpyrMesh.dll.a", os.path.join(build, "host-i686", "capi", "libSpyrMesh.dll.a")),
        ("x64/libSpyr.dll", os.path.join(build, "x86_64", "libSpyr.dll")),
        ("x64/libSpyrMesh.dll", os.path.join(build, "host", "capi", "libSpyrMesh.dll")),
        ("x64/libSpyrMesh.dll.a", os.path.join(build, "host", "capi", "libSpyrMesh.dll.a")),
        ("include/spyr.h", os.path.join(ROOT, "include", "spyr.h")),
        ("include/spyr_mesh.h", os.path.join(ROOT, "capi", "spyr_mesh.h")),
        ("include/spyr_mesh_version.h", os.path.join(build, "host", "capi", "include", "spyr_mesh_version.h")),
    ]
    if designer and os.path.exists(designer):
        files.append(("spyr-designer.html", designer))
    missing = [src for _, src in files if not os.path.exists(src)]
    if missing:
        sys.exit("package.py: missing " + ", ".join(missing) + " (make windows builds them)")
    tmp = out + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for name, src in files:
            with open(src, "rb") as f:
                data = f.read()
            if name.endswith(".txt") or name.endswith(".h"):
                # Notepad and every editor on Windows read CRLF lines.
                data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            # A fixed time: the same inputs make the same zip.
            info = zipfile.ZipInfo(f"{top}/{name}", date_time=(2009, 9, 7, 1, 41, 40))
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    os.replace(tmp, out)
    print(f"{out}: {len(files)} files")


if __name__ == "__main__":
    main()
