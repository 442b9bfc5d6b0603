"""The add-on as a Blender user expects it: edits in every mode, drivers,
linked animated coils, the user's UV map, Convert from a script, a first
coil the size of Blender's primitives, Add in Edit Mode, a plug-in chosen but
not used, animated precision, presets and the function for scripts."""

import contextlib
import os
import tempfile

import bpy

from blender_case import (MODULE, UV_MAP, SpyrTestCase, add_coil, api, clean_file, counts, positions, settings_of,
                          spyr_for, window_context)
from blender_work import active, panel, select_only
import reference


def add_without_scale(**props):
    """Add ▸ Mesh ▸ Spyr Coil as the menu calls it, the scale not given."""
    every = {k["key"]: k["default"] for k in api().key_table()}
    every.update(props)
    return bpy.ops.mesh.spyr_coil_add("EXEC_DEFAULT", True, **every)


def use_millimetres():
    units = bpy.context.scene.unit_settings
    units.system, units.length_unit, units.scale_length = "METRIC", "MILLIMETERS", 0.001


@contextlib.contextmanager
def printed():
    """What Blender prints meanwhile (its reports, in the background), as
    text in the list it yields."""
    import sys

    taken = []
    sys.stdout.flush()
    with tempfile.TemporaryFile() as out:
        kept = os.dup(1), os.dup(2)
        os.dup2(out.fileno(), 1)
        os.dup2(out.fileno(), 2)
        try:
            yield taken
        finally:
            sys.stdout.flush()
            os.dup2(kept[0], 1)
            os.dup2(kept[1], 2)
            os.close(kept[0])
            os.close(kept[1])
            out.seek(0)
            taken.append(out.read().decode("utf-8", "replace"))


class S_EditMode(SpyrTestCase):
    def test_leaving_edit_mode_makes_the_coil_of_its_settings_and_the_file_opens_as_saved(self):
        add_coil(scale=0.0)
        obj = active()
        with window_context():
            bpy.ops.object.mode_set(mode="EDIT")
            settings_of(obj).TotalCoils = 30
            bpy.ops.object.mode_set(mode="OBJECT")
        self.assertEqual(settings_of(obj).message, "")
        self.assertSpyrCoil(obj, spyr_for({"TotalCoils": 30}, 0))
        kept, name = positions(obj.data), obj.name
        path = os.path.join(self.folder.name, "coil.blend")
        bpy.ops.wm.save_as_mainfile(filepath=path)
        bpy.ops.wm.open_mainfile(filepath=path)
        obj = bpy.data.objects[name]
        self.assertSame(positions(obj.data), kept, "vertices after reopening")
        self.assertEqual(settings_of(obj).message, "")

    def test_a_frame_change_in_edit_mode_is_made_on_leaving_it(self):
        add_coil(scale=0.0)
        obj = active()
        group = settings_of(obj)
        for frame, top in ((1, 0), (2, 128)):
            group.ZPosTop = top
            group.keyframe_insert("ZPosTop", frame=frame)
        bpy.context.scene.frame_set(1)
        with window_context():
            bpy.ops.object.mode_set(mode="EDIT")
            bpy.context.scene.frame_set(2)
            bpy.ops.object.mode_set(mode="OBJECT")
        self.assertEqual(group.message, "")
        self.assertSpyrCoil(obj, spyr_for({"ZPosTop": 128}, 0))

    def test_an_edit_of_the_mesh_in_edit_mode_refuses_the_change_with_a_message(self):
        import bmesh

        add_coil(scale=0.0)
        obj = active()
        with window_context():
            bpy.ops.object.mode_set(mode="EDIT")
            settings_of(obj).WidthTop = 60
            edit = bmesh.from_edit_mesh(obj.data)
            edit.verts.ensure_lookup_table()
            edit.verts[5].co.z += 0.25
            bmesh.update_edit_mesh(obj.data)
            bpy.ops.object.mode_set(mode="OBJECT")
        self.assertIn("Regenerate", settings_of(obj).message)
        self.assertAlmostEqual(obj.data.vertices[5].co.z - positions(obj.data)[5][2], 0.0)
        self.assertEqual(bpy.ops.object.spyr_regenerate(), {"FINISHED"})
        self.assertSpyrCoil(obj, spyr_for({"WidthTop": 60}, 0))


class S_Drivers(SpyrTestCase):
    def test_a_driver_that_gives_no_number_is_refused_by_name(self):
        scene = bpy.context.scene
        for key, expression, said in (("TotalCoils", "float('nan')", "nan"), ("TotalCoils", "float('inf')", "inf"),
                                      ("WidthTop", "float('nan')", "nan"), ("WidthTop", "-float('inf')", "-inf"),
                                      ("WidthTop", "1e39", "1e+39")):
            with self.subTest(key=key, expression=expression):
                clean_file()
                add_coil(scale=0.0)
                obj = active()
                kept = positions(obj.data)
                curve = obj.data.driver_add("spyr." + key)
                curve.driver.expression = expression
                scene.frame_set(2)
                message = settings_of(obj).message
                self.assertIn(key, message)
                self.assertIn("gives %s," % said, message)
                self.assertIn(expression, message)
                self.assertIn("stays as made with %s %r" % (key, 40.0 if key == "TotalCoils" else 20.0), message)
                self.assertSame(positions(obj.data), kept, "vertices")
                curve.driver.expression = "25"  # mended: the coil follows it
                scene.frame_set(3)
                self.assertEqual(settings_of(obj).message, "")
                self.assertSpyrCoil(obj, spyr_for({key: 25}, 0))

    def test_a_drivers_own_result_is_taken_past_the_sliders_range(self):
        add_coil(scale=0.0)
        obj = active()
        curve = obj.data.driver_add("spyr.TotalCoils")
        curve.driver.expression = "1e39"
        bpy.context.scene.frame_set(2)
        self.assertEqual(settings_of(obj).message, "")
        self.assertSpyrCoil(obj, spyr_for({"TotalCoils": "1e39"}, 0))


class S_Messages(SpyrTestCase):
    def test_a_refused_value_is_named_with_the_rule_it_breaks(self):
        add_coil(scale=10.0)
        group = settings_of(active())
        for name, value, words in (("scale", -1.0, "scale: -1.0 is below 0: a scale is 0 or more; it stays 10.0"),
                                   ("TotalCoils", float("inf"), "TotalCoils: inf is not a finite number"),
                                   ("TotalCoils_text", "abc", "TotalCoils: \u201cabc\u201d is not a number "
                                    "TotalCoils reads; it stays 40.0")):
            with self.subTest(name):
                group.message = ""
                setattr(group, name, value)
                self.assertIn(words, group.message)
                self.assertNotIn("nan", group.message)


class S_LinkedAnimated(SpyrTestCase):
    def linked_instance(self):
        add_coil(scale=0.0)
        spring = active()
        spring.name = "Spring"
        props = bpy.data.collections.new("Props")
        bpy.context.scene.collection.children.link(props)
        for collection in spring.users_collection:
            collection.objects.unlink(spring)
        props.objects.link(spring)
        group = settings_of(spring)
        for frame, top in ((1, 0), (11, 200)):
            group.ZPosTop = top
            group.keyframe_insert("ZPosTop", frame=frame)
        library = os.path.join(self.folder.name, "props.blend")
        bpy.ops.wm.save_as_mainfile(filepath=library)
        bpy.ops.wm.read_homefile(use_empty=True)
        with bpy.data.libraries.load(library, link=True) as (_, target):
            target.collections = ["Props"]
        instance = bpy.data.objects.new("Props instance", None)
        instance.instance_type = "COLLECTION"
        instance.instance_collection = target.collections[0]
        bpy.context.scene.collection.objects.link(instance)
        return instance

    def test_a_linked_coil_says_why_it_stays_and_an_override_animates(self):
        instance = self.linked_instance()
        bpy.context.scene.frame_set(11)
        select_only(instance)
        self.assertTrue(bpy.types.VIEW3D_PT_spyr_coil.poll(bpy.context))
        offered, text, _, _ = panel(instance)
        self.assertIn("Spring", text)
        self.assertIn("library override", text)
        self.assertIn("object.make_override_library", offered)
        with window_context():
            self.assertEqual(bpy.ops.object.make_override_library(), {"FINISHED"})
        spring = next(o for o in bpy.data.objects if o.name == "Spring" and o.library is None)
        for frame, top in ((1, 0), (11, 200), (6, 100)):
            bpy.context.scene.frame_set(frame)
            self.assertSpyrCoil(spring, spyr_for({"ZPosTop": top}, 0))


class S_ScaleInTheFile(SpyrTestCase):
    def test_export_then_import_keeps_the_scale(self):
        add_coil(scale=25.0, WidthTop=40)
        path = os.path.join(self.folder.name, "spring.ini")
        self.assertEqual(bpy.ops.export_scene.spyr_settings(filepath=path, separator="."), {"FINISHED"})
        with open(path, encoding="utf-8") as f:
            self.assertIn("[Spyr]\nScale=25\n", f.read())
        read = api().read_settings(path, ".")
        self.assertEqual((read["scale"]["readable"], read["scale"]["value"]), (True, 25.0))
        for given, scale, said in ((None, 25.0, ""), (2.5, 2.5, "the file keeps 25")):
            with self.subTest(given=given):
                extra = {} if given is None else {"scale": given}
                self.assertEqual(bpy.ops.import_scene.spyr_settings("EXEC_DEFAULT", True, filepath=path, **extra),
                                 {"FINISHED"})
                obj = active()
                self.assertEqual(settings_of(obj).scale, scale)
                self.assertSpyrCoil(obj, reference.spyr_args(path, scale=scale))
                if said:
                    self.assertIn(said, settings_of(obj).message)
                else:
                    self.assertEqual(settings_of(obj).message, "")

    def test_a_file_without_a_readable_scale_takes_the_scenes(self):
        for name, data, words in (("none", b"[Setup]\nWidthTop=40\n", None),
                                  ("unreadable", b"[Setup]\nWidthTop=40\n[Spyr]\nScale=big\n", "big")):
            with self.subTest(name):
                path = self.file(name + ".ini", data)
                bpy.ops.import_scene.spyr_settings("EXEC_DEFAULT", True, filepath=path)
                obj = active()
                self.assertEqual(settings_of(obj).scale, 0.0)  # a metre scene: model units
                self.assertSpyrCoil(obj, reference.spyr_args(path, scale=0.0))
                if words:
                    self.assertIn(words, settings_of(obj).message)


class S_UvMap(SpyrTestCase):
    def test_edits_to_spyr_uv_are_kept_as_a_map_of_the_users(self):
        add_coil(scale=0.0)
        obj = active()
        mesh = obj.data
        mesh.uv_layers[UV_MAP].data[0].uv = (0.5, 0.5)
        made = [0.0] * (2 * len(mesh.loops))
        settings_of(obj).TotalCoils = 41
        mesh.uv_layers[UV_MAP].data.foreach_get("uv", made)
        edited = [name for name in mesh.uv_layers.keys() if name != UV_MAP]
        self.assertEqual(len(edited), 1)
        self.assertEqual(tuple(mesh.uv_layers[edited[0]].data[0].uv), (0.5, 0.5))
        self.assertIn(edited[0], settings_of(obj).message)
        self.assertNotEqual(tuple(made[:2]), (0.5, 0.5))
        self.assertEqual(mesh.uv_layers.active.name, edited[0])
        settings_of(obj).CoilAR = 4  # another grid: the user's map is handed on, Spyr UV made afresh
        self.assertEqual(sorted(mesh.uv_layers.keys()), sorted([UV_MAP, edited[0]]))
        self.assertEqual(mesh.uv_layers.active.name, edited[0])

    def test_a_deleted_spyr_uv_stays_deleted_beside_the_users_own(self):
        add_coil(scale=0.0)
        mesh = active().data
        mesh.uv_layers.remove(mesh.uv_layers[UV_MAP])
        mine = mesh.uv_layers.new(name="Mine")
        mesh.uv_layers.active = mine
        mine.active_render = True
        for name, value in (("TotalCoils", 41), ("CoilAR", 4)):
            setattr(settings_of(active()), name, value)
            self.assertEqual(mesh.uv_layers.keys(), ["Mine"])
            self.assertTrue(mesh.uv_layers["Mine"].active and mesh.uv_layers["Mine"].active_render)


class S_ConvertFromAScript(SpyrTestCase):
    def test_convert_to_mesh_from_a_script_detaches(self):
        add_coil(scale=0.0)
        obj = active()
        self.assertEqual(bpy.ops.object.convert(target="MESH"), {"FINISHED"})
        self.assertFalse(settings_of(obj).is_coil)
        clean_file()
        add_coil(scale=0.0)
        original = active()
        self.assertEqual(bpy.ops.object.convert(target="MESH", keep_original=True), {"FINISHED"})
        copy = active()
        self.assertIsNot(copy, original)
        self.assertFalse(settings_of(copy).is_coil)
        self.assertTrue(settings_of(original).is_coil)
        settings_of(original).WidthTop = 60
        self.assertSpyrCoil(original, spyr_for({"WidthTop": 60}, 0))


class S_Faces(SpyrTestCase):
    def test_quads_where_spyrs_obj_has_them(self):
        settings = {"TotalCoils": 45.3, "ShapeNum": 2, "CoilAR": 1, "WidthTop": 40}
        add_coil(scale=0.0, **settings)
        sides = [p.loop_total for p in active().data.polygons]
        self.assertEqual((sides.count(4), sides.count(3)), (896, 128))
        self.assertSpyrCoil(active(), spyr_for(dict(settings, TotalCoils="45.3"), 0))


class S_FirstCoil(SpyrTestCase):
    def test_the_first_coil_is_a_primitives_size_and_exact_millimetres_in_a_millimetre_scene(self):
        add_without_scale()
        obj = active()
        self.assertEqual(settings_of(obj).scale, 0.0)
        self.assertTrue(all(1.0 < d < 3.0 for d in obj.dimensions), tuple(obj.dimensions))
        self.assertIn("Model units: about the size of Blender's own primitives", panel(obj)[1])
        clean_file()
        use_millimetres()
        add_without_scale()
        obj = active()
        self.assertEqual(settings_of(obj).scale, 10.0)
        self.assertSpyrCoil(obj, spyr_for({}, 10.0))
        self.assertIn("Millimetres, exact", panel(obj)[1])


class S_AddInEditMode(SpyrTestCase):
    def test_add_in_edit_mode_adds_geometry_to_the_edited_mesh(self):
        bpy.ops.mesh.primitive_cube_add(location=(2, 0, 0))
        cube = active()
        before = counts()
        with window_context():
            bpy.ops.object.mode_set(mode="EDIT")
            self.assertTrue(bpy.ops.mesh.spyr_coil_add.poll())
            self.assertEqual(add_coil(scale=0.0), {"FINISHED"})
            bpy.ops.object.mode_set(mode="OBJECT")
        ref = reference.Reference(spyr_for({}, 0))
        self.assertEqual(counts(), before)
        self.assertFalse(settings_of(cube).is_coil)
        mesh = cube.data
        self.assertEqual(len(mesh.vertices), 8 + ref.numbers["vertices"])
        self.assertEqual(len(mesh.polygons), 6 + len(ref.faces))
        # The coil where the 3D cursor is, in world space; only it selected.
        added = [cube.matrix_world @ v.co for v in mesh.vertices[8:]]
        want = [tuple(v) for v in ref.vertices]
        self.assertLess(max(abs(a - b) for p, q in zip(added, want) for a, b in zip(p, q)), 1e-5)
        self.assertEqual([v.select for v in mesh.vertices], [False] * 8 + [True] * ref.numbers["vertices"])


class S_PluginNotUsed(SpyrTestCase):
    def test_a_plug_in_chosen_but_not_used_is_said_in_the_sidebar_and_the_reports(self):
        import spyr_coil.session

        prefs = bpy.context.preferences.addons[MODULE].preferences
        bundled = spyr_coil.session.get().plugin.path
        text_file = self.file("notes.so", b"not a library\n")
        folder = os.path.join(self.folder.name, "folder")
        os.mkdir(folder)
        wrong = [os.path.join(self.folder.name, "missing.so"), folder, text_file, "libm.so.6",
                 os.path.join(os.path.dirname(bundled), "libSpyrMesh.so")]
        add_coil(scale=0.0)
        try:
            for path in wrong:
                with self.subTest(path):
                    prefs.plugin_path = path
                    with printed() as out:
                        add_coil(scale=0.0)
                    self.assertIn("Warning: The plug-in chosen in the preferences is not used", out[0])
                    self.assertIn(bundled, out[0])
                    text = panel(active())[1]
                    self.assertIn("not used", text)
            prefs.plugin_path = os.path.join(os.environ["SPYR_BUILD"], "libSpyr.so")
            with printed() as out:
                add_coil(scale=0.0)
            self.assertNotIn("not used", out[0])
            self.assertNotIn("not used", panel(active())[1])
        finally:
            prefs.plugin_path = ""


class S_AnimatedPrecision(SpyrTestCase):
    def test_an_animated_decimal_key_says_it_keeps_the_sliders_precision(self):
        add_coil(scale=0.0)
        obj = active()
        group = settings_of(obj)
        group.TotalCoils_text = "55.123456789"
        self.assertNotIn("single precision", panel(obj)[1])
        group.keyframe_insert("TotalCoils", frame=1)
        self.assertIn("Animated: each keyframe holds the slider's single precision", panel(obj)[1])


class T_Presets(SpyrTestCase):
    def test_shipped_presets_make_their_springs(self):
        import spyr_coil.presets as presets

        paths = bpy.utils.preset_paths(presets.SUBDIR)
        found = {os.path.splitext(f)[0]: os.path.join(p, f) for p in paths for f in os.listdir(p)}
        for name, settings in presets.SHIPPED.items():
            with self.subTest(name):
                clean_file()
                add_coil(scale=0.0)
                obj = active()
                path = found[bpy.path.display_name_to_filepath(name)]
                self.assertEqual(bpy.ops.script.execute_preset(filepath=path, menu_idname=presets.MENU),
                                 {"FINISHED"})
                keys = {k: v for k, v in settings.items() if k != "scale"}
                self.assertEqual(settings_of(obj).message, "")
                self.assertSpyrCoil(obj, spyr_for(keys, settings["scale"]))

    def test_save_load_and_remove_a_preset(self):
        import spyr_coil.presets as presets

        add_coil(scale=2.5, WidthTop=60, ShapeNum=3)
        obj = active()
        settings_of(obj).TotalCoils_text = "45.123456789"
        self.assertEqual(bpy.ops.object.spyr_coil_preset_add(name="My spring"), {"FINISHED"})
        path = os.path.join(presets.folder(), "My_spring.py")
        self.assertTrue(os.path.isfile(path))
        settings_of(obj).WidthTop = 20
        settings_of(obj).TotalCoils_text = "40"
        settings_of(obj).scale = 10.0
        self.assertEqual(bpy.ops.script.execute_preset(filepath=path, menu_idname=presets.MENU), {"FINISHED"})
        group = settings_of(obj)
        self.assertEqual((group.WidthTop, group.ShapeNum, group.TotalCoils_text), (60, 3, "45.123456789"))
        self.assertSpyrCoil(obj, spyr_for({"WidthTop": 60, "ShapeNum": 3, "TotalCoils": "45.123456789"}, 2.5))
        self.assertIn("object.spyr_coil_preset_add", panel(obj)[0])
        self.assertEqual(bpy.ops.object.spyr_coil_preset_add(name="My spring", remove_name=True), {"FINISHED"})
        self.assertFalse(os.path.exists(path))


class T_MakeCoil(SpyrTestCase):
    def test_make_coil_gives_a_live_coil_of_its_settings(self):
        import spyr_coil

        collection = bpy.data.collections.new("Springs")
        bpy.context.scene.collection.children.link(collection)
        before = counts()
        obj = spyr_coil.make_coil({"TotalCoils": "45.123456789", "WidthTop": 40, "ShapeRotated": True,
                                   "ShapeNum": 2}, scale=2.5, name="Made", collection=collection,
                                  location=(1, 2, 3))
        self.assertEqual(counts(), (before[0] + 1, before[1] + 1))
        self.assertEqual((obj.name, tuple(obj.location), list(obj.users_collection)), ("Made", (1, 2, 3),
                                                                                       [collection]))
        settings = {"TotalCoils": "45.123456789", "WidthTop": 40, "ShapeRotated": 1, "ShapeNum": 2}
        self.assertSpyrCoil(obj, spyr_for(settings, 2.5))
        settings_of(obj).WidthBtm = 40
        self.assertSpyrCoil(obj, spyr_for(dict(settings, WidthBtm=40), 2.5))
        self.assertEqual(settings_of(spyr_coil.make_coil()).scale, 0.0)  # a metre scene: model units

    def test_make_coil_refuses_what_the_keys_do_not_take_and_leaves_nothing(self):
        import spyr_coil

        before = counts()
        for settings, scale, error, words in (({"Turns": 4}, 0.0, KeyError, "Turns"),
                                              ({"TotalCoils": float("nan")}, 0.0, ValueError, "TotalCoils"),
                                              ({"TotalCoils": "45,5"}, 0.0, ValueError, "TotalCoils"),
                                              ({}, -1.0, ValueError, "scale"),
                                              ({}, 1e300, RuntimeError, "1e+300")):
            with self.subTest(settings=settings, scale=scale):
                with self.assertRaises(error) as caught:
                    spyr_coil.make_coil(settings, scale=scale)
                self.assertIn(words, str(caught.exception))
                self.assertEqual(counts(), before)


class T_Millimetres(SpyrTestCase):
    SPRINGS = [
        # name, the operator's sizes
        ("20 x 30 mm, 2 mm wire, 6 turns", dict(outer_top=20, outer_btm=20, wire_top=2, wire_btm=2, free_height=30,
                                                turns=6)),
        ("conical", dict(outer_top=12, outer_btm=24, wire_top=1.5, wire_btm=2.5, free_height=40, turns=8)),
        ("square wire by pitch", dict(outer_top=16, outer_btm=16, wire_top=2, wire_btm=2, free_height=25, pitch=5,
                                      corners=4, direction="-1")),
    ]
    FACTS = {"outer_top": "outerTop", "outer_btm": "outerBtm", "wire_top": "wireTop", "wire_btm": "wireBtm",
             "free_height": "freeHeight", "turns": "turns", "pitch": "pitch"}

    def test_millimetre_sizes_through_the_librarys_design(self):
        import json

        for name, sizes in self.SPRINGS:
            with self.subTest(name):
                clean_file()
                add_coil(scale=0.0)
                obj = active()
                self.assertIn("object.spyr_design_millimetres", panel(obj)[0])
                self.assertEqual(bpy.ops.object.spyr_design_millimetres(**sizes), {"FINISHED"})
                group = settings_of(obj)
                self.assertEqual(group.message, "")
                facts = json.loads(group.facts)
                self.assertEqual(facts["unit"], "mm")
                step = json.loads(group.made_from)[14] / 128
                for field, fact in self.FACTS.items():
                    if field in sizes:
                        self.assertLessEqual(abs(facts["spring"][fact] - sizes[field]), step / 2 + 1e-9, fact)
                made = [float(v) for v in json.loads(group.made_from)]
                values, scale = made[:14], made[14]
                keys = {k["key"]: v if k["form"] == "decimal number" else int(v)
                        for k, v in zip(api().key_table(), values)}
                self.assertSpyrCoil(obj, spyr_for(keys, scale))
                self.assertIn("Outer diameter %.6g mm top, %.6g mm bottom" % (facts["spring"]["outerTop"],
                                                                         facts["spring"]["outerBtm"]), panel(obj)[1])

    def test_a_size_that_cannot_be_met_is_said_with_the_nearest(self):
        import json

        add_coil(scale=0.0)
        obj = active()
        self.assertEqual(bpy.ops.object.spyr_design_millimetres(outer_top=3, outer_btm=20, wire_top=2, wire_btm=2,
                                                                free_height=30, turns=6), {"FINISHED"})
        message = settings_of(obj).message
        self.assertIn("The outer diameter at the top is too narrow for the wire", message)
        nearest = float(message.split("the nearest that can be made is ")[1].split(" mm")[0])
        facts = json.loads(settings_of(obj).facts)
        self.assertAlmostEqual(facts["spring"]["outerTop"], nearest, places=3)
        self.assertGreater(nearest, 3)
