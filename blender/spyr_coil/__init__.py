"""Spyr coils in Blender: the libSpyr plug-in, loaded and called as a host
calls it, makes a parametric coil object."""

bl_info = {
    "name": "Spyr Coil",
    "author": "Spyr",
    "version": (3, 0, 0),
    "blender": (3, 4, 0),
    "location": "View3D > Add > Mesh > Spyr Coil; sidebar > Spyr; File > Import/Export > Spyr settings (.ini)",
    "description": "Coils from the Spyr plug-in: polygonal cross-sections, crystallized edges, arranged rows, "
    "caps; reads and writes its settings files",
    "category": "Add Mesh",
}

import bpy
from bpy.props import PointerProperty

from . import coil, host, operators, properties, session, ui

_classes = []


def register():
    try:
        api = session.start().api
    except host.HostError as error:
        raise RuntimeError("Spyr Coil cannot start: %s" % error) from None
    table = api.key_table()
    separator = api.decimal_separator()
    group = properties.settings_group(table, coil.on_change)
    _classes[:] = [
        group,
        operators.add_operator(table),
        operators.import_operator(separator),
        operators.export_operator(separator),
        ui.SPYR_PT_coil,
        ui.SPYR_AddonPreferences,
    ]
    done = []
    try:
        for cls in _classes:
            bpy.utils.register_class(cls)
            done.append(cls)
    except BaseException:
        for cls in reversed(done):
            bpy.utils.unregister_class(cls)
        _classes.clear()
        session.stop()
        raise
    bpy.types.Object.spyr = PointerProperty(type=group)
    for menu, draw in ui.MENUS:
        getattr(bpy.types, menu).append(draw)


def unregister():
    for menu, draw in reversed(ui.MENUS):
        getattr(bpy.types, menu).remove(draw)
    if hasattr(bpy.types.Object, "spyr"):
        del bpy.types.Object.spyr
    for cls in reversed(_classes):
        bpy.utils.unregister_class(cls)
    _classes.clear()
    session.stop()
