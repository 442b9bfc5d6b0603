"""Spyr coils in Blender: the libSpyr plug-in, loaded and called as a host
calls it, makes a parametric coil whose settings live with its mesh."""

# Blender up to 4.1 reads bl_info; 4.2 and later read blender_manifest.toml.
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

from . import coil, handlers, host, operators, presets, properties, session, ui
from .scripting import make_coil  # noqa: F401 - the add-on's function for scripts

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
        *operators.CLASSES,
        presets.SPYR_MT_coil_presets,
        presets.preset_operator(table),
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
    bpy.types.Mesh.spyr = PointerProperty(type=group, override=properties.OVERRIDABLE)
    for menu, draw in ui.MENUS:
        getattr(bpy.types, menu).append(draw)
    handlers.register()
    try:
        presets.install_shipped(table)
    except OSError as error:
        print("Spyr Coil: the shipped presets were not written: %s" % error)


def unregister():
    handlers.unregister()
    for menu, draw in reversed(ui.MENUS):
        getattr(bpy.types, menu).remove(draw)
    if hasattr(bpy.types.Mesh, "spyr"):
        del bpy.types.Mesh.spyr
    for cls in reversed(_classes):
        bpy.utils.unregister_class(cls)
    _classes.clear()
    session.stop()
