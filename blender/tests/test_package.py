"""The add-on's zip as Blender 4.2 and later install it: its
blender_manifest.toml held against the manifest's documented schema (Blender
manual, Extensions > How to Create Extensions > Manifest; the tags page), and
against the legacy bl_info that Blender up to 4.1 reads.

    SPYR_ZIP=build/spyr-blender.zip python3 -m unittest discover -s blender/tests -p 'test_package.py'
"""

import ast
import os
import re
import tomllib
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
ADDON = os.path.join(HERE, "..", "spyr_coil")
ZIP = os.environ.get("SPYR_ZIP", os.path.join(ROOT, "build", "spyr-blender.zip"))

REQUIRED = {"schema_version": str, "id": str, "version": str, "name": str, "tagline": str, "maintainer": str,
            "type": str, "blender_version_min": str, "license": list}
OPTIONAL = {"blender_version_max": str, "website": str, "copyright": list, "tags": list, "platforms": list,
            "wheels": list, "permissions": dict, "build": dict}
PLATFORMS = {"windows-x64", "windows-arm64", "macos-x64", "macos-arm64", "linux-x64"}
PERMISSIONS = {"files", "network", "clipboard", "camera", "microphone"}
ADD_ON_TAGS = {"3D View", "Add Curve", "Add Mesh", "Animation", "Bake", "Camera", "Compositing", "Development",
               "Game Engine", "Geometry Nodes", "Grease Pencil", "Import-Export", "Lighting", "Material",
               "Modeling", "Mesh", "Node", "Object", "Paint", "Pipeline", "Physics", "Render", "Rigging", "Scene",
               "Sculpt", "Sequencer", "System", "Text Editor", "Tracking", "User Interface", "UV"}
# semver.org's expression.
SEMVER = re.compile(r"^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)"
                    r"(?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?"
                    r"(?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$")


def terse_problem(text):
    """What is wrong with a one-line text of the manifest (a tagline, a
    permission's reason): up to 64 characters, not ending in punctuation."""
    if len(text) > 64:
        return "longer than 64 characters"
    if text != text.strip() or not text:
        return "empty or padded"
    if not (text[-1].isalnum() or text[-1] in ")]}"):
        return "ends with punctuation"
    return None


def bl_info():
    with open(os.path.join(ADDON, "__init__.py"), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(getattr(t, "id", None) == "bl_info" for t in node.targets):
            return ast.literal_eval(node.value)
    raise AssertionError("no bl_info")


class ManifestTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with zipfile.ZipFile(ZIP) as archive:
            cls.names = archive.namelist()
            cls.raw = archive.read("spyr_coil/blender_manifest.toml")
        cls.manifest = tomllib.loads(cls.raw.decode("utf-8"))

    def test_the_zip_holds_the_manifest_beside_the_add_on(self):
        # The source manifest, but for the platforms the zip's libraries are for.
        with open(os.path.join(ADDON, "blender_manifest.toml"), "rb") as f:
            source = f.read()
        strip = re.compile(rb"(?m)^platforms = .*$")
        self.assertEqual(strip.sub(b"", self.raw), strip.sub(b"", source))
        self.assertIn("spyr_coil/__init__.py", self.names)
        # One folder inside the archive, as the manual allows.
        self.assertEqual({n.split("/")[0] for n in self.names}, {"spyr_coil"})

    def test_fields_against_the_documented_schema(self):
        m = self.manifest
        for key, kind in REQUIRED.items():
            with self.subTest(key):
                self.assertIn(key, m)
                self.assertIsInstance(m[key], kind)
        for key, value in m.items():
            with self.subTest(key):
                self.assertIn(key, {**REQUIRED, **OPTIONAL}, "not a manifest field")
                if key in OPTIONAL:
                    self.assertIsInstance(value, OPTIONAL[key])
                # Every value present is filled: no "" and no [].
                self.assertTrue(value not in ("", [], {}), "empty")
        self.assertEqual(m["schema_version"], "1.0.0")
        self.assertTrue(m["id"].isidentifier() and "__" not in m["id"] and not m["id"].startswith("_")
                        and not m["id"].endswith("_"), m["id"])
        self.assertRegex(m["version"], SEMVER)
        self.assertEqual(m["type"], "add-on")
        self.assertIsNone(terse_problem(m["tagline"]), m["tagline"])
        self.assertFalse(re.search(r"[\x00-\x1f\x7f-\x9f]", m["name"] + m["maintainer"]))
        minimum = m["blender_version_min"]
        self.assertRegex(minimum, r"^\d+\.\d+\.\d+$")
        self.assertGreaterEqual(tuple(int(n) for n in minimum.split(".")), (4, 2, 0))
        self.assertTrue(m["license"] and all(isinstance(x, str) and x.startswith("SPDX:") for x in m["license"]))
        self.assertLessEqual(set(m.get("tags", [])), ADD_ON_TAGS)
        self.assertLessEqual(set(m.get("platforms", [])), PLATFORMS)
        for name, reason in m.get("permissions", {}).items():
            with self.subTest(permission=name):
                self.assertIn(name, PERMISSIONS)
                self.assertIsNone(terse_problem(reason), reason)

    def test_the_manifest_says_what_the_zip_and_the_project_say(self):
        m = self.manifest
        info = bl_info()
        self.assertEqual(m["id"], "spyr_coil")
        self.assertEqual(m["name"], info["name"])
        with open(os.path.join(ROOT, "VERSION"), encoding="utf-8") as f:
            version = f.read().strip()
        self.assertEqual(m["version"], version)
        self.assertEqual(".".join(str(n) for n in info["version"]), version)
        with open(os.path.join(ROOT, "LICENSE"), encoding="utf-8") as f:
            self.assertIn("MIT", f.read())
        self.assertEqual(m["license"], ["SPDX:MIT"])
        # The libraries in the zip are Linux x86-64 ELF files and, where
        # the manifest lists Windows, x86-64 PE DLLs; nothing else.
        windows = "windows-x64" in m["platforms"]
        self.assertEqual(m["platforms"], ["linux-x64"] + (["windows-x64"] if windows else []))
        libraries = {n for n in self.names if n.startswith("spyr_coil/lib/")}
        dlls = {"spyr_coil/lib/libSpyr.dll", "spyr_coil/lib/libSpyrMesh.dll"}
        self.assertEqual(libraries, {"spyr_coil/lib/libSpyr.so", "spyr_coil/lib/libSpyrMesh.so"} | (dlls if windows else set()))
        with zipfile.ZipFile(ZIP) as archive:
            for name in ("spyr_coil/lib/libSpyr.so", "spyr_coil/lib/libSpyrMesh.so"):
                header = archive.read(name)[:20]
                self.assertEqual(header[:4], b"\x7fELF", name)
                self.assertEqual(header[4], 2, name)  # 64-bit
                self.assertEqual(int.from_bytes(header[18:20], "little"), 62, name)  # x86-64
            for name in sorted(dlls) if windows else ():
                data = archive.read(name)
                self.assertEqual(data[:2], b"MZ", name)
                pe = int.from_bytes(data[0x3C:0x40], "little")
                self.assertEqual(data[pe:pe + 4], b"PE\0\0", name)
                self.assertEqual(int.from_bytes(data[pe + 4:pe + 6], "little"), 0x8664, name)  # x86-64
                characteristics = int.from_bytes(data[pe + 22:pe + 24], "little")
                self.assertTrue(characteristics & 0x2000, name + " is a DLL")
        # Reading and writing settings files is the one permission asked.
        self.assertEqual(set(m["permissions"]), {"files"})


if __name__ == "__main__":
    unittest.main()
