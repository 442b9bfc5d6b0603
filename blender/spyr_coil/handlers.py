"""What the add-on does between the user's edits.

- Frame change (playback, scrubbing, every frame of a render): a coil whose
  settings are animated or driven follows the values of that frame.
- Load: an overridden coil, whose mesh comes from the library again on
  reload, is made of its settings; any other opens as it was saved.
  Settings of older versions, kept on the object, are carried to the mesh.
- Leaving Edit Mode makes a coil whose change waited for it.
- Object ▸ Convert ▸ Mesh detaches the coils it converts.
"""

import bpy
from bpy.app.handlers import persistent

from . import animation
from . import coil
from . import host as spyr_host
from . import messages
from . import properties
from . import session


def _key_table():
    try:
        return session.get().api.key_table()
    except spyr_host.HostError:
        return None


def _editable(mesh):
    """A mesh of this file that something shows."""
    return mesh.library is None and mesh.users > 0


def _shown_here(mesh):
    """A linked coil mesh that an object of this file shows (an override's):
    regenerating it gives the object a mesh of its own."""
    return mesh.library is not None and any(o.data == mesh and o.library is None for o in bpy.data.objects)


def _refused(mesh, bad):
    mesh.spyr.message = coil.refused_message(mesh, bad)


@persistent
def frame_changed(scene, depsgraph):
    table = _key_table()
    if table is None:
        return
    for mesh in list(bpy.data.meshes):  # an override's coil gets a mesh of its own
        if mesh.animation_data is None or not animation.is_animated(mesh):
            continue  # the usual mesh, at the cost of one look
        if not coil.is_coil_mesh(mesh):
            continue
        if not (_editable(mesh) or _shown_here(mesh)):
            continue  # linked, shown through an instance: its panel says why it stays
        try:
            values, scale = coil.values_now(mesh, depsgraph, table)
        except properties.NotANumber as bad:
            _refused(mesh, bad)
            continue
        if properties.settings_key(values, scale) != mesh.spyr.made_from:
            coil.regenerate(mesh, values, scale)


@persistent
def loaded(_path):
    carry_over()
    if _key_table() is None:
        return
    # Blender keeps no geometry of an overridden mesh: it comes from the
    # library again, to be made of the overridden settings. Any other mesh
    # opens as it was saved.
    for mesh in list(bpy.data.meshes):
        if (coil.is_coil_mesh(mesh) and _editable(mesh) and mesh.override_library is not None
                and not coil.settings_made(mesh) and not coil.edited_by_hand(mesh)):
            coil.regenerate(mesh)


def _left_edit_mode(depsgraph):
    """Coils whose change waited for Edit Mode to end are made now."""
    table = None
    for update in depsgraph.updates:
        mesh = update.id.original if isinstance(update.id, bpy.types.Mesh) else None
        if mesh is None or mesh.is_editmode or not coil.is_coil_mesh(mesh) or mesh.spyr.message != messages.EDIT_MODE:
            continue
        table = table or _key_table()
        if table is None:
            return
        try:
            values, scale = coil.values_now(mesh, depsgraph, table)
        except properties.NotANumber as bad:
            _refused(mesh, bad)
            continue
        coil.regenerate(mesh, values, scale, undo_refused=True)


_converted = None


@persistent
def updated(_scene, depsgraph):
    _left_edit_mode(depsgraph)
    _detach_converted()


def _detach_converted():
    """Convert ▸ Mesh leaves the mesh's settings in place; the user asked for
    a plain mesh, so the coils it converted are detached. Blender lists the
    operators a user ran; those a script runs pass through _calling()."""
    global _converted
    operators = bpy.context.window_manager.operators
    if not operators:
        return
    last = operators[-1]
    if last.bl_idname != "OBJECT_OT_convert" or last.as_pointer() == _converted:
        return
    _converted = last.as_pointer()
    if last.properties.target != "MESH":
        return
    detach_selected()


def detach_selected():
    for obj in bpy.context.view_layer.objects.selected:
        if coil.is_coil(obj) and _editable(obj.data):
            coil.detach(obj.data)


_call = None


def _calling(idname, context, keywords, *rest):
    """bpy.ops' call of an operator, for scripts and timers: a Convert ▸ Mesh
    detaches what it converted, as when the user runs it."""
    done = _call(idname, context, keywords, *rest)
    if idname == "object.convert" and "FINISHED" in done and (keywords or {}).get("target", "MESH") == "MESH":
        try:
            detach_selected()
        except (AttributeError, ReferenceError):
            pass  # no view layer to look in
    return done


def _old_settings(old, table):
    values = []
    for key in table:
        name = ("_" if key["form"] == properties.DECIMAL else "") + key["key"]
        values.append(float(old.get(name, key["default"])))
    return values, spyr_host.shortest_float32_decimal(float(old.get("scale", properties.SCALE_DEFAULT)))


def carry_over():
    """Settings of versions that kept them on the object (a custom property
    "spyr" there) move to the mesh. Of objects that share a mesh, the one
    whose settings make the mesh as it is wins; a mesh that none of them
    makes counts as edited by hand."""
    table = _key_table()
    if table is None:
        return
    found = {}
    for obj in bpy.data.objects:
        old = obj.get("spyr") if obj.library is None else None
        if old is None or not hasattr(old, "get"):
            continue
        if obj.type == "MESH" and old.get("is_coil") and _editable(obj.data) and not obj.data.spyr.is_coil:
            found.setdefault(obj.data.name, (obj.data, []))[1].append((obj, _old_settings(old, table)))
        else:
            del obj["spyr"]
    host = session.get()
    for mesh, owners in found.values():
        digest = coil.mesh_digest(mesh)
        chosen = None
        try:
            for obj, (values, scale) in owners:
                made = host.generate_values(values, scale)
                shape = coil.Shape(made)
                # Those versions made triangles; a mesh of faces is one made
                # since.
                matches = digest in (shape.digest(), shape.triangle_digest())
                if chosen is None or matches:
                    chosen = (values, scale, made, shape, matches)
                if matches:
                    break
        except spyr_host.HostError:
            continue  # tried again on the next load
        values, scale, made, shape, matches = chosen
        group = mesh.spyr
        properties.store_values(group, table, values, scale)
        coil.record_made(group, shape, made, values, scale, made_as=digest if matches else None)
        if not matches:
            group.message = messages.EDITED_BY_HAND
        for obj, _ in owners:
            del obj["spyr"]


HANDLERS = (
    ("frame_change_post", frame_changed),
    ("load_post", loaded),
    ("depsgraph_update_post", updated),
)


def register():
    global _call
    import bpy.ops as ops

    if _call is None and hasattr(ops, "_op_call"):
        _call, ops._op_call = ops._op_call, _calling
    for name, handler in HANDLERS:
        getattr(bpy.app.handlers, name).append(handler)
    try:
        carry_over()  # the file already open
    except AttributeError:
        pass  # Blender is starting: load_post does it


def unregister():
    global _call
    import bpy.ops as ops

    if _call is not None and getattr(ops, "_op_call", None) is _calling:
        ops._op_call = _call
        _call = None  # else another's wrapper calls ours, which still calls Blender's
    for name, handler in HANDLERS:
        handlers = getattr(bpy.app.handlers, name)
        if handler in handlers:
            handlers.remove(handler)
