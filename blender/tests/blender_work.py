"""The add-on keeps the user's work: shape keys, the scene's units, edits
made outside Spyr, shading, materials and UV maps, linked duplicates,
animation, values that are not numbers, library overrides, and where a new
coil goes. Each case is what a Blender user does, step by step."""

import math
import os
import types

import bmesh
import bpy
import mathutils

from blender_case import (UV_MAP, SpyrTestCase, add_coil, api, clean_file, counts, positions, settings_of,
                          spyr_for, window_context)
import reference
import render

OUT = None


def active():
    return bpy.context.view_layer.objects.active


def select_only(*objects):
    for obj in bpy.context.view_layer.objects:
        obj.select_set(False)
    for obj in objects:
        obj.select_set(True)
    bpy.context.view_layer.objects.active = objects[0]


def evaluated_positions(obj):
    """The positions Blender shows: the evaluated mesh, shape keys mixed in."""
    depsgraph = bpy.context.evaluated_depsgraph_get()
    return positions(obj.evaluated_get(depsgraph).data)


def coil_positions(settings, scale=0.0):
    """The vertices spyr makes of these settings, in single precision."""
    return [tuple(v) for v in reference.Reference(spyr_for(settings, scale)).vertices]


def close(a, b, tolerance=1e-5):
    return len(a) == len(b) and all(abs(x - y) <= tolerance for p, q in zip(a, b) for x, y in zip(p, q))


class Layout:
    """Stands for Blender's UILayout, which only a window can give: records
    what the panel puts in it, with whether the row is editable and marked."""

    def __init__(self, record=None, parent=None):
        self.record = [] if record is None else record
        self.parent = parent
        self.enabled = True
        self.alert = False
        self.use_property_split = self.use_property_decorate = False

    def _sub(self, **_):
        return Layout(self.record, self)

    column = row = box = _sub

    def separator(self):
        pass

    def _state(self):
        enabled, alert, layout = True, False, self
        while layout is not None:
            enabled, alert, layout = enabled and layout.enabled, alert or layout.alert, layout.parent
        return {"enabled": enabled, "alert": alert}

    def label(self, text="", icon="NONE"):
        self.record.append(dict(kind="label", text=text, icon=icon, **self._state()))

    def prop(self, data, name, text=None, **_):
        self.record.append(dict(kind="prop", name=name, **self._state()))

    def operator(self, idname, text=None, icon="NONE"):
        self.record.append(dict(kind="operator", name=idname, **self._state()))
        return types.SimpleNamespace()

    def menu(self, idname, text=None, icon="NONE"):
        self.record.append(dict(kind="menu", name=idname, **self._state()))


def panel(obj):
    """What the sidebar shows for `obj`: the operators offered, the text, and
    each field with whether it is editable and marked."""
    select_only(obj)
    shown = type("Panel", (), {"layout": Layout()})()
    bpy.types.VIEW3D_PT_spyr_coil.draw(shown, bpy.context)
    record = shown.layout.record
    return ({r["name"] for r in record if r["kind"] == "operator"}, " ".join(r["text"] for r in record
                                                                            if r["kind"] == "label"),
            {r["name"]: r for r in record if r["kind"] == "prop"}, shown.layout)


class I_Panel(SpyrTestCase):
    def test_the_panel_offers_what_the_coil_needs(self):
        add_coil(scale=10.0)
        obj = active()
        offered, text, fields, layout = panel(obj)
        keys = [k["key"] for k in api().key_table()]
        self.assertLessEqual(set(keys) | {"TotalCoils_text", "scale"}, set(fields))
        self.assertTrue(all(f["enabled"] and not f["alert"] for f in fields.values()))
        self.assertTrue(layout.use_property_decorate)  # the keyframe dots: what can be animated
        self.assertIn("scene.spyr_millimetres", offered)  # a metre scene, a coil in millimetres
        self.assertIn("Wire diameter", text)
        self.assertNotIn("object.spyr_regenerate", offered)
        bpy.ops.scene.spyr_millimetres()
        self.assertNotIn("scene.spyr_millimetres", panel(obj)[0])

        edit_a_vertex(obj)
        offered, text, _, _ = panel(obj)
        self.assertLessEqual({"object.spyr_regenerate", "object.spyr_detach"}, offered)
        self.assertIn("Convert", text)

        obj.data.spyr.TotalCoils_exact = "nan"
        fields = panel(obj)[2]
        self.assertTrue(fields["TotalCoils_text"]["alert"] and fields["TotalCoils"]["alert"])
        self.assertFalse(fields["WidthTop"]["alert"])

        with window_context():
            bpy.ops.object.mode_set(mode="EDIT")
            offered, text, fields, _ = panel(obj)
            bpy.ops.object.mode_set(mode="OBJECT")
        self.assertIn("Leave Edit Mode", text)
        self.assertFalse(any(f["enabled"] for f in fields.values()))


class Trap:
    """Stands for a loaded library that must not be called."""

    def __init__(self, name):
        self.name = name

    def __getattr__(self, function):
        raise AssertionError("%s.%s called" % (self.name, function))


class I_PanelFacts(SpyrTestCase):
    def test_the_panel_draws_the_facts_kept_with_the_mesh_and_asks_the_library_nothing(self):
        import json

        import spyr_coil.session

        add_coil(scale=10.0, CoilAR=6)
        obj = active()
        group = settings_of(obj)
        facts = json.loads(group.facts)
        made = json.loads(group.facts)
        host = spyr_coil.session.get()
        kept = host.api._lib, host.plugin._lib
        host.api._lib, host.plugin._lib = Trap("libSpyrMesh"), Trap("libSpyr")
        try:
            text = panel(obj)[1]
            # Rows written from the numbers, not from the text lines.
            facts["info"] = "surface: nothing\nwire diameter: 987654 top\n"
            facts["spring"].update(wireTop=1.23456789, wireBtm=2.5, turns=7.25, rowsFollowHelix=False, askedTurns=30,
                                   rowStep=1.5)
            facts["faces"], facts["closed"] = 4321, False
            facts["findings"] = [
                {"code": "floats-subnormal", "kind": "scale-precision", "scale": 2e-40, "largest": 3e-39,
                 "message": "at a scale of 2e-40 STL and PLY coordinates lose precision"},
                {"code": "turns-overlap", "kind": "shape", "pitch": 1.0, "wire": 2.0,
                 "message": "consecutive turns overlap"},
            ]
            group.facts = json.dumps(facts)
            changed = panel(obj)[1]
        finally:
            host.api._lib, host.plugin._lib = kept
        self.assertIn("Grid 5 \u00d7 257 (profile points \u00d7 rows)", text)
        self.assertIn("5 \u00d7 257", text.replace("Grid 5 \u00d7 257", ""))  # CoilAR's grid, by its field
        self.assertIn("Wire diameter %.6g mm top" % made["spring"]["wireTop"], text)
        self.assertIn("Faces %d (%d triangles)" % (made["faces"], made["triangles"]), text)
        self.assertIn("Closed yes", text)
        self.assertNotIn("surface:", text)
        for words in ("Wire diameter 1.23457 mm top, 2.5 mm bottom", "Faces 4321 (%d triangles)" % made["triangles"],
                      "Closed no",
                      "Volume n/a (open mesh)",
                      "Turns 7.25 (the settings ask for 30; each row is 1.5 turns past the last)",
                      "At Scale 2e-40 mm per unit", "consecutive turns overlap"):
            self.assertIn(words, changed)
        self.assertNotIn("987654", changed)
        self.assertNotIn("STL", changed)


class I_ShapeKeys(SpyrTestCase):
    def test_keys_keep_their_offsets_and_a_new_vertex_count_is_refused_by_name(self):
        add_coil(CoilAR=3, scale=0.0)
        obj = active()
        mesh = obj.data
        obj.shape_key_add(name="Basis")
        lift = obj.shape_key_add(name="Lift", from_mix=False)
        for point in lift.data:
            point.co.z += 10
        lift.value = 1.0

        # Same vertex count: the Basis is the new coil, Lift stays 10 above it.
        settings_of(obj).WidthTop = 60
        want = coil_positions({"CoilAR": 3, "WidthTop": 60})
        keys = mesh.shape_keys.key_blocks
        self.assertSame([tuple(p.co) for p in keys["Basis"].data], want, "Basis")
        self.assertSame(positions(mesh), want, "vertices")
        self.assertTrue(close([tuple(p.co) for p in keys["Lift"].data], [(x, y, z + 10) for x, y, z in want]))
        self.assertTrue(close(evaluated_positions(obj), [(x, y, z + 10) for x, y, z in want]))
        self.assertEqual(settings_of(obj).message, "")

        # Another vertex count: refused, the keys named, nothing changed.
        before = [[tuple(p.co) for p in k.data] for k in keys]
        settings_of(obj).CoilAR = 0
        message = settings_of(obj).message
        self.assertIn("\u201cBasis\u201d", message)
        self.assertIn("\u201cLift\u201d", message)
        self.assertEqual(settings_of(obj).CoilAR, 3)
        self.assertSame([[tuple(p.co) for p in k.data] for k in mesh.shape_keys.key_blocks], before, "keys")
        self.assertEqual(len(mesh.vertices), 770)
        with window_context():
            bpy.ops.object.mode_set(mode="EDIT")
            bpy.ops.object.mode_set(mode="OBJECT")
        after = [[tuple(p.co) for p in k.data] for k in mesh.shape_keys.key_blocks]
        self.assertSame(after, before, "keys")
        self.assertTrue(all(math.isfinite(c) for k in after for p in k for c in p))

        # Without the keys, the same change goes through.
        obj.shape_key_clear()
        settings_of(obj).CoilAR = 0
        self.assertSpyrCoil(obj, spyr_for({"CoilAR": 0, "WidthTop": 60}, 0))

    def test_a_lone_basis_shows_the_new_coil(self):
        add_coil(scale=0.0)
        obj = active()
        obj.shape_key_add(name="Basis")
        settings_of(obj).WidthTop = 60
        self.assertSame(evaluated_positions(obj), coil_positions({"WidthTop": 60}), "shown vertices")


class J_Units(SpyrTestCase):
    SCENES = [
        ("metres", ("METRIC", "METERS", 1.0)),
        ("centimetres at 0.01", ("METRIC", "CENTIMETERS", 0.01)),
        ("inches", ("IMPERIAL", "INCHES", 1.0)),
        ("feet at 0.3048", ("IMPERIAL", "FEET", 0.3048)),
        ("none", ("NONE", "ADAPTIVE", 1.0)),
    ]

    def units(self):
        u = bpy.context.scene.unit_settings
        return (u.system, u.length_unit, round(u.scale_length, 9))

    def test_the_scene_units_are_the_users(self):
        settings_file = self.file("coil.ini", b"[Setup]\nWidthTop=40\n")
        for name, (system, length, scale_length) in self.SCENES:
            with self.subTest(name):
                units = bpy.context.scene.unit_settings
                units.system = system
                if system != "NONE":
                    units.length_unit = length
                units.scale_length = scale_length
                before = self.units()
                add_coil(scale=10.0)
                settings_of(active()).WidthTop = 60
                settings_of(active()).scale = 2.5
                bpy.ops.import_scene.spyr_settings("EXEC_DEFAULT", True, filepath=settings_file, scale=10.0)
                self.assertEqual(self.units(), before)

    def test_millimetres_when_the_user_asks(self):
        add_coil(scale=10.0, scene_millimetres=True)
        self.assertEqual(self.units(), ("METRIC", "MILLIMETERS", 0.001))
        bpy.context.scene.unit_settings.length_unit = "METERS"
        bpy.context.scene.unit_settings.scale_length = 1.0
        self.assertEqual(bpy.ops.scene.spyr_millimetres(), {"FINISHED"})
        self.assertEqual(self.units(), ("METRIC", "MILLIMETERS", 0.001))


def edit_a_vertex(obj):
    with window_context():
        bpy.ops.object.mode_set(mode="EDIT")
        edit = bmesh.from_edit_mesh(obj.data)
        edit.verts.ensure_lookup_table()
        edit.verts[5].co.z += 0.25
        bmesh.update_edit_mesh(obj.data)
        bpy.ops.object.mode_set(mode="OBJECT")


def apply_a_modifier(obj):
    obj.modifiers.new("Subdivision", "SUBSURF")
    with window_context():
        bpy.ops.object.modifier_apply(modifier="Subdivision")


def apply_scale(obj):
    obj.scale = (0.5, 0.5, 0.5)
    with window_context():
        bpy.ops.object.transform_apply(location=False, rotation=False, scale=True)


def set_origin(obj):
    with window_context():
        bpy.ops.object.origin_set(type="ORIGIN_CURSOR")


def join_another(obj):
    add_coil(scale=0.0, ShapeNum=2)
    other = active()
    other.location = (5, 0, 0)
    select_only(obj, other)
    with window_context():
        bpy.ops.object.join()


class K_HandEdits(SpyrTestCase):
    EDITS = [
        ("Edit Mode", edit_a_vertex),
        ("applied modifier", apply_a_modifier),
        ("Apply Scale", apply_scale),
        ("Set Origin", set_origin),
        ("join", join_another),
    ]

    def edited_coil(self, edit):
        add_coil(scale=0.0)
        obj = active()
        bpy.context.scene.cursor.location = (0.3, -0.2, 0.1)
        select_only(obj)
        edit(obj)
        obj = active()
        return obj, positions(obj.data), [tuple(p.vertices) for p in obj.data.polygons]

    def test_edits_stay_until_the_user_regenerates(self):
        for name, edit in self.EDITS:
            with self.subTest(name):
                clean_file()
                obj, kept, faces = self.edited_coil(edit)
                settings_of(obj).WidthTop = 60
                self.assertSame(positions(obj.data), kept, "vertices")
                self.assertSame([tuple(p.vertices) for p in obj.data.polygons], faces, "faces")
                self.assertIn("Regenerate", settings_of(obj).message)
                self.assertIn("Detach from Spyr", settings_of(obj).message)
                self.assertEqual(settings_of(obj).WidthTop, 60)  # kept, to be applied with consent
                self.assertTrue(bpy.ops.object.spyr_regenerate.poll())
                self.assertEqual(bpy.ops.object.spyr_regenerate(), {"FINISHED"})
                self.assertSpyrCoil(obj, spyr_for({"WidthTop": 60}, 0))
                self.assertEqual(settings_of(obj).message, "")
                settings_of(obj).WidthBtm = 60  # a coil again, edited as one
                self.assertSpyrCoil(obj, spyr_for({"WidthTop": 60, "WidthBtm": 60}, 0))

    def test_detach_and_convert_make_a_plain_mesh(self):
        for route in ("Detach from Spyr", "Object > Convert > Mesh"):
            with self.subTest(route):
                clean_file()
                obj, kept, faces = self.edited_coil(edit_a_vertex)
                settings_of(obj).keyframe_insert("WidthTop", frame=1)
                if route == "Detach from Spyr":
                    self.assertEqual(bpy.ops.object.spyr_detach(), {"FINISHED"})
                else:
                    with window_context():
                        bpy.ops.object.convert("EXEC_DEFAULT", True, target="MESH")
                    bpy.context.view_layer.update()
                self.assertFalse(settings_of(obj).is_coil)
                self.assertEqual(len(obj.data.animation_data.action.fcurves), 0)
                self.assertFalse(bpy.types.VIEW3D_PT_spyr_coil.poll(bpy.context))
                self.assertSame(positions(obj.data), kept, "vertices")
                self.assertSame([tuple(p.vertices) for p in obj.data.polygons], faces, "faces")

    def test_a_coil_left_as_made_regenerates_after_edit_mode(self):
        add_coil(scale=0.0)
        obj = active()
        with window_context():
            bpy.ops.object.mode_set(mode="EDIT")
            settings_of(obj).WidthTop = 50
            self.assertIn("Edit Mode", settings_of(obj).message)
            bpy.ops.object.mode_set(mode="OBJECT")
        settings_of(obj).WidthBtm = 50
        self.assertSpyrCoil(obj, spyr_for({"WidthTop": 50, "WidthBtm": 50}, 0))


class L_KeptOnTheMesh(SpyrTestCase):
    def dress(self, obj):
        """Smooth shading, a second material on the upper faces, a vertex
        group on the upper points, an attribute on every point."""
        mesh = obj.data
        for name in ("Lower", "Upper"):
            mesh.materials.append(bpy.data.materials.new(name))
        for polygon in mesh.polygons:
            polygon.use_smooth = True
            polygon.material_index = 1 if polygon.center.z > 0 else 0
        group = obj.vertex_groups.new(name="Top")
        group.add([v.index for v in mesh.vertices if v.co.z > 0], 0.75, "REPLACE")
        heat = mesh.attributes.new("heat", "FLOAT", "POINT")
        heat.data.foreach_set("value", [v.co.z for v in mesh.vertices])
        unwrap = mesh.uv_layers.new(name="Unwrap")
        unwrap.data.foreach_set("uv", [c for loop in mesh.loops for c in mesh.vertices[loop.vertex_index].co.xy])

    DRESSING = ("materials", "shading", "material indices", "weights", "heat", "unwrap")

    def dressing(self, obj):
        mesh = obj.data
        top = obj.vertex_groups["Top"].index
        heat = [0.0] * len(mesh.vertices)
        mesh.attributes["heat"].data.foreach_get("value", heat)
        unwrap = [0.0] * (2 * len(mesh.loops))
        mesh.uv_layers["Unwrap"].data.foreach_get("uv", unwrap)
        return ([m.name for m in mesh.materials], [p.use_smooth for p in mesh.polygons],
                [p.material_index for p in mesh.polygons],
                [next((g.weight for g in v.groups if g.group == top), 0.0) for v in mesh.vertices], heat, unwrap)

    def test_shading_materials_groups_and_attributes_stay(self):
        add_coil(scale=0.0)
        obj = active()
        self.dress(obj)
        # Another grid: each face, point and corner takes what the old surface
        # had at its place; exactly, away from the border between upper and
        # lower.
        settings_of(obj).CoilAR = 4
        self.assertSpyrCoil(obj, spyr_for({"CoilAR": 4}, 0))
        mesh = obj.data
        names, smooth, indices, weights, heat, unwrap = self.dressing(obj)
        self.assertEqual(names, ["Lower", "Upper"])
        self.assertTrue(all(smooth))
        faces = [(index, p.center.z) for index, p in zip(indices, mesh.polygons)]
        self.assertTrue(all(index == (1 if z > 0 else 0) for index, z in faces if abs(z) > 0.15))
        self.assertGreaterEqual(sum(1 for index, z in faces if index == (1 if z > 0 else 0)), 0.9 * len(faces))
        points = list(zip(weights, heat, (v.co.z for v in mesh.vertices)))
        self.assertTrue(all(abs(w - (0.75 if z > 0 else 0.0)) < 1e-6 for w, _, z in points if abs(z) > 0.15))
        # Values that vary over the surface are read where the point lies on
        # the old one, as close as the old faces were to the new surface.
        self.assertLess(max(abs(h - z) for _, h, z in points), 0.05)
        corners = [mesh.vertices[loop.vertex_index].co.xy for loop in mesh.loops]
        self.assertLess(max((mathutils.Vector(unwrap[2 * i:2 * i + 2]) - xy).length for i, xy in enumerate(corners)),
                        0.1)
        # The same grid: only the points move, everything else stays as it is.
        kept = self.dressing(obj)
        for name, value in (("WidthTop", 60), ("TotalCoils", 55), ("ShapeRotated", True)):
            setattr(settings_of(obj), name, value)
            for got, want, what in zip(self.dressing(obj), kept, self.DRESSING):
                self.assertSame(got, want, "%s after %s" % (what, name))
        self.assertSpyrCoil(obj, spyr_for({"CoilAR": 4, "WidthTop": 60, "TotalCoils": 55, "ShapeRotated": 1}, 0))

    def test_the_coil_has_a_uv_map_from_the_library(self):
        import spyr_coil.session

        add_coil(scale=0.0, CoilAR=4)
        obj = active()
        mesh = obj.data
        self.assertIn(UV_MAP, mesh.uv_layers)
        uv = [0.0] * (2 * len(mesh.loops))
        mesh.uv_layers[UV_MAP].data.foreach_get("uv", uv)
        values = api().defaults()
        values[api().key_index("CoilAR")] = 4
        made = spyr_coil.session.get().generate_values(values, 0.0)
        self.assertEqual(len(made.face_uvs), 2 * len(made.faces))
        self.assertSame(uv, [float(u) for u in made.face_uvs], "UV pairs")
        self.assertTrue(all(0.0 <= u <= 1.0 for u in uv))
        # Along the tube v runs from one end to the other; around it u does.
        self.assertGreater(max(uv[1::2]) - min(uv[1::2]), 0.9)
        self.assertGreater(max(uv[0::2]) - min(uv[0::2]), 0.9)
        # A quad's corners are one grid cell's.
        nu, nv = made.facts["grid"]
        for polygon in mesh.polygons:
            corners = {tuple(mesh.uv_layers[UV_MAP].data[i].uv) for i in polygon.loop_indices}
            if polygon.loop_total == 4:
                self.assertEqual(len(corners), 4)
                for axis, cells in ((0, nu - 1), (1, nv - 1)):
                    self.assertAlmostEqual(cells * (max(c[axis] for c in corners) - min(c[axis] for c in corners)),
                                           1.0, places=4)
        settings_of(obj).CoilAR = 0
        self.assertEqual(len(mesh.uv_layers[UV_MAP].data), len(mesh.loops))

    def test_faces_are_quads_where_the_grid_has_them(self):
        add_coil(scale=0.0)
        mesh = active().data
        sides = [p.loop_total for p in mesh.polygons]
        ref = reference.Reference(spyr_for({}, 0))
        self.assertEqual(len(sides), len(ref.faces))
        # 33 x 33: a quad a grid cell, but for a fan of triangles around each
        # cap's centre, where the end row collapses to a point.
        self.assertEqual((sides.count(4), sides.count(3), len(sides)), (30 * 32, 2 * 32, 32 * 32))
        fans = [set(p.vertices) for p in mesh.polygons if p.loop_total == 3]
        centres = [set.intersection(*fans[i:i + 32]) for i in (0, 32)]
        self.assertEqual([len(c) for c in centres], [1, 1])
        # Blender reads its own faces as spyr's: one closed, outward surface.
        self.assertFalse(mesh.validate(verbose=False))
        self.assertTrue(reference.is_closed_and_oriented([tuple(p.vertices) for p in mesh.polygons]))


class M_LinkedDuplicates(SpyrTestCase):
    def test_every_user_of_a_mesh_shows_its_settings(self):
        add_coil(scale=0.0)
        first = active()
        with window_context():
            bpy.ops.object.duplicate(linked=True)
        second = active()
        self.assertIsNot(first, second)
        self.assertIs(first.data, second.data)
        settings_of(first).WidthTop = 60
        self.assertEqual(settings_of(second).WidthTop, 60)
        settings_of(second).WidthBtm = 60
        for obj in (first, second):
            self.assertEqual((settings_of(obj).WidthTop, settings_of(obj).WidthBtm), (60, 60))
            self.assertSpyrCoil(obj, spyr_for({"WidthTop": 60, "WidthBtm": 60}, 0))

    def test_settings_of_older_versions_move_from_the_object_to_the_mesh(self):
        """A file of a version that kept the settings on the object (Alt+D
        copies of it could disagree) opens with them on the mesh: those that
        make the mesh as it is."""
        add_coil(scale=2.5, WidthTop=60, TotalCoils=45.5)
        made = active()
        with window_context():
            bpy.ops.object.duplicate(linked=True)
        stale = active()
        made.data.property_unset("spyr")
        old = {"is_coil": 1, "WidthTop": 60, "_TotalCoils": 45.5, "scale": 2.5, "facts": "", "message": ""}
        made["spyr"] = old
        stale["spyr"] = dict(old, WidthTop=20)
        path = os.path.join(self.folder.name, "old.blend")
        bpy.ops.wm.save_as_mainfile(filepath=path)
        bpy.ops.wm.open_mainfile(filepath=path)
        objects = [o for o in bpy.data.objects if o.type == "MESH"]
        self.assertEqual(len(objects), 2)
        for obj in objects:
            self.assertNotIn("spyr", obj.keys())
            group = settings_of(obj)
            self.assertTrue(group.is_coil)
            self.assertEqual((group.WidthTop, group.TotalCoils_text, round(group.scale, 6)), (60, "45.5", 2.5))
            self.assertEqual(group.message, "")
        settings_of(objects[0]).WidthBtm = 60
        self.assertSpyrCoil(objects[1], spyr_for({"WidthTop": 60, "TotalCoils": 45.5, "WidthBtm": 60}, 2.5))


    def test_a_coil_of_triangles_from_a_version_before_faces(self):
        """Versions that kept the settings on the object made triangles: such
        a mesh as they made it is still the coil of its settings, and the next
        change makes it the grid's faces; one edited since is kept."""
        for name, edit, message in (("as made", None, ""), ("edited", edit_a_vertex, "Regenerate")):
            with self.subTest(name):
                clean_file()
                add_coil(scale=2.5, WidthTop=60)
                obj = active()
                ref = reference.Reference(spyr_for({"WidthTop": 60}, 2.5))
                made = bmesh.new()
                points = [made.verts.new(v) for v in ref.vertices]
                for t in reference.blender_faces(ref.triangles):
                    made.faces.new([points[v] for v in t])
                made.to_mesh(obj.data)
                made.free()
                if edit is not None:
                    edit(obj)
                triangles = [tuple(p.vertices) for p in obj.data.polygons]
                obj.data.property_unset("spyr")
                obj["spyr"] = {"is_coil": 1, "WidthTop": 60, "scale": 2.5, "facts": "", "message": ""}
                path = os.path.join(self.folder.name, "triangles.blend")
                bpy.ops.wm.save_as_mainfile(filepath=path)
                bpy.ops.wm.open_mainfile(filepath=path)
                obj = next(o for o in bpy.data.objects if o.type == "MESH")
                self.assertTrue(settings_of(obj).is_coil)
                self.assertSame([tuple(p.vertices) for p in obj.data.polygons], triangles, "faces")
                if message:
                    self.assertIn(message, settings_of(obj).message)
                    continue
                self.assertEqual(settings_of(obj).message, "")
                settings_of(obj).WidthBtm = 60
                self.assertEqual(settings_of(obj).message, "")
                self.assertSpyrCoil(obj, spyr_for({"WidthTop": 60, "WidthBtm": 60}, 2.5))


class N_Animation(SpyrTestCase):
    def test_keyframed_settings_follow_the_frame_and_the_render(self):
        add_coil(scale=0.0)
        obj = active()
        group = settings_of(obj)
        for frame, top in ((1, 0), (2, 128)):
            group.ZPosTop = top
            group.keyframe_insert("ZPosTop", frame=frame)
        scene = bpy.context.scene
        for frame, top in ((2, 128), (1, 0), (2, 128)):
            scene.frame_set(frame)
            self.assertEqual(group.ZPosTop, top)
            self.assertSpyrCoil(obj, spyr_for({"ZPosTop": top}, 0))
        scene.frame_set(1)
        pictures = render.render_frames(obj, [1, 2], os.path.join(OUT, "animation"))
        extents = []
        for picture in pictures:
            top, bottom = render.coil_rows(picture)
            extents.append(bottom - top + 1)
        heights = []
        for top in (0, 128):
            ref = reference.Reference(spyr_for({"ZPosTop": top}, 0)).numbers
            heights.append(ref["max"][2] - ref["min"][2])
        # The frames show two coils, as tall as the meshes of their settings.
        self.assertAlmostEqual(extents[1] / extents[0], heights[1] / heights[0], delta=0.08)
        self.assertLess(extents[1], 0.75 * extents[0])

    def test_a_new_grid_keeps_the_animation(self):
        add_coil(scale=0.0)
        obj = active()
        group = settings_of(obj)
        for frame, (resolution, width) in enumerate(((0, 20), (4, 60), (0, 60)), start=1):
            group.CoilAR, group.WidthTop = resolution, width
            group.keyframe_insert("CoilAR", frame=frame)
            group.keyframe_insert("WidthTop", frame=frame)
        action = obj.data.animation_data.action
        scene = bpy.context.scene
        for frame, settings in ((2, {"CoilAR": 4, "WidthTop": 60}), (1, {}), (3, {"WidthTop": 60})):
            scene.frame_set(frame)
            self.assertSpyrCoil(obj, spyr_for(settings, 0))
            self.assertIs(obj.data.animation_data.action, action)
            self.assertEqual(len(action.fcurves), 2)
        group.isCylinder = True  # another grid, from the panel
        self.assertIs(obj.data.animation_data.action, action)

    def test_which_fields_can_be_animated_is_shown(self):
        rna = bpy.types.Mesh.bl_rna.properties["spyr"].fixed_type
        for key in api().key_table():
            with self.subTest(key["key"]):
                self.assertTrue(rna.properties[key["key"]].is_animatable)
                if key["form"] == "decimal number":
                    exact = rna.properties[key["key"] + "_text"]
                    self.assertFalse(exact.is_animatable)
                    self.assertIn("Not animatable", exact.description)
        self.assertTrue(rna.properties["scale"].is_animatable)


class O_NotANumber(SpyrTestCase):
    def test_values_that_are_not_numbers_are_refused_where_they_enter(self):
        add_coil(scale=0.0)
        obj = active()
        group = settings_of(obj)
        kept = positions(obj.data)
        for name, value in (("TotalCoils", float("nan")), ("TotalCoils", float("inf")), ("scale", float("nan")),
                            ("scale", float("-inf")), ("scale", -1.0)):
            with self.subTest(name=name, value=value):
                group.message = ""
                setattr(group, name, value)
                self.assertTrue(math.isfinite(getattr(group, name)))
                self.assertIn(name, group.message)
                self.assertSame(positions(obj.data), kept, "vertices")
        before = counts()
        with self.assertRaises(RuntimeError) as caught:
            add_coil(TotalCoils=float("nan"))
        self.assertIn("TotalCoils", str(caught.exception))
        self.assertEqual(counts(), before)

    def test_one_already_stored_is_named_and_the_panel_repairs_it(self):
        add_coil(scale=0.0)
        obj = active()
        group = settings_of(obj)
        kept = positions(obj.data)
        group.TotalCoils_exact = "nan"  # as a script or a damaged file could leave it
        group.WidthTop = 60
        self.assertIn("TotalCoils", group.message)
        self.assertSame(positions(obj.data), kept, "vertices")
        path = os.path.join(self.folder.name, "coil.ini")
        with self.assertRaises(RuntimeError) as caught:
            bpy.ops.export_scene.spyr_settings(filepath=path)
        self.assertIn("TotalCoils", str(caught.exception))
        self.assertFalse(os.path.exists(path))
        group.TotalCoils_text = "45"
        self.assertEqual(group.message, "")
        self.assertSpyrCoil(obj, spyr_for({"WidthTop": 60, "TotalCoils": 45}, 0))


class P_LibraryOverride(SpyrTestCase):
    def test_a_linked_coil_overridden_and_edited_survives_reload(self):
        rna = bpy.types.Mesh.bl_rna.properties["spyr"]
        self.assertTrue(rna.is_overridable)
        for key in api().key_table():
            self.assertTrue(rna.fixed_type.properties[key["key"]].is_overridable, key["key"])
        add_coil(scale=0.0)
        active().name = "Spring"
        library = os.path.join(self.folder.name, "library.blend")
        bpy.ops.wm.save_as_mainfile(filepath=library)
        bpy.ops.wm.read_homefile(use_empty=True)
        with bpy.data.libraries.load(library, link=True) as (source, target):
            target.objects = ["Spring"]
        linked = target.objects[0]
        bpy.context.scene.collection.objects.link(linked)
        obj = linked.override_create(remap_local_usages=True)
        obj.data.override_create(remap_local_usages=True)
        self.assertIsNotNone(obj.data.override_library)
        # Blender keeps no geometry of an overridden mesh: the edited coil
        # gets a mesh of its own in this file, the object stays an override.
        obj.data.spyr.WidthTop = 60
        obj.data.spyr.TotalCoils_text = "1234567.891"
        settings = {"WidthTop": 60, "TotalCoils": "1234567.891"}
        self.assertSpyrCoil(obj, spyr_for(settings, 0))
        path = os.path.join(self.folder.name, "user.blend")
        bpy.ops.wm.save_as_mainfile(filepath=path)
        bpy.ops.wm.open_mainfile(filepath=path)
        obj = next(o for o in bpy.data.objects if o.override_library is not None)
        self.assertEqual((obj.data.library, obj.data.override_library), (None, None))
        self.assertEqual((obj.data.spyr.WidthTop, obj.data.spyr.TotalCoils_text), (60, "1234567.891"))
        self.assertSpyrCoil(obj, spyr_for(settings, 0))
        obj.data.spyr.WidthBtm = 60
        self.assertSpyrCoil(obj, spyr_for(dict(settings, WidthBtm=60), 0))

    def test_a_linked_coil_is_edited_here_on_request(self):
        add_coil(scale=0.0, ShapeNum=3)
        active().name = "Spring"
        library = os.path.join(self.folder.name, "library.blend")
        bpy.ops.wm.save_as_mainfile(filepath=library)
        bpy.ops.wm.read_homefile(use_empty=True)
        with bpy.data.libraries.load(library, link=True) as (source, target):
            target.objects = ["Spring"]
        obj = target.objects[0].override_create(remap_local_usages=True)
        bpy.context.scene.collection.objects.link(obj)
        select_only(obj)
        self.assertIsNotNone(obj.data.library)
        self.assertTrue(bpy.types.VIEW3D_PT_spyr_coil.poll(bpy.context))
        self.assertEqual(bpy.ops.object.spyr_localize(), {"FINISHED"})
        self.assertIsNone(obj.data.library)
        obj.data.spyr.WidthTop = 60
        self.assertSpyrCoil(obj, spyr_for({"ShapeNum": 3, "WidthTop": 60}, 0))


class Q_Placement(SpyrTestCase):
    def test_align_location_and_rotation_as_every_add_mesh_primitive(self):
        scene = bpy.context.scene
        scene.cursor.location = (1.0, 2.0, 3.0)
        scene.cursor.rotation_euler = (0.3, -0.2, 0.9)
        cases = [
            ("world", dict(align="WORLD")),
            ("3D cursor", dict(align="CURSOR")),
            ("given", dict(align="WORLD", location=(4.0, 5.0, 6.0), rotation=(0.1, 0.2, 0.3))),
        ]
        for name, options in cases:
            with self.subTest(name):
                add_coil(scale=0.0, **options)
                got = active().matrix_world.copy()
                bpy.ops.mesh.primitive_cube_add(**options)
                want = active().matrix_world.copy()
                for a, b in zip(got, want):
                    self.assertTrue(all(abs(x - y) < 1e-6 for x, y in zip(a, b)), (name, got, want))
        self.assertNotEqual(mathutils.Matrix.Identity(3), got.to_3x3())


class R_SmallOnes(SpyrTestCase):
    def test_a_flat_coil_is_a_valid_blender_mesh(self):
        add_coil(scale=0.0, ZPosTop=128, ZPosBtm=128)
        obj = active()
        ref = reference.Reference(spyr_for({"ZPosTop": 128, "ZPosBtm": 128}, 0))
        self.assertLess(len(obj.data.polygons), len(ref.faces))  # spyr's has duplicate faces
        self.assertFalse(obj.data.validate(verbose=False))  # Blender finds nothing to repair
        self.assertEqual({tuple(sorted(p.vertices)) for p in obj.data.polygons},
                         {tuple(sorted(f)) for f in ref.faces})

    def test_a_folder_is_named_as_a_folder(self):
        add_coil(scale=0.0)
        folder = self.folder.name
        with self.assertRaises(RuntimeError) as caught:
            bpy.ops.import_scene.spyr_settings("EXEC_DEFAULT", True, filepath=folder + os.sep)
        self.assertIn("is a folder", str(caught.exception))
        self.assertNotIn("no settings file", str(caught.exception))
        for path in (folder, folder + os.sep):
            with self.subTest(path):
                with self.assertRaises(RuntimeError) as caught:
                    bpy.ops.export_scene.spyr_settings(filepath=path, check_existing=False)
                self.assertIn("is a folder", str(caught.exception))
                self.assertNotIn(".tmp", str(caught.exception))
        nowhere = os.path.join(folder, "missing", "coil.ini")
        with self.assertRaises(RuntimeError) as caught:
            bpy.ops.export_scene.spyr_settings(filepath=nowhere, check_existing=False)
        self.assertIn("Cannot write %s: No such file or directory" % nowhere, str(caught.exception))
        self.assertNotIn(".tmp", str(caught.exception))
        self.assertEqual(os.listdir(folder), [])

    def test_scale_problems_are_said_in_blenders_words(self):
        add_coil(scale=0.0)
        obj = active()
        group = settings_of(obj)
        kept = positions(obj.data)
        group.scale_exact = "1e300"  # beyond single precision: only a script or a file can keep it
        group.WidthTop = 60
        self.assertIn("Scale", group.message)
        self.assertNotIn("--scale", group.message)
        self.assertNotIn("STL", group.message)
        self.assertSame(positions(obj.data), kept, "vertices")
        # So small that single precision loses the shape: made, with a word.
        group.scale = 1e-40
        self.assertEqual(group.message, "")
        text = panel(obj)[1]
        self.assertIn("single-precision", text)
        self.assertNotIn("--scale", text)
        self.assertNotIn("STL", text)

    def test_generations_write_no_file(self):
        """The settings reach the plug-in as bytes: Python's audit events show
        every file the add-on's code opens for writing; none is, and the
        temporary folder (the library's private copies) is left as it was."""
        import sys
        import tempfile

        comma = self.file("comma.ini", b"[Setup]\nTotalCoils=45,5\n")
        watching, written = [], []

        def watch(event, args):
            if not watching:
                return
            if event == "open":
                path, mode, flags = args
                if (isinstance(mode, str) and set(mode) & set("wax+")) or (
                        isinstance(flags, int) and flags & (os.O_WRONLY | os.O_RDWR | os.O_CREAT)):
                    written.append(str(path))
            elif event in ("tempfile.mkstemp", "tempfile.mkdtemp", "os.mkdir", "os.rename", "os.remove"):
                written.append("%s %s" % (event, args[0]))

        sys.addaudithook(watch)  # for the rest of the run; it records only while watching
        folder = tempfile.gettempdir()
        before = sorted(os.listdir(folder))
        watching.append(True)
        try:
            add_coil(scale=10.0)
            obj = active()
            settings_of(obj).WidthTop = 60  # the same grid
            settings_of(obj).CoilAR = 4  # another
            settings_of(obj).keyframe_insert("ZPosTop", frame=1)
            settings_of(obj).ZPosTop = 90
            settings_of(obj).keyframe_insert("ZPosTop", frame=2)
            bpy.context.scene.frame_set(2)
            # Read with another separator than the plug-in's: a clean copy of
            # the values reaches it.
            bpy.ops.import_scene.spyr_settings("EXEC_DEFAULT", True, filepath=comma, separator=",", scale=10.0)
        finally:
            watching.clear()
        self.assertEqual(written, [])
        self.assertEqual(sorted(os.listdir(folder)), before)
        self.assertSpyrCoil(obj, spyr_for({"WidthTop": 60, "CoilAR": 4, "ZPosTop": 90}, 10.0))
        self.assertSpyrCoil(active(), reference.spyr_args(sets=[("TotalCoils", "45.5")], scale=10.0))

    def test_only_registered_properties_are_stored(self):
        """Blender 5.0 keeps properties defined with bpy.props apart from
        other ID properties: every value the add-on stores must be one."""
        add_coil(scale=2.5)
        obj = active()
        group = settings_of(obj)
        group.TotalCoils_text = "45.5"
        group.TotalCoils = float("nan")
        group.WidthTop = 60
        registered = set(type(group).bl_rna.properties.keys())
        self.assertLessEqual(set(group.keys()), registered)
        self.assertEqual(set(obj.keys()), set())
