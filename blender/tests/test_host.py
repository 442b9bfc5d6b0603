"""The add-on's host layer in plain Python, without Blender, against spyr.

    SPYR_BUILD=build python3 -m unittest discover -s blender/tests -p 'test_host.py'
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "spyr_coil"))
sys.path.insert(0, HERE)

BUILD = os.path.abspath(os.environ.get("SPYR_BUILD", os.path.join(HERE, "..", "..", "build")))
os.environ.setdefault("SPYR_PROGRAM", os.path.join(BUILD, "spyr"))
PLUGIN = os.path.join(BUILD, "libSpyr.so")
MESH = os.path.join(BUILD, "capi", "libSpyrMesh.so")

import host  # noqa: E402
import reference  # noqa: E402


class HostTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = host.Host(MESH, [PLUGIN])
        cls.api = cls.host.api
        cls.folder = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def path(self, name, data):
        return reference.write_file(self.folder.name, name, data)

    def assertSameCoil(self, coil, ref):
        self.assertEqual(coil.facts["info"], ref.info)
        self.assertEqual(coil.vertices, [tuple(v) for v in ref.vertices])
        self.assertEqual(coil.triangles, [tuple(t) for t in ref.triangles])
        self.assertEqual(coil.polygons, ref.faces)

    def test_plugin_is_loaded_by_name_and_identifies_itself(self):
        self.assertEqual(self.host.plugin.path, PLUGIN)
        self.assertEqual(self.host.plugin.name(), "Spyr,3")
        reg = self.host.plugin.registration()
        _, out, _ = reference.run_spyr(["--info"])
        line = next(l for l in out.splitlines() if l.startswith("registration:"))
        self.assertEqual(line.split()[1:6], [reg["makerCode"], reg["productSuffix"], reg["idCode"], reg["pluginId"],
                                             str(reg["zero"])])
        self.assertEqual(float(line.split()[6]), reg["date"])
        self.assertEqual(reg["result"], 0)

    def test_key_table_gives_the_fourteen_keys_spyr_writes(self):
        names = [k["key"] for k in self.api.key_table()]
        self.assertEqual(len(names), 14)
        text = self.api.settings_text(self.api.defaults(), ".")
        self.assertEqual([line.split("=")[0] for line in text.splitlines()[1:]], names)
        for k in self.api.key_table():
            self.assertTrue(k["label"] and k["help"], k["key"])
            self.assertLessEqual(k["sliderMin"], k["sliderMax"])

    def test_values_and_files_give_spyr_coils(self):
        cases = [
            ("defaults", {}, 0),
            ("cylinder", {"isCylinder": 1, "TotalCoils": 25, "WidthTop": 40, "WidthBtm": 40, "CoilAR": 4}, 0),
            ("crystallized square", {"ShapeNum": 2, "ShapeCrystallized": 1, "CoilAR": 1}, 2.5),
            ("45.5 turns", {"TotalCoils": 455}, 10),
            ("fraction of a turn", {"TotalCoils": 45.3, "ShapeArranged": 1, "CoilAR": 5}, 0),
        ]
        for name, settings, scale in cases:
            with self.subTest(name):
                values = self.api.defaults()
                for key, value in settings.items():
                    values[self.api.key_index(key)] = float(value)
                ref = reference.Reference(reference.spyr_args(sets=sorted(settings.items()), scale=scale))
                self.assertSameCoil(self.host.generate_values(values, scale), ref)
                written = os.path.join(self.folder.name, "written.ini")
                self.host.write_settings(values, written, ".")
                self.assertSameCoil(self.host.generate_file(written, scale), ref)
                self.assertSameCoil(self.host.generate_file(written, scale),
                                    reference.Reference(reference.spyr_args(written, scale=scale)))

    def test_unreadable_files_give_spyrs_reason_and_no_coil(self):
        locked = self.path("locked.ini", b"[Setup]\nWidthTop=40\n")
        fifo = os.path.join(self.folder.name, "fifo.ini")
        os.mkfifo(fifo)
        child = reference.holding_write_lock(locked)
        try:
            for path in (locked, fifo):
                with self.subTest(path):
                    code, _, err = reference.run_spyr([path, "--info"])
                    self.assertEqual(code, 1)
                    with self.assertRaises(host.HostError) as caught:
                        self.host.read_file(path, ".")
                    self.assertEqual("spyr: %s\n" % caught.exception, err)
                    with self.assertRaises(host.HostError) as caught:
                        self.host.generate_file(path, 0)
                    self.assertEqual("spyr: %s\n" % caught.exception, err)
        finally:
            child.stdin.close()
            child.wait()
        # Unlocked, the same file reads.
        self.assertEqual(self.host.generate_file(locked, 0).facts["info"],
                         reference.Reference([locked]).info)

    def test_missing_file_is_said_by_read_file(self):
        with self.assertRaisesRegex(host.HostError, "no settings file at"):
            self.host.read_file(os.path.join(self.folder.name, "nothing.ini"), ".")

    def test_read_file_takes_the_chosen_separator(self):
        path = self.path("comma.ini", b"[Setup]\nTotalCoils=45,5\n")
        turns = self.api.key_index("TotalCoils")
        comma = self.host.read_file(path, ",")["keys"][turns]
        point = self.host.read_file(path, ".")["keys"][turns]
        self.assertEqual((comma["readable"], comma["value"]), (True, 45.5))
        self.assertEqual((point["readable"], point["otherSeparator"], point["value"]), (False, True, 40))

    def test_settings_written_in_a_comma_locale_read_back_there(self):
        # The plug-in takes its separator from the locale when it is loaded;
        # libSpyrMesh says the same separator in the same process.
        code = ("import sys; sys.path[:0] = sys.argv[1:3]\n"
                "import host\n"
                "h = host.Host(sys.argv[3], [sys.argv[4]])\n"
                "v = h.api.defaults(); v[0] = 45.5\n"
                "h.write_settings(v, sys.argv[5], h.separator())\n"
                "print(h.separator())\n")
        out = os.path.join(self.folder.name, "comma-locale.ini")
        env = dict(os.environ, LC_ALL="de_DE.UTF-8")
        done = subprocess.run([sys.executable, "-c", code, os.path.join(HERE, "..", "spyr_coil"), HERE, MESH, PLUGIN,
                               out], capture_output=True, text=True, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        if done.stdout.strip() != ",":
            if os.environ.get("CI"):
                self.fail("locale de_DE.UTF-8 is missing; make locale generates it")
            self.skipTest("locale de_DE.UTF-8 is not installed")
        with open(out, encoding="utf-8") as f:
            self.assertIn("TotalCoils=45,5\n", f.read())
        self.assertEqual(reference.Reference([out], env=env).info,
                         reference.Reference(reference.spyr_args(sets=[("TotalCoils", "45.5")])).info)

    def test_the_scale_is_written_in_spyrs_section_and_read_back(self):
        for scale, section in ((25.0, b"\n[Spyr]\nScale=25\n"), (0.0, None)):
            with self.subTest(scale=scale):
                target = os.path.join(self.folder.name, "scaled.ini")
                self.host.write_settings(self.api.defaults(), target, ".", scale)
                with open(target, "rb") as f:
                    written = f.read()
                if section is None:
                    self.assertNotIn(b"[Spyr]", written)
                else:
                    self.assertIn(section, written)
                read = self.api.read_settings(target, ".")["scale"]
                self.assertEqual((read["found"], read["value"]), (section is not None, scale or None))

    def test_export_replaces_a_file_whole(self):
        target = self.path("old.ini", b"old")
        self.host.write_settings(self.api.defaults(), target, ".")
        with open(target, "rb") as f:
            written = f.read()
        self.assertTrue(written.startswith(b"[Setup]\n"))
        self.assertFalse([n for n in os.listdir(self.folder.name) if n.endswith(".tmp")])
        # A value no key holds (isCylinder=2): nothing is written.
        with self.assertRaises(host.HostError):
            self.host.write_settings(self.api.defaults()[:-1] + [2.0], target, ".")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), written)
        self.assertFalse([n for n in os.listdir(self.folder.name) if n.endswith(".tmp")])

    def test_plugin_search_order_and_failures(self):
        bundled = os.path.join(self.folder.name, "bundled")
        self.assertEqual(host.plugin_candidates("/my/libSpyr.so", bundled)[:2],
                         ["/my/libSpyr.so", os.path.join(bundled, "libSpyr.so")])
        other = host.Host(MESH)
        self.assertIsNone(other.plugin)
        # A library without the entry points is passed over with the reason.
        self.assertTrue(other.load_plugin(["/nonexistent/libSpyr.so", MESH, PLUGIN]))
        self.assertEqual(other.plugin.path, PLUGIN)
        self.assertFalse(other.load_plugin(["/nonexistent/libSpyr.so", MESH]))
        self.assertIn("no plug-in at /nonexistent/libSpyr.so", other.plugin_error)
        self.assertIn("has no entry point PluginNameHQ2", other.plugin_error)
        with self.assertRaisesRegex(host.HostError, "not loaded"):
            other.generate_values(self.api.defaults(), 0)

    def test_corner_uvs_come_from_the_grid(self):
        for name, settings in (("capped", {}), ("cylinder", {"isCylinder": 1, "CoilAR": 4}),
                               ("square, 5 x 257", {"ShapeNum": 2, "CoilAR": 6})):
            with self.subTest(name):
                values = self.api.defaults()
                for key, value in settings.items():
                    values[self.api.key_index(key)] = float(value)
                coil = self.host.generate_values(values, 0)
                grid = coil.facts["grid"]
                step = (1.0 / (grid[0] - 1), 1.0 / (grid[1] - 1))
                uvs = coil.uvs
                self.assertEqual(len(uvs), 2 * len(coil.indices))
                self.assertTrue(all(0.0 <= x <= 1.0 for x in uvs))
                # A triangle's corners lie in one grid cell: per corner, not
                # per vertex, even where the seam closes the tube.
                for t in range(0, len(coil.indices), 3):
                    for axis in (0, 1):
                        span = [uvs[2 * (t + k) + axis] for k in range(3)]
                        self.assertLessEqual(max(span) - min(span), step[axis] + 1e-6)
                # A welded vertex keeps its row; its corners differ in u only
                # at the seam (0 and 1) or at a cap's centre, which is a
                # whole row.
                corners = {}
                for i, vertex in enumerate(coil.indices):
                    corners.setdefault(vertex, set()).add((uvs[2 * i], uvs[2 * i + 1]))
                seam = 0
                for vertex, uv in corners.items():
                    self.assertEqual(len({v for _, v in uv}), 1, uv)
                    us = {u for u, _ in uv}
                    row = next(iter(uv))[1]
                    if len(us) > 1 and row not in (0.0, 1.0):
                        self.assertEqual(us, {0.0, 1.0}, uv)
                        seam += 1
                # Every row between the first and the last closes at the seam.
                self.assertEqual(seam, grid[1] - 2)

    def test_faces_are_the_grids_with_their_corners_uvs(self):
        cases = (
            # name, settings, capped, whether every grid cell keeps its face
            ("capped", {}, True, True),
            ("cylinder", {"isCylinder": 1, "CoilAR": 4}, False, True),
            ("square, 5 x 257", {"ShapeNum": 2, "CoilAR": 6}, True, True),
            # Welded down to the square's corners: far fewer faces than cells.
            ("crystallized square", {"ShapeNum": 2, "ShapeCrystallized": 1, "CoilAR": 1}, True, False),
        )
        for name, settings, capped, whole in cases:
            with self.subTest(name):
                values = self.api.defaults()
                for key, value in settings.items():
                    values[self.api.key_index(key)] = float(value)
                coil = self.host.generate_values(values, 0)
                nu, nv = coil.facts["grid"]
                faces = coil.polygons
                self.assertEqual(len(faces), coil.facts["faces"])
                if whole:
                    self.assertEqual(len(faces), (nu - 1) * (nv - 1))  # a face a grid cell, none lost
                self.assertEqual(len(coil.face_uvs), 2 * len(coil.faces))
                quads = [f for f in faces if len(f) == 4]
                fans = [f for f in faces if len(f) == 3]
                self.assertEqual(len(quads) + len(fans), len(faces))
                # A row collapsed to a point at each capped end: a fan of
                # triangles around it; everything else is quads.
                self.assertGreater(len(quads), 3 * len(fans))
                if whole:
                    self.assertEqual(len(fans), 2 * (nu - 1) if capped else 0)
                uses = {}
                for f in fans:
                    for v in f:
                        uses[v] = uses.get(v, 0) + 1
                hubs = [v for v, n in uses.items() if n == len(fans) // 2]
                self.assertEqual(len(hubs), 2 if capped else 0, uses)
                self.assertTrue(all(len(set(f) & set(hubs)) == 1 for f in fans))
                # The same surface as the triangles: each quad split along its
                # first diagonal, each fan's triangle as it is.
                split = [t for q in quads for t in ((q[0], q[1], q[2]), (q[0], q[2], q[3]))] + fans
                self.assertEqual(sorted(split), sorted(coil.triangles))
                # Each corner's UV is its grid point: a quad's four are one
                # cell's corners, and the triangles' corners say the same.
                step = (1.0 / (nu - 1), 1.0 / (nv - 1))
                of_triangles = {}
                for t, corners in enumerate(coil.triangles):
                    of_triangles[corners] = [tuple(coil.uvs[6 * t + 2 * k:6 * t + 2 * k + 2]) for k in range(3)]
                at = 0
                for face in faces:
                    uv = [tuple(coil.face_uvs[2 * (at + k):2 * (at + k) + 2]) for k in range(len(face))]
                    at += len(face)
                    if len(face) == 4:
                        self.assertEqual(len(set(uv)), 4, uv)
                        for axis in (0, 1):
                            self.assertAlmostEqual(max(p[axis] for p in uv) - min(p[axis] for p in uv), step[axis],
                                                   places=6)
                        self.assertEqual(of_triangles[face[:3]], uv[:3])
                        self.assertEqual(of_triangles[(face[0], face[2], face[3])], [uv[0], uv[2], uv[3]])
                    else:
                        self.assertEqual(of_triangles[face], uv)

    def test_generations_write_no_file_of_the_add_ons(self):
        # In a process of its own with a private TMPDIR: Python's audit
        # events show every file the add-on's code would open for writing,
        # and the folder what the library leaves of its private copy.
        code = ("import json, os, sys; sys.path[:0] = sys.argv[1:3]\n"
                "import host\n"
                "h = host.Host(sys.argv[3], [sys.argv[4]])\n"
                "written = []\n"
                "def watch(event, args):\n"
                "    if event == 'open':\n"
                "        path, mode, flags = args\n"
                "        if (isinstance(mode, str) and set(mode) & set('wax+')) or (\n"
                "                isinstance(flags, int) and flags & (os.O_WRONLY | os.O_RDWR | os.O_CREAT)):\n"
                "            written.append(str(path))\n"
                "    elif event in ('tempfile.mkstemp', 'tempfile.mkdtemp', 'os.mkdir', 'os.rename', 'os.remove'):\n"
                "        written.append('%s %s' % (event, args[0]))\n"
                "sys.addaudithook(watch)\n"
                "v = h.api.defaults()\n"
                "made = []\n"
                "for turns in (40, 455, 125):\n"
                "    v[0] = turns\n"
                "    made.append(h.generate_values(v, 10.0).facts['spring']['askedTurns'])\n"
                "left = sorted(os.listdir(os.environ['TMPDIR']))\n"
                "os.environ['TMPDIR'] = os.path.join(os.environ['TMPDIR'], 'gone')\n"
                "try:\n"
                "    h.generate_values(v, 10.0)\n"
                "    refused = None\n"
                "except host.HostError as error:\n"
                "    refused = error.code\n"
                "print(json.dumps({'written': written, 'left': left, 'made': made, 'refused': refused}))\n")
        with tempfile.TemporaryDirectory() as private:
            env = dict(os.environ, TMPDIR=private)
            done = subprocess.run([sys.executable, "-c", code, os.path.join(HERE, "..", "spyr_coil"), HERE, MESH,
                                   PLUGIN], capture_output=True, text=True, env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            answer = json.loads(done.stdout)
            self.assertEqual(os.listdir(private), [])
        self.assertEqual(answer["made"], [4, 45.5, 12.5])  # the values reached the plug-in
        self.assertEqual(answer["written"], [])
        self.assertEqual(answer["left"], [])
        # The one copy made is the library's, in TMPDIR: where it cannot be
        # made, the library says so.
        self.assertEqual(answer["refused"], "temporary-file")

    def test_settings_in_memory_read_as_a_file_of_those_bytes(self):
        utf16 = "\ufeff[Setup]\r\nWidthTop=50\r\nTotalCoils=45,5\r\n".encode("utf-16-le")
        cases = [
            ("good", b"[Setup]\nWidthTop=40\nShapeNum=3\nTotalCoils=45.5\n", "."),
            ("comma read with a point", b"[Setup]\nTotalCoils=45,5\n", "."),
            ("comma", b"[Setup]\nTotalCoils=45,5\n", ","),
            ("utf-16", utf16, ","),
            ("NUL inside", b"[Setup]\nWidthTop=4\x000\nShapeNum=2\n", "."),
            ("not text", bytes(range(256)) * 4, "."),
            ("no [Setup]", b"[Other]\nWidthTop=40\n", "."),
            ("empty", b"", "."),
        ]
        for name, data, separator in cases:
            with self.subTest(name):
                from_file = self.host.read_file(self.path("memory.ini", data), separator)
                in_memory = self.host.read_text(data, separator)
                for answer in (from_file, in_memory):
                    answer["notes"] = [(n.code, str(n), n.details) for n in answer["notes"]]
                self.assertEqual(in_memory, from_file)
        self.assertEqual(self.host.read_text(b"", ".")["notes"][0].code, "empty")

    def test_failures_and_notes_carry_codes(self):
        fifo = os.path.join(self.folder.name, "codes.fifo")
        os.mkfifo(fifo)
        os.mkdir(os.path.join(self.folder.name, "sub"))
        for call, code in ((lambda: self.host.read_file(fifo, "."), "unreadable-file"),
                           (lambda: self.host.generate_file(fifo, 0), "unreadable-file"),
                           (lambda: self.host.read_file(os.path.join(self.folder.name, "none.ini"), "."), "no-file"),
                           (lambda: self.host.read_file(os.path.join(self.folder.name, "sub"), "."), "directory"),
                           (lambda: self.api.read_value(0, "1", ""), "separator"),
                           (lambda: self.api.decimal_text(float("inf"), "."), "value"),
                           (lambda: self.host.generate_values(self.api.defaults(), float("nan")), "scale"),
                           (lambda: self.host.generate_values(self.api.defaults(), -1.0), "scale"),
                           (lambda: self.host.generate_values(self.api.defaults(), 1e300), "scale-too-large"),
                           (lambda: host.Host(MESH).generate_values(self.api.defaults(), 0), "plugin-not-loaded"),
                           (lambda: host.Plugin(MESH), "plugin-entry-point")):
            with self.subTest(code):
                with self.assertRaises(host.HostError) as caught:
                    call()
                self.assertEqual(caught.exception.code, code, str(caught.exception))
                self.assertNotIn("--scale", str(caught.exception))
        path = self.path("comma-notes.ini", b"[Setup]\nTotalCoils=45,5\nWidthTop=4.0\n")
        notes = self.host.read_file(path, ".")["notes"]
        self.assertEqual([n.code for n in notes], ["unreadable-value", "unreadable-value"])
        self.assertEqual(notes[0].details, {"key": "TotalCoils", "text": "45,5", "default": "40",
                                            "otherSeparator": True})
        self.assertTrue(isinstance(notes[1], str) and notes[1].startswith("WidthTop=4.0 cannot be read"))
        self.assertEqual(self.host.read_file(self.path("empty.ini", b""), ".")["notes"][0].code, "empty")

    def test_answers_do_not_follow_the_process_locale(self):
        # A Python host that sets its locale, as an application may.
        code = ("import json, locale, sys; sys.path[:0] = sys.argv[1:3]\n"
                "locale.setlocale(locale.LC_ALL, '')\n"
                "import host\n"
                "h = host.Host(sys.argv[3], [sys.argv[4]])\n"
                "c = h.generate_values(h.api.defaults(), 2.5)\n"
                "print(json.dumps([locale.localeconv()['decimal_point'], c.facts['volume'], c.facts['info'],\n"
                "                  h.api.read_scale('2.5', '.')['value'], h.api.decimal_text(1.5, ',')]))\n")
        here = self.host.generate_values(self.api.defaults(), 2.5).facts
        ran = []
        for name in ("de_DE.UTF-8", "ps_AF.UTF-8"):
            env = dict(os.environ, LC_ALL=name)
            done = subprocess.run([sys.executable, "-c", code, os.path.join(HERE, "..", "spyr_coil"), HERE, MESH,
                                   PLUGIN], capture_output=True, text=True, env=env)
            if "unsupported locale setting" in done.stderr:
                if os.environ.get("CI") and name == "de_DE.UTF-8":
                    self.fail("locale de_DE.UTF-8 is missing; make locale generates it")
                continue
            self.assertEqual(done.returncode, 0, done.stderr)
            mark, volume, info, scale, text = json.loads(done.stdout)
            self.assertNotEqual(mark, ".", name)
            self.assertEqual((volume, info, scale, text), (here["volume"], here["info"], 2.5, "1,5"), name)
            ran.append(name)
        if not ran:
            self.skipTest("neither de_DE.UTF-8 nor ps_AF.UTF-8 is installed")

    def test_shortest_float32_decimal(self):
        import struct

        for typed in (45.3, 0.1, 455.0, 1e-5, 3.4028235e38, -2.75, 0.0):
            as_float = struct.unpack("<f", struct.pack("<f", typed))[0]
            self.assertEqual(host.shortest_float32_decimal(as_float), typed)


if __name__ == "__main__":
    unittest.main()
