"""Packs the add-on and the libraries it loads into a zip that Blender
installs: Preferences > Add-ons > Install up to 4.1 (it reads bl_info),
Install from Disk from 4.2 (it reads blender_manifest.toml):
    python3 blender/package.py OUT.zip LIBSPYR LIBSPYRMESH"""

import os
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


def main(out, plugin, mesh_library):
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), ADDON)
    sources = sorted(n for n in os.listdir(here) if n.endswith(".py") or n == MANIFEST)
    staged = out + ".part"
    with zipfile.ZipFile(staged, "w") as archive:
        for name in sources:
            add(archive, "%s/%s" % (ADDON, name), os.path.join(here, name), 0o644)
        add(archive, ADDON + "/lib/libSpyr.so", plugin, 0o755)
        add(archive, ADDON + "/lib/libSpyrMesh.so", mesh_library, 0o755)
    os.replace(staged, out)
    print("%s: %s with %s and %s" % (out, ", ".join(sources), plugin, mesh_library))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
