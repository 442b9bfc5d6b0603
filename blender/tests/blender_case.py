"""What the in-Blender tests share: the user's actions as Blender performs
them (undo, redo, the add operator as the menu calls it), and a test case
that holds a coil against spyr's."""

import json
import os
import sys
import tempfile
import unittest

import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import reference  # noqa: E402

MODULE = "spyr_coil"
BOX_TOLERANCE = 1e-9
# Blender keeps single-precision coordinates; a volume summed from them is
# that close to spyr's double-precision one.
FLOAT_VOLUME_TOLERANCE = 1e-6
UV_MAP = "Spyr UV"


def api():
    import spyr_coil.session

    return spyr_coil.session.get().api


def settings_of(obj):
    """The coil settings an object shows: its mesh's."""
    return obj.data.spyr


def window_context():
    return bpy.context.temp_override(window=bpy.context.window_manager.windows[0])


def undo_push(message):
    with window_context():
        bpy.ops.ed.undo_push(message=message)


def undo():
    with window_context():
        bpy.ops.ed.undo()


def redo():
    with window_context():
        bpy.ops.ed.redo()


def add_coil(**props):
    """Add ▸ Mesh ▸ Spyr Coil, with its undo step as the menu makes it. The
    operator remembers its last values, as Blender's add operators do, so
    every key not given is set to its default here."""
    every = {k["key"]: k["default"] for k in api().key_table()}
    every["scale"] = 10.0
    every.update(props)
    return bpy.ops.mesh.spyr_coil_add("EXEC_DEFAULT", True, **every)


def coils():
    return [o for o in bpy.data.objects if o.type == "MESH" and settings_of(o).is_coil]


def counts():
    return len(bpy.data.objects), len(bpy.data.meshes)


def spyr_for(settings, scale):
    """spyr's arguments for the operator-style settings and scale."""
    return reference.spyr_args(sets=sorted(settings.items()), scale=scale)


def positions(mesh):
    flat = [0.0] * (3 * len(mesh.vertices))
    mesh.vertices.foreach_get("co", flat)
    return [tuple(flat[i:i + 3]) for i in range(0, len(flat), 3)]


def clean_file():
    for collection in (bpy.data.objects, bpy.data.meshes, bpy.data.materials, bpy.data.actions,
                       bpy.data.cameras, bpy.data.lights, bpy.data.worlds):
        for item in list(collection):
            collection.remove(item)
    for library in list(bpy.data.libraries):
        bpy.data.libraries.remove(library)
    scene = bpy.context.scene
    units = scene.unit_settings
    units.system, units.length_unit, units.scale_length = "METRIC", "METERS", 1.0
    scene.cursor.location = (0, 0, 0)
    scene.cursor.rotation_euler = (0, 0, 0)
    scene.frame_set(1)


class SpyrTestCase(unittest.TestCase):
    def setUp(self):
        clean_file()
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def file(self, name, data):
        return reference.write_file(self.folder.name, name, data)

    def assertSame(self, got, want, what):
        """Long sequences compared without a diff (difflib takes minutes on
        thousands of points), the first difference named."""
        if got == want:
            return
        first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
        self.fail("%s differ: %d and %d items, first at %d: %r != %r" % (
            what, len(got), len(want), first, got[first] if first < len(got) else None,
            want[first] if first < len(want) else None))

    def assertSpyrCoil(self, obj, spyr_args, env=None):
        """The object's mesh and facts are spyr's coil of the same settings:
        its vertices, its faces (quads where the grid has them) less those
        Blender does not take (the duplicate faces of a flat coil), and
        Blender's triangles of them (what its STL export writes) spyr's."""
        ref = reference.Reference(spyr_args, env=env)
        numbers = ref.numbers
        facts = json.loads(settings_of(obj).facts)
        # The facts, measured by the project's mesh code in double precision.
        self.assertEqual(facts["info"], ref.info)
        size = max(hi - lo for lo, hi in zip(numbers["min"], numbers["max"])) or 1.0
        for got, want in zip(facts["min"] + facts["max"], numbers["min"] + numbers["max"]):
            self.assertLessEqual(abs(got - want), BOX_TOLERANCE * size)
        self.assertEqual(facts["closed"], numbers["closed"])
        if numbers["closed"]:
            self.assertLessEqual(reference.relative_error(facts["volume"], numbers["volume"]), BOX_TOLERANCE)
        # Blender's own mesh: spyr's welded vertices and faces exactly, in
        # the single precision both keep.
        mesh = obj.data
        vertices = positions(mesh)
        faces = [tuple(p.vertices) for p in mesh.polygons]
        # A quad Blender would split otherwise (one folded over) is spyr's
        # two triangles.
        have = set(faces)
        wanted = reference.blender_faces([t for f in ref.faces for t in (
            (f,) if f in have or len(f) == 3 else ((f[0], f[1], f[2]), (f[0], f[2], f[3])))])
        self.assertEqual(len(vertices), numbers["vertices"])
        self.assertEqual(len(faces), len(wanted))
        self.assertTrue(vertices == [tuple(v) for v in ref.vertices], "vertices differ from spyr's")
        self.assertTrue(faces == wanted, "faces differ from spyr's")
        self.assertEqual(reference.is_closed_and_oriented(faces), numbers["closed"])
        mesh.calc_loop_triangles()
        triangles = [tuple(t.vertices) for t in mesh.loop_triangles]
        self.assertSame(sorted(triangles), sorted(reference.blender_faces(ref.triangles)), "triangles")
        if numbers["closed"]:
            volume = reference.signed_volume(vertices, triangles)
            self.assertGreater(volume, 0)  # faces outward
            self.assertLessEqual(reference.relative_error(volume, numbers["volume"]), FLOAT_VOLUME_TOLERANCE)
        return ref
