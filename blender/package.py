"""Packs the add-on and the libraries it loads into a zip that Blender
installs: Preferences > Add-ons > Install up to 4.1 (it reads bl_info),
Install from Disk from 4.2 (it reads blender_manifest.toml):
    python3 blender/package.py OUT.zip LIBSPYR LIBSPYRMESH [LIBSPYR.DLL LIBSPYRMESH.DLL]
The second pair, the 64-bit Windows DLLs, makes the zip one for Linux and
Windows x86-64; the manifest's platforms then list both."""

import os
import re
import sys
import zipfile

ADDON = "spyr_coil"
MANIFEST = "blender_manifest.toml"
# Fixed times and modes, so the same inputs give the same zip.
STAMP = (2020, 1, 1, 0, 0, 0)


def add(archive, name, path, mode):
    info = zipfile.ZipInfo(name, STAMP)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = (0o100000 | mode) << 16
    with open(path, "rb") as source:
        archive.writestr(info, source.read())


def add_text(archive, name, text):
    info = zipfile.ZipInfo(name, STAMP)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = (0o100000 | 0o644) << 16
    archive.writestr(info, text.encode("utf-8"))


def manifest_for(text, platforms):
    """The source manifest with its platforms line saying what the zip holds."""
    line = "platforms = [%s]" % ", ".join('"%s"' % p for p in platforms)
    made, count = re.subn(r"(?m)^platforms = \[.*\]$", line, text)
    if count != 1:
        sys.exit("%s: no one platforms line" % MANIFEST)
    return made


def main(out, plugin, mesh_library, windows_plugin=None, windows_mesh_library=None):
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), ADDON)
    sources = sorted(n for n in os.listdir(here) if n.endswith(".py"))
    platforms = ["linux-x64"] + (["windows-x64"] if windows_plugin else [])
    with open(os.path.join(here, MANIFEST), encoding="utf-8") as f:
        manifest = manifest_for(f.read(), platforms)
    staged = out + ".part"
    with zipfile.ZipFile(staged, "w") as archive:
        for name in sources:
            add(archive, "%s/%s" % (ADDON, name), os.path.join(here, name), 0o644)
        add_text(archive, "%s/%s" % (ADDON, MANIFEST), manifest)
        add(archive, ADDON + "/lib/libSpyr.so", plugin, 0o755)
        add(archive, ADDON + "/lib/libSpyrMesh.so", mesh_library, 0o755)
        if windows_plugin:
            add(archive, ADDON + "/lib/libSpyr.dll", windows_plugin, 0o644)
            add(archive, ADDON + "/lib/libSpyrMesh.dll", windows_mesh_library, 0o644)
    os.replace(staged, out)
    print("%s: %s for %s" % (out, ", ".join(sources), ", ".join(platforms)))


if __name__ == "__main__":
    if len(sys.argv) not in (4, 6):
        sys.exit(__doc__)
    main(*sys.argv[1:])
