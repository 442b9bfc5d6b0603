"""Coil meshes: made whole from a generation, or regenerated in place (the
same mesh datablock, with what the user gave it kept).

A regeneration never throws away the user's work:
- a mesh that is no longer the one the add-on made (Edit Mode, an applied
  modifier, Apply Scale, Set Origin, a join) is left alone until the user
  consents (Regenerate) or detaches it from Spyr;
- shape keys keep their offsets from the Basis when the vertex count stays;
  a change of vertex count is refused, naming them;
- when the grid keeps its vertices and triangles only the positions move, so
  shading, materials, UV maps, vertex groups and attributes all stay; when it
  does not, each is carried to the new mesh from the nearest old element.
"""

import array
import hashlib
import json
import math

import bpy
import mathutils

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


class Shape:
    """A generation as Blender keeps it: single-precision positions and the
    triangles Blender accepts (a flat coil's duplicate faces, or a triangle
    that welding left with two equal corners, are left out), with the UV pair
    of each kept corner where the library hands them out."""

    def __init__(self, coil):
        self.coil = coil
        self.positions = array.array("f", coil.positions)
        seen = set()
        kept = []
        triangles = coil.triangles
        for number, (a, b, c) in enumerate(triangles):
            corners = tuple(sorted((a, b, c)))
            if a == b or b == c or a == c or corners in seen:
                continue
            seen.add(corners)
            kept.append(number)
        self.triangles = [triangles[n] for n in kept]
        self.loops = array.array("i", [v for t in self.triangles for v in t])
        uvs = getattr(coil, "uvs", None)
        self.uvs = None if uvs is None else array.array("f", [uvs[6 * n + j] for n in kept for j in range(6)])

    @property
    def vertex_count(self):
        return len(self.positions) // 3

    def digest(self):
        return _digest(self.positions, self.loops, array.array("i", [3] * len(self.triangles)))


def _shape_key_names(mesh):
    return ", ".join("\u201c%s\u201d" % k.name for k in mesh.shape_keys.key_blocks)


def _move_shape_keys(mesh, positions):
    """The Basis takes the new positions; every other key keeps its offset
    from the Basis, vertex by vertex."""
    keys = mesh.shape_keys
    basis = keys.reference_key
    old_basis = _array("f", len(positions))
    basis.data.foreach_get("co", old_basis)
    for block in keys.key_blocks:
        if block == basis:
            continue
        co = _array("f", len(positions))
        block.data.foreach_get("co", co)
        block.data.foreach_set("co", array.array("f", [p + c - b for p, c, b in zip(positions, co, old_basis)]))
    basis.data.foreach_set("co", positions)


class _Snapshot:
    """What a mesh carries besides its geometry, with where each element sits,
    to be handed on to a mesh of another topology by nearest element."""

    WIDTHS = {"FLOAT": ("value", 1), "INT": ("value", 1), "INT8": ("value", 1), "BOOLEAN": ("value", 1),
              "FLOAT2": ("vector", 2), "FLOAT_VECTOR": ("vector", 3), "FLOAT_COLOR": ("color", 4),
              "BYTE_COLOR": ("color", 4), "INT32_2D": ("value", 2), "QUATERNION": ("value", 4)}

    def __init__(self, mesh):
        self.places = _element_places(mesh)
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
            if attribute.data_type not in self.WIDTHS or attribute.domain not in self.places:
                continue
            field, width = self.WIDTHS[attribute.data_type]
            kind = "f" if attribute.data_type in ("FLOAT", "FLOAT2", "FLOAT_VECTOR", "FLOAT_COLOR", "BYTE_COLOR",
                                                  "QUATERNION") else "i"
            data = _array(kind, width * len(attribute.data))
            attribute.data.foreach_get(field, data)
            self.attributes.append((name, attribute.domain, attribute.data_type, field, width, data))
        self.smooth = None
        if "sharp_face" not in mesh.attributes:  # up to 4.0 shading is a face flag
            self.smooth = _array("i", len(mesh.polygons))
            mesh.polygons.foreach_get("use_smooth", self.smooth)
        self.weights = [[(g.group, g.weight) for g in v.groups] for v in mesh.vertices]
        if not any(self.weights):
            self.weights = None

    def hand_on(self, mesh):
        new_places = _element_places(mesh)
        nearest = {domain: _nearest(self.places[domain], new_places[domain]) for domain in new_places}
        for name, domain, data_type, field, width, data in self.attributes:
            if nearest[domain] is None:
                continue
            attribute = mesh.attributes.get(name) or mesh.attributes.new(name, data_type, domain)
            mapped = array.array(data.typecode, [data[width * i + j] for i in nearest[domain] for j in range(width)])
            attribute.data.foreach_set(field, mapped)
        for name, active, data in self.uv_maps if nearest["CORNER"] is not None else ():
            layer = mesh.uv_layers.get(name) or mesh.uv_layers.new(name=name)
            layer.data.foreach_set("uv", array.array("f", [data[2 * i + j] for i in nearest["CORNER"]
                                                           for j in range(2)]))
            if active:
                mesh.uv_layers.active = layer
        if self.smooth is not None and nearest["FACE"] is not None:
            mesh.polygons.foreach_set("use_smooth", array.array("i", [self.smooth[i] for i in nearest["FACE"]]))
        if self.weights is not None and nearest["POINT"] is not None:
            users = [o for o in bpy.data.objects if o.data == mesh]
            if users:
                _hand_on_weights(users[0], [self.weights[i] for i in nearest["POINT"]])


def _hand_on_weights(obj, weights):
    groups = {}
    for vertex, entries in enumerate(weights):
        for group, weight in entries:
            groups.setdefault((group, weight), []).append(vertex)
    for (group, weight), vertices in groups.items():
        if group < len(obj.vertex_groups):
            obj.vertex_groups[group].add(vertices, weight, "REPLACE")


def _element_places(mesh):
    """Where each point, edge, face and face corner sits."""
    co = _array("f", 3 * len(mesh.vertices))
    mesh.vertices.foreach_get("co", co)
    points = [mathutils.Vector(co[3 * i:3 * i + 3]) for i in range(len(mesh.vertices))]
    edges = [(points[a] + points[b]) / 2 for a, b in (e.vertices for e in mesh.edges)]
    loops = _array("i", len(mesh.loops))
    mesh.loops.foreach_get("vertex_index", loops)
    faces = []
    corners = [None] * len(mesh.loops)
    for polygon in mesh.polygons:
        start, total = polygon.loop_start, polygon.loop_total
        centre = sum((points[loops[i]] for i in range(start, start + total)), mathutils.Vector()) / max(total, 1)
        faces.append(centre)
        for i in range(start, start + total):
            corners[i] = (2 * points[loops[i]] + centre) / 3
    return {"POINT": points, "EDGE": edges, "FACE": faces, "CORNER": corners}


def _nearest(old, new):
    """For each new place, the index of the nearest old one; None when there
    is none to take from."""
    if not old:
        return None
    tree = mathutils.kdtree.KDTree(len(old))
    for index, place in enumerate(old):
        tree.insert(place, index)
    tree.balance()
    return [tree.find(place)[1] for place in new]


def _same_topology(mesh, shape):
    if len(mesh.vertices) != shape.vertex_count or len(mesh.loops) != len(shape.loops):
        return False
    loops = _array("i", len(mesh.loops))
    mesh.loops.foreach_get("vertex_index", loops)
    return loops == shape.loops and all(p.loop_total == 3 for p in mesh.polygons)


def write_shape(mesh, shape):
    """Puts a generation into `mesh`, keeping what the user gave it."""
    keys = mesh.shape_keys
    if keys is not None and len(mesh.vertices) != shape.vertex_count:
        raise ShapeKeysInTheWay(messages.shape_keys(_shape_key_names(mesh), len(mesh.vertices), shape.vertex_count))
    if _same_topology(mesh, shape):
        if keys is not None:
            _move_shape_keys(mesh, shape.positions)
        mesh.vertices.foreach_set("co", shape.positions)
    else:
        kept = _Snapshot(mesh) if len(mesh.vertices) else None
        mesh.clear_geometry()
        p = shape.positions
        mesh.from_pydata([p[i:i + 3] for i in range(0, len(p), 3)], [], shape.triangles)
        if kept is not None:
            kept.hand_on(mesh)
        if keys is not None:
            _move_shape_keys(mesh, shape.positions)
    if shape.uvs is not None:
        layer = mesh.uv_layers.get(UV_MAP)
        if layer is None:
            layer = mesh.uv_layers.new(name=UV_MAP)
            mesh.uv_layers.active = layer
        layer.data.foreach_set("uv", shape.uvs)
    mesh.update()


def edited_by_hand(mesh):
    return bool(mesh.spyr.made) and mesh_digest(mesh) != mesh.spyr.made


def _generate(values, scale):
    host = session.get()
    return host.generate_values(values, scale)


def create(context, made, values, scale, operator=None, name=NAME):
    """A new coil object of a finished generation, placed as Add ▸ Mesh
    places objects, active and selected. On any failure nothing of it is
    left."""
    from bpy_extras import object_utils

    table = session.get().api.key_table()
    mesh = bpy.data.meshes.new(name)
    obj = None
    try:
        shape = Shape(made)
        write_shape(mesh, shape)
        group = mesh.spyr
        properties.store_values(group, table, values, scale)
        _made(group, shape, made, values, scale)
        obj = object_utils.object_data_add(context, mesh, operator=operator, name=name)
    except BaseException:
        if obj is not None:
            bpy.data.objects.remove(obj)
        bpy.data.meshes.remove(mesh)
        raise
    return obj


def _made(group, shape, made, values, scale):
    group.made = shape.digest()
    group.made_from = properties.settings_key(values, scale)
    properties.store_facts(group, made)
    group.message = ""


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
            values, scale = properties.group_values(group, session.get().api.key_table())
        except properties.NotANumber as bad:
            group.message = messages.not_a_number(bad.key, bad.text)
            return False
    if not consent and edited_by_hand(mesh):
        group.message = messages.EDITED_BY_HAND
        return False
    try:
        made = _generate(values, scale)
        shape = Shape(made)
        write_shape(mesh, shape)
    except spyr_host.HostError as error:
        group.message = messages.host_error(error, scale="%g" % scale)
        return False
    except Refused as refusal:
        if undo_refused and isinstance(refusal, ShapeKeysInTheWay):
            restore_made_settings(mesh)
        group.message = str(refusal)
        return False
    _made(group, shape, made, values, scale)
    return True


def settings_made(mesh):
    """Whether the mesh was made from the settings it holds now."""
    group = mesh.spyr
    try:
        values, scale = properties.group_values(group, session.get().api.key_table())
    except properties.NotANumber:
        return False
    return properties.settings_key(values, scale) == group.made_from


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
    if properties.is_quiet():
        return
    mesh = group.id_data
    if not is_coil_mesh(mesh) or settings_made(mesh):
        return
    regenerate(mesh, undo_refused=True)


def detach(mesh):
    """Makes a coil's mesh a plain mesh: its settings and their animation go,
    the geometry and everything on it stays."""
    animation = mesh.animation_data
    if animation is not None:
        if animation.action is not None:
            for curve in [c for c in animation.action.fcurves if c.data_path.startswith("spyr.")]:
                animation.action.fcurves.remove(curve)
        for driver in [d for d in animation.drivers if d.data_path.startswith("spyr.")]:
            animation.drivers.remove(driver)
    mesh.property_unset("spyr")
