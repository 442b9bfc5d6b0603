"""Coil objects: made whole from a generation, or regenerated in place (the
same object, the same mesh datablock)."""

import bpy

from . import host as spyr_host
from . import properties
from . import session

NAME = "Spyr Coil"


def is_coil(obj):
    return obj is not None and obj.type == "MESH" and getattr(obj, "spyr", None) is not None and obj.spyr.is_coil


def fill_mesh(mesh, coil):
    mesh.clear_geometry()
    mesh.from_pydata(coil.vertices, [], coil.triangles)
    mesh.update()


def use_millimetres(scene, scale):
    """With a scale the mesh is in millimetres: one Blender unit is 1 mm."""
    if scale > 0:
        units = scene.unit_settings
        units.system = "METRIC"
        units.length_unit = "MILLIMETERS"
        units.scale_length = 0.001


def create(context, coil, values, scale, name=NAME):
    """A new coil object of a finished generation, active and selected. On
    any failure nothing of it is left."""
    table = session.get().api.key_table()
    mesh = bpy.data.meshes.new(name)
    obj = None
    try:
        fill_mesh(mesh, coil)
        obj = bpy.data.objects.new(name, mesh)
        properties.store_values(obj.spyr, table, values, scale)
        properties.store_facts(obj.spyr, coil)
        collection = context.collection if context.collection is not None else context.scene.collection
        collection.objects.link(obj)
        obj.location = context.scene.cursor.location
        for other in context.view_layer.objects:
            other.select_set(False)
        obj.select_set(True)
        context.view_layer.objects.active = obj
        use_millimetres(context.scene, scale)
    except BaseException:
        if obj is not None:
            bpy.data.objects.remove(obj)
        bpy.data.meshes.remove(mesh)
        raise
    return obj


def regenerate(obj, context):
    """Generates the coil of the object's settings into its own mesh. False,
    with the reason kept on the object, when it cannot."""
    group = obj.spyr
    if obj.mode == "EDIT":
        group.message = "leave Edit Mode to regenerate the coil"
        return False
    host = session.get()
    scale = properties.scale_of(group)
    try:
        coil = host.generate_values(properties.group_values(group, host.api.key_table()), scale)
    except spyr_host.HostError as error:
        group.message = str(error)
        return False
    fill_mesh(obj.data, coil)
    properties.store_facts(group, coil)
    group.message = ""
    use_millimetres(context.scene, scale)
    return True


def on_change(group, context):
    if properties.is_quiet():
        return
    rejected = group.get("_rejected")
    if rejected:
        del group["_rejected"]
        group.message = rejected
        return
    obj = group.id_data
    if is_coil(obj):
        regenerate(obj, context)
