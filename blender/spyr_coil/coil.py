"""Coil meshes: made whole from a generation, or regenerated in place (the
same mesh datablock, with what the user gave it kept).

A regeneration never throws away the user's work:
- a mesh that is no longer the one the add-on made (Edit Mode, an applied
  modifier, Apply Scale, Set Origin, a join) is left alone until the user
  consents (Regenerate) or detaches it from Spyr;
- shape keys keep their offsets from the Basis when the vertex count stays;
  a change of vertex count is refused, naming them;
- when the grid keeps its vertices and faces only the positions move, so
  shading, materials, UV maps, vertex groups and attributes all stay; when it
  does not, each is carried to the new mesh from the nearest place of the old
  surface.
"""

import array
import hashlib
import itertools
import json
import math

import bpy
import mathutils
import mathutils.bvhtree
import mathutils.geometry
import mathutils.interpolate
import mathutils.kdtree

from . import animation
from . import host as spyr_host
from . import messages
from . import properties
from . import session

NAME = "Spyr Coil"
UV_MAP = "Spyr UV"


def is_coil_mesh(mesh):
    return mesh is not None and isinstance(mesh, bpy.types.Mesh) and mesh.spyr.is_coil


def is_coil(obj):
    return obj is not None and obj.type == "MESH" and is_coil_mesh(obj.data)


class Refused(Exception):
    """The coil cannot be regenerated as it stands; the message says why and
    what to do."""


class ShapeKeysInTheWay(Refused):
    pass


def _digest(positions, loops, totals):
    digest = hashlib.sha256()
    for part in (positions, loops, totals):
        digest.update(part.tobytes())
    return digest.hexdigest()


def _array(kind, count):
    return array.array(kind, bytes(array.array(kind).itemsize * count))


def mesh_digest(mesh):
    """What the mesh is: its positions and its faces, as the add-on compares
    them with what it made."""
    positions = _array("f", 3 * len(mesh.vertices))
    mesh.vertices.foreach_get("co", positions)
    loops = _array("i", len(mesh.loops))
    mesh.loops.foreach_get("vertex_index", loops)
    totals = _array("i", len(mesh.polygons))
    mesh.polygons.foreach_get("loop_total", totals)
    return _digest(positions, loops, totals)


_KEPT = {}
# An animation that switches between grids (caps on and off) finds each.
GRIDS_KEPT = 4


def _kept(flat, sizes):
    """Which of the faces (`sizes` corners each, their vertices one after
    another in `flat`) Blender takes: those with distinct corners, the first
    of each set of corners (a flat coil lays faces on one another). None when
    it takes them all, the usual coil. Kept for the last few faces asked:
    an animation makes the same faces frame after frame."""
    key = (bytes(array.array("I", flat)), bytes(array.array("I", sizes)))
    if key not in _KEPT:
        if len(_KEPT) >= GRIDS_KEPT:
            _KEPT.clear()
        _KEPT[key] = _kept_of(flat, sizes)
    return _KEPT[key]


def _kept_of(flat, sizes):
    starts = list(itertools.accumulate(sizes, initial=0))
    corners = [frozenset(flat[a:a + n]) for a, n in zip(starts, sizes)]
    if len(set(corners)) == len(corners) and all(len(c) == n for c, n in zip(corners, sizes)):
        return None, starts
    seen = set()
    kept = []
    for number, (c, n) in enumerate(zip(corners, sizes)):
        if len(c) == n and c not in seen:
            seen.add(c)
            kept.append(number)
    return kept, starts


def _of_kept(typecode, numbers, width, kept, starts, sizes):
    """The corners' `numbers` (`width` a corner) of the kept faces."""
    if kept is None:
        out = array.array(typecode)
        if isinstance(numbers, array.array) and numbers.itemsize == out.itemsize:
            out.frombytes(numbers.tobytes())  # indices below 2^31, as a mesh's
            return out
        return array.array(typecode, numbers)
    return array.array(typecode, [numbers[j] for n in kept
                                  for j in range(width * starts[n], width * (starts[n] + sizes[n]))])


class Shape:
    """A generation as Blender keeps it: single-precision positions and the
    faces as the grid makes them, quads and the triangles where a row
    collapses to a point, less those Blender does not take (a flat coil's
    duplicate faces); with the UV pair of each kept corner. A quad that
    Blender would split otherwise than spyr is spyr's two triangles, so that
    Blender's triangles (its STL export, its volume) are spyr's."""

    def __init__(self, coil):
        self.coil = coil
        self.positions = array.array("f", coil.positions)
        flat, sizes, uvs = coil.faces, coil.face_sizes, coil.face_uvs
        if sum(sizes) != len(flat) or len(uvs) != 2 * len(flat):
            raise Refused("the Spyr library handed out %d face corners, %d by the face sizes and %d UV numbers" %
                          (len(flat), sum(sizes), len(uvs)))
        kept, starts = _kept(flat, sizes)
        self.loops = _of_kept("i", flat, 1, kept, starts, sizes)
        self.totals = array.array("i", sizes if kept is None else [sizes[n] for n in kept])
        self.uvs = _of_kept("f", uvs, 2, kept, starts, sizes)
        self.split(_quads_split_otherwise(self))

    def split(self, numbers):
        """Faces `numbers`, quads, become the two triangles of their first
        diagonal, which spyr splits them along."""
        if not numbers:
            return
        numbers = set(numbers)
        loops, totals, uvs = array.array("i"), array.array("i"), array.array("f")
        at = 0
        for number, size in enumerate(self.totals):
            if number in numbers:
                for face in ((0, 1, 2), (0, 2, 3)):
                    loops.extend(self.loops[at + k] for k in face)
                    uvs.extend(self.uvs[2 * (at + k) + j] for k in face for j in (0, 1))
                    totals.append(3)
            else:
                loops.extend(self.loops[at:at + size])
                uvs.extend(self.uvs[2 * at:2 * (at + size)])
                totals.append(size)
            at += size
        self.loops, self.totals, self.uvs = loops, totals, uvs

    @property
    def faces(self):
        loops, out, at = self.loops, [], 0
        for size in self.totals:
            out.append(tuple(loops[at:at + size]))
            at += size
        return out

    @property
    def vertex_count(self):
        return len(self.positions) // 3

    def digest(self):
        return _digest(self.positions, self.loops, self.totals)

    def triangle_digest(self):
        """The digest of the mesh as versions before faces made it: the same
        points, and the triangles Blender took of spyr's."""
        flat = self.coil.indices
        sizes = [3] * (len(flat) // 3)
        kept, starts = _kept(flat, sizes)
        loops = _of_kept("i", flat, 1, kept, starts, sizes)
        return _digest(self.positions, loops, array.array("i", [3] * (len(loops) // 3)))


def _shape_key_names(mesh):
    return ", ".join("\u201c%s\u201d" % k.name for k in mesh.shape_keys.key_blocks)


def _key_positions(mesh):
    """Each shape key's points, the Basis first."""
    keys = mesh.shape_keys
    blocks = [keys.reference_key] + [k for k in keys.key_blocks if k != keys.reference_key]
    taken = []
    for block in blocks:
        co = _array("f", 3 * len(block.data))
        block.data.foreach_get("co", co)
        taken.append((block.name, co))
    return taken


def _move_shape_keys(mesh, taken, positions):
    """The Basis takes the new positions; every other key keeps its offset
    from the old Basis, vertex by vertex."""
    blocks = mesh.shape_keys.key_blocks
    (basis_name, old_basis), others = taken[0], taken[1:]
    for name, co in others:
        blocks[name].data.foreach_set("co", array.array("f", [p + c - b for p, c, b in zip(positions, co,
                                                                                           old_basis)]))
    blocks[basis_name].data.foreach_set("co", positions)


def _rebuild(mesh, shape):
    """The mesh's geometry replaced by the shape's. Through BMesh: the mesh
    keeps its animation, which clear_geometry() would free with the rest."""
    import bmesh

    scratch = _scratch_mesh(shape)
    edit = bmesh.new()
    try:
        scratch.update(calc_edges=True)
        edit.from_mesh(scratch)
        edit.to_mesh(mesh)
    finally:
        edit.free()
        bpy.data.meshes.remove(scratch)


class _Surface:
    """A mesh's points and faces, to find for any place the nearest point of
    its surface and what each corner of the face there weighs."""

    def __init__(self, mesh):
        co = _array("f", 3 * len(mesh.vertices))
        mesh.vertices.foreach_get("co", co)
        self.points = [mathutils.Vector(co[3 * i:3 * i + 3]) for i in range(len(mesh.vertices))]
        loops = _array("i", len(mesh.loops))
        mesh.loops.foreach_get("vertex_index", loops)
        self.faces = [range(p.loop_start, p.loop_start + p.loop_total) for p in mesh.polygons]
        self.face_points = [[loops[i] for i in face] for face in self.faces]
        self.edges = [tuple(e.vertices) for e in mesh.edges]
        self.tree = mathutils.bvhtree.BVHTree.FromPolygons(self.points, self.face_points) if self.faces else None
        self.point_tree = _kd_tree(self.points)
        self.edge_tree = _kd_tree([(self.points[a] + self.points[b]) / 2 for a, b in self.edges])

    def centre(self, face):
        return sum((self.points[v] for v in self.face_points[face]), mathutils.Vector()) / len(self.face_points[face])

    def at(self, place, looked_up=None):
        """The old face nearest `place` (or `looked_up`, a place inside the new
        face a corner belongs to, so that the corner takes the old face on its
        own side), and the weights of that face's corners at the point of it
        nearest `place`."""
        location, _, face, _ = self.tree.find_nearest(place if looked_up is None else looked_up)
        corners = [self.points[v] for v in self.face_points[face]]
        if looked_up is not None:
            # The face's nearest point to `place`, over the triangles of its
            # fan (a quad's two).
            nearest = (mathutils.geometry.closest_point_on_tri(place, corners[0], b, c)
                       for b, c in zip(corners[1:-1], corners[2:]))
            location = min(nearest, key=lambda p: (p - place).length_squared)
        return face, mathutils.interpolate.poly_3d_calc(corners, location)

    def sources(self, new):
        """For each domain, each new element's sources: (old element, weight)
        pairs, or None where the old mesh has none of that kind."""
        sources = {"POINT": None, "EDGE": None, "FACE": None, "CORNER": None}
        if self.tree is not None:
            points, faces, corners = [], [], [None] * sum(len(f) for f in new.faces)
            for face, loops in enumerate(new.faces):
                old, _ = self.at(new.centre(face))
                faces.append([(old, 1.0)])
                centre = new.centre(face)
                for loop, vertex in zip(loops, new.face_points[face]):
                    old, weights = self.at(new.points[vertex], (2 * new.points[vertex] + centre) / 3)
                    corners[loop] = list(zip(self.faces[old], weights))
            for place in new.points:
                old, weights = self.at(place)
                points.append(list(zip(self.face_points[old], weights)))
            sources.update(POINT=points, FACE=faces, CORNER=corners)
        elif self.point_tree is not None:
            sources["POINT"] = [[(self.point_tree.find(p)[1], 1.0)] for p in new.points]
        if self.edge_tree is not None:
            sources["EDGE"] = [[(self.edge_tree.find((new.points[a] + new.points[b]) / 2)[1], 1.0)]
                               for a, b in new.edges]
        return sources


def _kd_tree(places):
    if not places:
        return None
    tree = mathutils.kdtree.KDTree(len(places))
    for index, place in enumerate(places):
        tree.insert(place, index)
    tree.balance()
    return tree


def _taken(data, width, sources, blend):
    """The values of `data` (`width` numbers an element) at each new element:
    blended by weight, or the heaviest source's where numbers do not blend."""
    out = []
    for pairs in sources:
        if blend:
            for j in range(width):
                out.append(sum(weight * data[width * i + j] for i, weight in pairs))
        else:
            i = max(pairs, key=lambda pair: pair[1])[0]
            out.extend(data[width * i:width * i + width])
    return array.array(data.typecode, out)


class _Snapshot:
    """What a mesh carries besides its geometry, to be handed on to a mesh of
    another topology: each new element takes it from the nearest place of the
    old surface."""

    WIDTHS = {"FLOAT": ("value", 1), "INT": ("value", 1), "INT8": ("value", 1), "BOOLEAN": ("value", 1),
              "FLOAT2": ("vector", 2), "FLOAT_VECTOR": ("vector", 3), "FLOAT_COLOR": ("color", 4),
              "BYTE_COLOR": ("color", 4), "INT32_2D": ("value", 2), "QUATERNION": ("value", 4)}
    BLENDED = ("FLOAT", "FLOAT2", "FLOAT_VECTOR", "FLOAT_COLOR", "BYTE_COLOR")

    def __init__(self, mesh):
        uv_names = [layer.name for layer in mesh.uv_layers]
        self.uv_maps = []
        for layer in mesh.uv_layers:
            if layer.name == UV_MAP:
                continue
            data = _array("f", 2 * len(mesh.loops))
            layer.data.foreach_get("uv", data)
            self.uv_maps.append((layer.name, layer.active, data))
        self.attributes = []
        for attribute in mesh.attributes:
            name = attribute.name
            if name.startswith(".") or name == "position" or name in uv_names or name == UV_MAP:
                continue
            if attribute.data_type not in self.WIDTHS:
                continue
            field, width = self.WIDTHS[attribute.data_type]
            kind = "f" if attribute.data_type in self.BLENDED + ("QUATERNION",) else "i"
            data = _array(kind, width * len(attribute.data))
            attribute.data.foreach_get(field, data)
            self.attributes.append((name, attribute.domain, attribute.data_type, field, width, data))
        self.smooth = None
        if "sharp_face" not in mesh.attributes:  # up to 4.0 shading is a face flag
            self.smooth = _array("i", len(mesh.polygons))
            mesh.polygons.foreach_get("use_smooth", self.smooth)
        # The mesh keeps its vertex groups' names (an object shows them), and
        # clearing its geometry drops them.
        users = [o for o in bpy.data.objects if o.data == mesh]
        self.groups = [(g.name, g.lock_weight) for g in users[0].vertex_groups] if users else []
        self.active_group = users[0].vertex_groups.active_index if users else -1
        self.weights = [{g.group: g.weight for g in v.groups} for v in mesh.vertices] if self.groups else []
        self.weighted = bool(self.groups) and any(self.weights)
        # One shading for every face needs no looking up.
        self.uniform = None
        if self.smooth is not None and len(set(self.smooth)) <= 1:
            self.uniform, self.smooth = (self.smooth[0] if self.smooth else 0), None
        varies = self.attributes or self.uv_maps or self.smooth is not None or self.weighted
        self.surface = _Surface(mesh) if varies else None

    def hand_on(self, mesh):
        users = [o for o in bpy.data.objects if o.data == mesh]
        if self.uniform is not None:
            mesh.polygons.foreach_set("use_smooth", array.array("i", [self.uniform] * len(mesh.polygons)))
        smooth = self.smooth
        weighted = self.weighted and users
        sources = self.surface.sources(_Surface(mesh)) if self.surface is not None else None
        for name, domain, data_type, field, width, data in self.attributes:
            if sources.get(domain) is None:
                continue
            attribute = mesh.attributes.get(name) or mesh.attributes.new(name, data_type, domain)
            attribute.data.foreach_set(field, _taken(data, width, sources[domain], data_type in self.BLENDED))
        for name, active, data in self.uv_maps if sources and sources["CORNER"] is not None else ():
            layer = mesh.uv_layers.get(name) or mesh.uv_layers.new(name=name)
            layer.data.foreach_set("uv", _taken(data, 2, sources["CORNER"], True))
            if active:
                mesh.uv_layers.active = layer
        if smooth is not None and sources["FACE"] is not None:
            mesh.polygons.foreach_set("use_smooth", _taken(smooth, 1, sources["FACE"], False))
        if self.groups and users:
            obj = users[0]
            for name, locked in self.groups:
                group = obj.vertex_groups.get(name) or obj.vertex_groups.new(name=name)
                group.lock_weight = locked
            obj.vertex_groups.active_index = self.active_group
            if weighted and sources["POINT"] is not None:
                self._hand_on_weights(obj, sources["POINT"])

    def _hand_on_weights(self, obj, sources):
        names = [name for name, _ in self.groups]
        for vertex, pairs in enumerate(sources):
            blended = {}
            for old, weight in pairs:
                for group, value in self.weights[old].items():
                    blended[group] = blended.get(group, 0.0) + weight * value
            for group, value in blended.items():
                if group < len(names):
                    obj.vertex_groups[names[group]].add([vertex], value, "REPLACE")


def _same_topology(mesh, shape):
    if (len(mesh.vertices) != shape.vertex_count or len(mesh.loops) != len(shape.loops)
            or len(mesh.polygons) != len(shape.totals)):
        return False
    loops = _array("i", len(mesh.loops))
    mesh.loops.foreach_get("vertex_index", loops)
    totals = _array("i", len(mesh.polygons))
    mesh.polygons.foreach_get("loop_total", totals)
    return loops == shape.loops and totals == shape.totals


_FIRST_DIAGONAL = {}


def _first_diagonal(totals):
    """The loops of the triangles of faces of `totals` corners, each quad
    split along its first diagonal, as Blender lists them."""
    key = totals.tobytes()
    if key not in _FIRST_DIAGONAL:
        if len(_FIRST_DIAGONAL) >= GRIDS_KEPT:
            _FIRST_DIAGONAL.clear()
        loops = array.array("i")
        for start, size in zip(itertools.accumulate(totals, initial=0), totals):
            loops.extend((start, start + 1, start + 2) + ((start, start + 2, start + 3) if size == 4 else ()))
        _FIRST_DIAGONAL[key] = loops
    return _FIRST_DIAGONAL[key]


def _scratch_mesh(shape):
    """A mesh of the shape's points and faces, the caller's to remove."""
    scratch = bpy.data.meshes.new("Spyr faces")
    try:
        scratch.vertices.add(shape.vertex_count)
        scratch.vertices.foreach_set("co", shape.positions)
        scratch.loops.add(len(shape.loops))
        scratch.loops.foreach_set("vertex_index", shape.loops)
        scratch.polygons.add(len(shape.totals))
        scratch.polygons.foreach_set("loop_start",
                                     array.array("i", itertools.accumulate(shape.totals, initial=0))[:-1])
        if not bpy.types.MeshPolygon.bl_rna.properties["loop_total"].is_readonly:  # later versions: from the starts
            scratch.polygons.foreach_set("loop_total", shape.totals)
    except BaseException:
        bpy.data.meshes.remove(scratch)
        raise
    return scratch


def _quads_split_otherwise(shape):
    """The quads of `shape` that Blender would split along their second
    diagonal (where the first folds the quad over), asked of Blender on a
    mesh of the shape's own."""
    trial = _scratch_mesh(shape)
    try:
        trial.calc_loop_triangles()
        loops = _array("i", 3 * len(trial.loop_triangles))
        trial.loop_triangles.foreach_get("loops", loops)
        faces = _array("i", len(trial.loop_triangles))
        trial.loop_triangles.foreach_get("polygon_index", faces)
    finally:
        bpy.data.meshes.remove(trial)
    first = _first_diagonal(shape.totals)
    if loops == first:
        return []  # the usual coil
    return sorted({faces[t] for t in range(len(faces)) if loops[3 * t:3 * t + 3] != first[3 * t:3 * t + 3]})


def _uv_digest(data):
    return hashlib.sha256(data.tobytes()).hexdigest()


def _layer_digest(layer, count):
    data = _array("f", 2 * count)
    layer.data.foreach_get("uv", data)
    return _uv_digest(data)


def write_shape(mesh, shape, keep_uv_edits=True):
    """Puts a generation into `mesh`, keeping what the user gave it. Returns
    what the user is to be told (a UV map of theirs kept), or ""."""
    keys = mesh.shape_keys
    if keys is not None and len(mesh.vertices) != shape.vertex_count:
        raise ShapeKeysInTheWay(messages.shape_keys(_shape_key_names(mesh), len(mesh.vertices), shape.vertex_count))
    said = ""
    layer = mesh.uv_layers.get(UV_MAP)
    had = layer is not None
    if keep_uv_edits and layer is not None and mesh.spyr.uv_made and _layer_digest(layer, len(mesh.loops)) != mesh.spyr.uv_made:
        # Edited by hand: a map of the user's now, handed on as theirs are.
        layer.name = UV_MAP + " edited"
        said = messages.uv_kept(layer.name)
    taken = _key_positions(mesh) if keys is not None else None
    if _same_topology(mesh, shape):
        if taken is not None:
            _move_shape_keys(mesh, taken, shape.positions)
        mesh.vertices.foreach_set("co", shape.positions)
    else:
        kept = _Snapshot(mesh) if len(mesh.vertices) else None
        _rebuild(mesh, shape)
        if kept is not None:
            kept.hand_on(mesh)
        if taken is not None:
            _move_shape_keys(mesh, taken, shape.positions)
    layer = mesh.uv_layers.get(UV_MAP)
    if layer is None and (had or len(mesh.uv_layers) == 0):
        # Made afresh beside an edited one, or on a mesh without any; one
        # the user deleted in favour of their own stays deleted, and the
        # user's map stays the active one.
        others = len(mesh.uv_layers)
        active = mesh.uv_layers.active
        layer = mesh.uv_layers.new(name=UV_MAP)
        if others:
            mesh.uv_layers.active = active
        else:
            mesh.uv_layers.active = layer
    if layer is not None:
        layer.data.foreach_set("uv", shape.uvs)
    with properties.quiet():
        mesh.spyr.uv_made = _uv_digest(shape.uvs) if layer is not None else ""
    mesh.update()
    return said


def edited_by_hand(mesh):
    return bool(mesh.spyr.made) and mesh_digest(mesh) != mesh.spyr.made


def create(context, made, values, scale, name=NAME, collection=None):
    """A new coil object of a finished generation, added as Add ▸ Mesh adds
    objects (the active collection, the 3D cursor, selected and active), or
    only linked into `collection` when one is given. On any failure nothing
    of it is left."""
    from bpy_extras import object_utils

    table = session.get().api.key_table()
    mesh = bpy.data.meshes.new(name)
    obj = None
    try:
        shape = Shape(made)
        write_shape(mesh, shape)
        group = mesh.spyr
        properties.store_values(group, table, values, scale)
        record_made(group, shape, made, values, scale)
        if collection is None:
            obj = object_utils.object_data_add(context, mesh, name=name)
        else:
            obj = bpy.data.objects.new(name, mesh)
            collection.objects.link(obj)
    except BaseException:
        if obj is not None:
            bpy.data.objects.remove(obj)
        bpy.data.meshes.remove(mesh)
        raise
    return obj


def record_made(group, shape, made, values, scale, made_as=None):
    """Keeps what the mesh was made as (`made_as`, a digest, when it is not
    the shape's) and from, the library's facts, and what it found about the
    settings. The names the panel shows for these values are asked now, not
    when it draws."""
    group.made = made_as or shape.digest()
    group.made_from = properties.settings_key(values, scale)
    properties.store_facts(group, made)
    properties.learn_value_names(session.get().api, values)
    group.message = " ".join(messages.settings_notes(made.facts))


def is_local(mesh):
    return mesh.library is None and mesh.override_library is None


def localize(mesh):
    """A mesh of this file in place of a linked or overridden coil mesh, whose
    geometry Blender neither lets a script change nor keeps: the same
    geometry with all on it, materials, settings and animation. Every object
    of this file that showed the old mesh shows the new one. The old one is
    left to Blender, which keeps no mesh without users in a saved file (an
    update callback must not free the data it was called for)."""
    import bmesh

    local = bpy.data.meshes.new(mesh.name)
    edit = bmesh.new()
    try:
        edit.from_mesh(mesh)
        edit.to_mesh(local)
    finally:
        edit.free()
    for material in mesh.materials:
        local.materials.append(material)
    if mesh.animation_data is not None and mesh.animation_data.action is not None:
        target = local.animation_data_create()
        target.action = mesh.animation_data.action
        if hasattr(target, "action_slot"):  # 4.4 on
            target.action_slot = mesh.animation_data.action_slot
    old, new = mesh.spyr, local.spyr
    table = session.get().api.key_table()
    with properties.quiet():
        for key in table:
            name = key["key"] + ("_exact" if key["form"] == properties.DECIMAL else "")
            setattr(new, name, getattr(old, name))
        for name in ("scale_exact", "is_coil", "made_from", "facts", "message", "uv_made"):
            setattr(new, name, getattr(old, name))
    new.made = mesh_digest(local) if mesh_digest(mesh) == old.made else old.made
    for obj in bpy.data.objects:
        if obj.data == mesh and obj.library is None:
            obj.data = local
    return local


def regenerate(mesh, values=None, scale=None, consent=False, undo_refused=False):
    """Generates the coil of the mesh's settings (or of `values` and `scale`,
    an animation's) into the mesh. False, with the reason kept in its
    message, when it cannot or must not; with `undo_refused`, a change that
    shape keys refuse is taken back."""
    group = mesh.spyr
    if mesh.is_editmode:
        group.message = messages.EDIT_MODE
        return False
    if values is None:
        try:
            values, scale = values_now(mesh, None, session.get().api.key_table())
        except properties.NotANumber as bad:
            group.message = refused_message(mesh, bad)
            return False
    edited = edited_by_hand(mesh)
    if edited and not consent:
        group.message = messages.EDITED_BY_HAND
        return False
    try:
        made = session.get().generate_values(values, scale)
        shape = Shape(made)
        if not is_local(mesh):
            mesh = localize(mesh)
            group = mesh.spyr
        # Regenerate replaces edits made to the mesh, its UV map's with them.
        said = write_shape(mesh, shape, keep_uv_edits=not edited)
    except spyr_host.HostError as error:
        group.message = messages.host_error(error, scale="%g" % scale)
        return False
    except Refused as refusal:
        if undo_refused and isinstance(refusal, ShapeKeysInTheWay):
            restore_made_settings(mesh)
        group.message = str(refusal)
        return False
    record_made(group, shape, made, values, scale)
    if said:
        group.message = (group.message + " " + said).strip()
    return True


def settings_made(mesh):
    """Whether the mesh was made from the settings it holds now."""
    group = mesh.spyr
    try:
        values, scale = properties.group_values(group, session.get().api.key_table())
    except properties.NotANumber:
        return False
    return properties.settings_key(values, scale) == group.made_from


def values_now(mesh, depsgraph, table):
    """The settings the coil is to be made of now: those the depsgraph
    evaluated where they are animated (or the mesh's own, without one), a
    driver's own result in place of what Blender handed on (it makes a value
    that is not finite 0). Raises NotANumber naming a value the coil cannot
    take."""
    if mesh.animation_data is None or not animation.is_animated(mesh):
        return properties.group_values(mesh.spyr, table)
    values, scale = properties.group_values((mesh if depsgraph is None else mesh.evaluated_get(depsgraph)).spyr,
                                            table)
    api = session.get().api
    scene = bpy.context.scene if depsgraph is None else depsgraph.scene
    for name, own, expression in animation.driver_results(mesh, scene):
        if name == properties.SCALE:
            if not (math.isfinite(own) and own >= 0):
                raise properties.NotANumber(name, repr(own), expression)
            scale = own
            continue
        index = api.key_index(name)
        if table[index]["form"] == properties.DECIMAL:
            answer = api.read_value(index, repr(own), ".") if math.isfinite(own) else {"readable": False}
            if not answer["readable"] or not math.isfinite(answer["value"]):
                raise properties.NotANumber(name, repr(own), expression)
            values[index] = float(answer["value"])
        elif not (math.isfinite(own) and -2**31 <= own < 2**31):
            # Blender rounds a driver's result for an integer key; one past
            # the key's 32 bits it cannot hold.
            raise properties.NotANumber(name, repr(own), expression)
    return values, scale


def refused_message(mesh, bad):
    """The message of a setting that is not a value the coil can take."""
    return messages.not_a_number(bad.key, bad.text, bad.driver, made_value(mesh, bad.key))


def made_value(mesh, name):
    """The value of setting `name` the mesh was made with, or None."""
    try:
        made = [float(v) for v in json.loads(mesh.spyr.made_from)]
    except (ValueError, TypeError):
        return None
    names = [k["key"] for k in session.get().api.key_table()] + [properties.SCALE]
    return made[names.index(name)] if name in names and len(made) == len(names) else None


def restore_made_settings(mesh):
    """Puts back the settings the mesh was made from (a change refused)."""
    group = mesh.spyr
    try:
        made = [float(v) for v in json.loads(group.made_from)]
    except (ValueError, TypeError):
        return
    table = session.get().api.key_table()
    if len(made) != len(table) + 1 or not all(math.isfinite(v) for v in made):
        return
    properties.store_values(group, table, made[:-1], made[-1])


def on_change(group, context):
    if properties.take_refused() or properties.is_quiet():
        return
    mesh = group.id_data
    if not is_coil_mesh(mesh) or settings_made(mesh):
        return
    regenerate(mesh, undo_refused=True)


def detach(mesh):
    """Makes a coil's mesh a plain mesh: its settings and their animation go,
    the geometry and everything on it stays."""
    animation.remove(mesh)
    mesh.property_unset("spyr")
