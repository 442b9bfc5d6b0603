"""The add-on in Debian's Blender, headless, held against spyr. run.sh
starts it with a throwaway user configuration:

    blender -b --factory-startup --python-exit-code 1 --python blender_suite.py -- ZIP OUT_DIR [PATTERN...]

The zip is installed and enabled the way a user does it; every coil is
compared with what spyr makes of the same settings.
"""

import os
import random
import sys
import tempfile
import time
import unittest

import _bpy
import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import reference  # noqa: E402
from blender_case import (MODULE, SpyrTestCase, add_coil, api, coils, counts, redo, settings_of, spyr_for,  # noqa: E402
                          undo, undo_push)

ZIP, OUT, *PATTERNS = sys.argv[sys.argv.index("--") + 1:]


def install():
    scripts = bpy.utils.user_resource("SCRIPTS")
    if not scripts.startswith(tempfile.gettempdir()) and not os.environ.get("BLENDER_USER_SCRIPTS"):
        raise RuntimeError("refusing to install into the machine's own Blender setup: " + scripts)
    assert bpy.ops.preferences.addon_install(filepath=ZIP, overwrite=True) == {"FINISHED"}
    assert bpy.ops.preferences.addon_enable(module=MODULE) == {"FINISHED"}


class A_Install(SpyrTestCase):
    def test_installed_from_the_zip_into_the_throwaway_configuration(self):
        import spyr_coil
        import spyr_coil.session

        scripts = bpy.utils.user_resource("SCRIPTS")
        self.assertEqual(os.path.dirname(spyr_coil.__file__), os.path.join(scripts, "addons", MODULE))
        self.assertIn(MODULE, bpy.context.preferences.addons.keys())
        host = spyr_coil.session.get()
        self.assertEqual(host.plugin.path, os.path.join(scripts, "addons", MODULE, "lib", "libSpyr.so"))
        self.assertEqual(host.plugin.name(), "Spyr,3")

    def test_properties_show_the_key_table(self):
        table = api().key_table()
        for rna in (bpy.ops.mesh.spyr_coil_add.get_rna_type(), bpy.types.Mesh.bl_rna.properties["spyr"].fixed_type):
            for key in table:
                with self.subTest(rna=rna.identifier, key=key["key"]):
                    prop = rna.properties[key["key"]]
                    self.assertEqual(prop.name, key["label"])
                    self.assertEqual(prop.description, key["help"])
                    if prop.type != "BOOLEAN":
                        self.assertEqual((prop.soft_min, prop.soft_max), (key["sliderMin"], key["sliderMax"]))
                        self.assertEqual(prop.default, key["default"])
                    else:
                        self.assertEqual(prop.default, bool(key["default"]))
                    if prop.type == "INT":
                        self.assertEqual((prop.hard_min, prop.hard_max), (-2**31, 2**31 - 1))


    def test_plugin_named_in_the_preferences(self):
        import spyr_coil.session

        prefs = bpy.context.preferences.addons[MODULE].preferences
        bundled = spyr_coil.session.get().plugin.path
        built = os.path.join(os.environ["SPYR_BUILD"], "libSpyr.so")
        not_a_plugin = os.path.join(os.path.dirname(bundled), "libSpyrMesh.so")  # shipped beside it
        try:
            prefs.plugin_path = built
            self.assertEqual(spyr_coil.session.get().plugin.path, built)
            add_coil(scale=0.0)
            self.assertSpyrCoil(coils()[0], [])
            # A library that is not the plug-in is passed over, and said so.
            prefs.plugin_path = not_a_plugin
            host = spyr_coil.session.get()
            self.assertEqual(host.plugin.path, bundled)
            self.assertEqual(host.passed_over, ["plug-in %s has no entry point PluginNameHQ2" % not_a_plugin])
        finally:
            prefs.plugin_path = ""
        self.assertEqual(spyr_coil.session.get().plugin.path, bundled)


class B_AddCoil(SpyrTestCase):
    CASES = [
        ("defaults", {}, 10.0),
        ("cylinder", {"isCylinder": True, "TotalCoils": 25, "WidthTop": 40, "WidthBtm": 40, "CoilAR": 4}, 0.0),
        ("triangle, rotated", {"ShapeNum": 1, "ShapeRotated": True, "CoilAR": 4, "TotalCoils": 30}, 0.0),
        ("hexagon, turned the other way", {"ShapeNum": 4, "Clockwize": -1, "CoilAR": 6}, 2.5),
        ("crystallized square", {"ShapeNum": 2, "ShapeCrystallized": True, "CoilAR": 1}, 10.0),
        ("arranged rows", {"ShapeArranged": True, "TotalCoils": 60, "CoilAR": 5, "ShapeNum": 3}, 0.0),
        ("conical", {"WidthTop": 60, "WidthBtm": 8, "DemtTop": 170, "DemtBtm": 40, "TotalCoils": 50, "CoilAR": 4},
         10.0),
        ("clamped extreme", {"WidthTop": 200, "WidthBtm": -40, "DemtTop": 254, "DemtBtm": 2**31 - 1,
                             "ZPosTop": -500, "ZPosBtm": 4000, "Clockwize": 3, "ShapeNum": 99, "CoilAR": 77}, 0.0),
        ("45.5 turns", {"TotalCoils": 455}, 10.0),
    ]

    def test_settings_table_against_spyr(self):
        for name, settings, scale in self.CASES:
            with self.subTest(name):
                before = counts()
                self.assertEqual(add_coil(scale=scale, **settings), {"FINISHED"})
                self.assertEqual(counts(), (before[0] + 1, before[1] + 1))
                obj = bpy.context.active_object
                self.assertTrue(obj.select_get())
                self.assertSpyrCoil(obj, spyr_for(settings, scale))


class C_Redo(SpyrTestCase):
    def test_redo_panel_changes_regenerate_without_leftovers(self):
        # The redo panel undoes the operator and runs it again with the
        # changed properties; so does this, with the operator Blender keeps.
        settings = {"scale": 10.0}
        undo_push("before")
        add_coil(**settings)
        after_first = counts()
        for change in ({"WidthTop": 60}, {"ShapeNum": 3, "TotalCoils": 455}, {"isCylinder": True},
                       {"scale": 2.5}):
            with self.subTest(change):
                last = bpy.context.window_manager.operators[-1]
                self.assertEqual(last.bl_idname, "MESH_OT_spyr_coil_add")
                settings.update(change)
                undo()
                self.assertEqual(coils(), [])
                add_coil(**settings)
                self.assertEqual(counts(), after_first)
                self.assertEqual(len(coils()), 1)
                scale = settings["scale"]
                self.assertSpyrCoil(coils()[0], spyr_for({k: v for k, v in settings.items() if k != "scale"}, scale))


class D_Panel(SpyrTestCase):
    def test_sidebar_changes_regenerate_in_place(self):
        add_coil(scale=0.0)
        obj = coils()[0]
        mesh_pointer = obj.data.as_pointer()
        before = counts()
        self.assertTrue(bpy.types.VIEW3D_PT_spyr_coil.poll(bpy.context))
        settings = {}
        scale = 0.0
        for name, value in (("WidthTop", 70), ("ShapeNum", 2), ("ShapeCrystallized", True), ("CoilAR", 4),
                            ("TotalCoils", 12.5), ("Clockwize", -2), ("scale", 10.0), ("isCylinder", True)):
            with self.subTest(name=name, value=value):
                setattr(settings_of(obj), name, value)
                if name == "scale":
                    scale = value
                else:
                    settings[name] = value
                self.assertEqual(settings_of(obj).message, "")
                self.assertEqual(counts(), before)
                self.assertEqual(obj.data.as_pointer(), mesh_pointer)
                self.assertSpyrCoil(obj, spyr_for(settings, scale))

    def test_exact_turns_take_any_value_the_key_reads(self):
        add_coil(scale=0.0)
        obj = coils()[0]
        for text, spyr_text in (("45.5", "45.5"), ("1234567.891", "1234567.891"), ("3e38", "3e38"),
                                ("3.3e39", "3.3e39")):
            with self.subTest(text):
                settings_of(obj).TotalCoils_text = text
                self.assertEqual(settings_of(obj).message, "")
                self.assertEqual(settings_of(obj).TotalCoils_text, repr(float(text)))
                self.assertSpyrCoil(obj, spyr_for({"TotalCoils": spyr_text}, 0))
        facts = settings_of(obj).facts
        for text in ("abc", "4e39", "45,5", ""):
            with self.subTest(text):
                settings_of(obj).TotalCoils_text = text
                self.assertIn("TotalCoils", settings_of(obj).message)
                self.assertEqual(settings_of(obj).TotalCoils_text, "3.3e+39")
                self.assertEqual(settings_of(obj).facts, facts)
        settings_of(obj).TotalCoils = 45.3  # a single-precision field, taken as typed
        self.assertEqual(settings_of(obj).TotalCoils_text, "45.3")
        self.assertSpyrCoil(obj, spyr_for({"TotalCoils": "45.3"}, 0))


class E_SaveReload(SpyrTestCase):
    def test_settings_survive_save_and_reload_and_editing_goes_on(self):
        add_coil(ShapeNum=5, WidthTop=50, scale=2.5)
        obj = coils()[0]
        settings_of(obj).TotalCoils_text = "1234567.891"
        name = obj.name
        path = os.path.join(self.folder.name, "coil.blend")
        bpy.ops.wm.save_as_mainfile(filepath=path)
        bpy.ops.wm.open_mainfile(filepath=path)
        obj = bpy.data.objects[name]
        self.assertTrue(settings_of(obj).is_coil)
        self.assertEqual((settings_of(obj).ShapeNum, settings_of(obj).WidthTop), (5, 50))
        self.assertEqual(settings_of(obj).TotalCoils_text, "1234567.891")
        self.assertAlmostEqual(settings_of(obj).scale, 2.5)
        settings = {"ShapeNum": 5, "WidthTop": 50, "TotalCoils": "1234567.891"}
        self.assertSpyrCoil(obj, spyr_for(settings, 2.5))
        before = counts()
        settings_of(obj).WidthBtm = 50
        settings["WidthBtm"] = 50
        self.assertEqual(counts(), before)
        self.assertSpyrCoil(obj, spyr_for(settings, 2.5))


class F_Import(SpyrTestCase):
    def test_files_against_spyr(self):
        utf16 = "\ufeff[Setup]\r\nWidthTop=50\r\nCoilAR=2\r\nShapeNum=1\r\n".encode("utf-16-le")
        cases = [
            # name, bytes, separator, spyr's settings besides the file, words in the warning
            ("good", b"[Setup]\nWidthTop=40\nShapeNum=3\nTotalCoils=45.5\n", ".", [], None),
            ("comma", b"[Setup]\nTotalCoils=45,5\nShapeNum=2\n", ",", [("TotalCoils", "45.5")], None),
            ("comma read with a point", b"[Setup]\nTotalCoils=45,5\nShapeNum=2\n", ".", [],
             "TotalCoils=45,5 cannot be read"),
            ("utf-16", utf16, ".", [], None),
            ("random bytes", random.Random(19).randbytes(3000), ".", [], "not valid UTF-8"),
            ("empty", b"", ".", [], "The file is empty"),
        ]
        for name, data, separator, sets, warning in cases:
            with self.subTest(name):
                path = self.file(name + ".ini", data)
                before = counts()
                result = bpy.ops.import_scene.spyr_settings("EXEC_DEFAULT", True, filepath=path,
                                                           separator=separator, scale=10.0)
                self.assertEqual(result, {"FINISHED"})
                self.assertEqual(counts(), (before[0] + 1, before[1] + 1))
                obj = bpy.context.active_object
                self.assertEqual(obj.name, bpy.path.display_name_from_filepath(path))
                self.assertSpyrCoil(obj, reference.spyr_args(path, sets=sets, scale=10.0))
                if warning:
                    self.assertIn(warning, settings_of(obj).message)
                else:
                    self.assertEqual(settings_of(obj).message, "")
                if name == "comma read with a point":
                    self.assertIn("\u201c,\u201d", settings_of(obj).message)

    def test_unreadable_files_report_spyrs_reason_and_leave_nothing(self):
        locked = self.file("locked.ini", b"[Setup]\nWidthTop=40\n")
        fifo = os.path.join(self.folder.name, "fifo.ini")
        os.mkfifo(fifo)
        missing = os.path.join(self.folder.name, "missing.ini")
        holder = reference.holding_write_lock(locked)
        try:
            for path, words in ((locked, "write-locked by another process"), (fifo, "not a regular file"),
                                (missing, None)):
                with self.subTest(path):
                    code, _, err = reference.run_spyr([path, "--info"])
                    before = counts()
                    with self.assertRaises(RuntimeError) as caught:
                        bpy.ops.import_scene.spyr_settings("EXEC_DEFAULT", True, filepath=path)
                    if words is None:
                        self.assertIn("no settings file at " + path, str(caught.exception))
                    else:
                        self.assertEqual(code, 1)
                        self.assertIn(words, err)
                        self.assertIn(err[len("spyr: "):].strip(), str(caught.exception))
                    self.assertEqual(counts(), before)
                    self.assertEqual(coils(), [])
        finally:
            holder.stdin.close()
            holder.wait()


class G_Export(SpyrTestCase):
    def test_exported_settings_read_back_by_spyr(self):
        add_coil(ShapeNum=5, Clockwize=-1, CoilAR=6, ShapeRotated=True, scale=0.0)
        obj = coils()[0]
        settings_of(obj).TotalCoils_text = "45.5"
        for separator, env in ((".", None), (",", dict(os.environ, LC_ALL="de_DE.UTF-8"))):
            with self.subTest(separator):
                path = os.path.join(self.folder.name, "%s.ini" % ("point" if separator == "." else "comma"))
                self.assertEqual(bpy.ops.export_scene.spyr_settings(filepath=path, separator=separator),
                                 {"FINISHED"})
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                self.assertTrue(text.startswith("[Setup]\n"))
                self.assertIn("TotalCoils=45%s5\n" % separator, text)
                if env is not None and not comma_locale_available():
                    if os.environ.get("CI"):
                        self.fail("locale de_DE.UTF-8 is missing; make locale generates it")
                    continue
                self.assertSpyrCoil(obj, [path], env=env)

    def test_export_needs_a_coil(self):
        bpy.ops.mesh.primitive_cube_add()
        self.assertFalse(bpy.ops.export_scene.spyr_settings.poll())


def comma_locale_available():
    import subprocess

    done = subprocess.run(["locale", "-a"], capture_output=True, text=True)
    return any(l.lower().replace("-", "") == "de_de.utf8" for l in done.stdout.split())


class G_StlExport(SpyrTestCase):
    CASES = [
        ("defaults", {}, 10.0),
        ("cylinder", {"isCylinder": True, "TotalCoils": 25, "WidthTop": 40, "WidthBtm": 40, "CoilAR": 4}, 0.0),
        ("crystallized square", {"ShapeNum": 2, "ShapeCrystallized": True, "CoilAR": 1}, 10.0),
        ("square, 5 x 257", {"ShapeNum": 2, "CoilAR": 6}, 2.5),
    ]

    def test_blenders_stl_export_is_spyrs(self):
        """Blender splits the quads into spyr's triangles: its STL export of a
        coil holds spyr's triangles, and admesh reads the same solid."""
        for name, settings, scale in self.CASES:
            with self.subTest(name):
                add_coil(scale=scale, **settings)
                ours = os.path.join(self.folder.name, "blender.stl")
                theirs = os.path.join(self.folder.name, "spyr.stl")
                self.assertEqual(bpy.ops.export_mesh.stl(filepath=ours, use_selection=True, ascii=False,
                                                         use_mesh_modifiers=False), {"FINISHED"})
                code, _, err = reference.run_spyr(spyr_for(settings, scale) + ["-o", theirs])
                self.assertEqual(code, 0, err)
                (got, got_count), (want, want_count) = reference.read_stl(ours), reference.read_stl(theirs)
                self.assertEqual(got_count, want_count)
                self.assertSame(sorted(map(turned, got)), sorted(map(turned, want)), "triangles")
                read, wanted = reference.admesh(ours), reference.admesh(theirs)
                if read is None:
                    if os.environ.get("CI"):
                        self.fail("admesh is not installed; scripts/deps.sh test installs it")
                    self.skipTest("admesh is not installed")
                self.assertEqual((read["facets"], read["disconnected"]), (wanted["facets"], wanted["disconnected"]))
                # admesh sums in single precision: the same triangles in
                # another order move its last digits (a shuffled spyr STL by
                # some 1e-6).
                self.assertLessEqual(reference.relative_error(read["volume"], wanted["volume"]), 1e-5)


def turned(triangle):
    """A triangle from its least corner on, its turn kept."""
    first = triangle.index(min(triangle))
    return triangle[first:] + triangle[:first]


class H_Undo(SpyrTestCase):
    def test_undo_and_redo_restore_settings_and_mesh(self):
        undo_push("start")
        add_coil(WidthTop=30, scale=0.0)
        name = coils()[0].name
        settings_of(coils()[0]).ShapeNum = 2
        undo_push("ShapeNum")
        settings_of(coils()[0]).WidthTop = 60
        undo_push("WidthTop")
        states = [{"WidthTop": 60, "ShapeNum": 2}, {"WidthTop": 30, "ShapeNum": 2}, {"WidthTop": 30}]
        for state in states[1:]:
            undo()
            obj = bpy.data.objects[name]
            group = settings_of(obj)
            self.assertEqual((group.WidthTop, group.ShapeNum), (state["WidthTop"], state.get("ShapeNum", 0)))
            self.assertSpyrCoil(obj, spyr_for(state, 0))
        undo()
        self.assertEqual(coils(), [])
        for state in reversed(states):
            redo()
            obj = bpy.data.objects[name]
            self.assertSpyrCoil(obj, spyr_for(state, 0))
        self.assertEqual(len(coils()), 1)
        settings_of(obj).WidthBtm = 60
        self.assertSpyrCoil(obj, spyr_for(dict(states[0], WidthBtm=60), 0))


class R_Render(SpyrTestCase):
    def test_render_the_default_coil(self):
        sys.path.insert(0, HERE)
        import render

        add_coil()
        out = os.path.join(OUT, "blender.png")
        render.render_coil(coils()[0], out)
        coloured, corners = render.coil_pixels(out)
        self.assertGreater(coloured, 0.08)  # the coil fills a good part of the frame
        self.assertEqual(corners, 0)  # and stays clear of its corners


class Z_EnableDisable(SpyrTestCase):
    def test_disable_and_enable_again(self):
        add_coil(WidthTop=77, scale=0.0)
        name = coils()[0].name
        import spyr_coil.ui as ui

        for round_ in range(2):
            with self.subTest(round=round_):
                self.assertEqual(bpy.ops.preferences.addon_disable(module=MODULE), {"FINISHED"})
                self.assertFalse(hasattr(bpy.types.Mesh, "spyr"))
                for event in ("frame_change_post", "load_post", "depsgraph_update_post"):
                    handlers = getattr(bpy.app.handlers, event)
                    self.assertFalse([h for h in handlers if h.__module__.startswith(MODULE)], event)
                self.assertFalse(hasattr(bpy.types, "VIEW3D_PT_spyr_coil"))
                self.assertIs(bpy.ops._op_call, _bpy.ops.call)  # scripts' operator calls Blender's own again
                self.assertNotIn("spyr_coil_add", dir(bpy.ops.mesh))
                self.assertNotIn("spyr_settings", dir(bpy.ops.import_scene))
                for menu, draw in ui.MENUS:
                    funcs = getattr(getattr(bpy.types, menu).draw, "_draw_funcs", [])
                    self.assertFalse([f for f in funcs if f.__name__ == draw.__name__ and
                                      f.__module__ == draw.__module__], menu)
                self.assertEqual(bpy.ops.preferences.addon_enable(module=MODULE), {"FINISHED"})
                obj = bpy.data.objects[name]
                self.assertEqual(settings_of(obj).WidthTop, 77)
                settings_of(obj).WidthBtm = 77
                self.assertSpyrCoil(obj, spyr_for({"WidthTop": 77, "WidthBtm": 77}, 0))
                add_coil(ShapeNum=1, scale=0.0)
                self.assertSpyrCoil(bpy.context.active_object, spyr_for({"ShapeNum": 1}, 0))


class TimedResult(unittest.TextTestResult):
    def startTest(self, test):
        self._started = time.monotonic()
        super().startTest(test)

    def addSuccess(self, test):
        self.stream.write("(%.1f s) " % (time.monotonic() - self._started))
        super().addSuccess(test)


def main():
    os.makedirs(OUT, exist_ok=True)
    install()
    import blender_user
    import blender_work

    blender_work.OUT = OUT
    loader = unittest.TestLoader()
    if PATTERNS:
        loader.testNamePatterns = ["*%s*" % p for p in PATTERNS]
    suite = unittest.TestSuite([loader.loadTestsFromModule(sys.modules[__name__]),
                                loader.loadTestsFromModule(blender_work),
                                loader.loadTestsFromModule(blender_user)])
    result = unittest.TextTestRunner(verbosity=2, resultclass=TimedResult, stream=sys.stdout).run(suite)
    sys.stdout.flush()
    # Blender's own exit keeps the status of an uncaught exception only.
    if not result.wasSuccessful():
        raise SystemExit(1)


main()
