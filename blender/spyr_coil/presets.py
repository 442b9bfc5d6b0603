"""Presets of a coil's settings, with Blender's preset menu (load, save,
remove) in the sidebar. A preset is a Python file of Blender's kind that sets
the active coil's fields, the exact values of decimal keys included; the
coil is made once, after the file has set them all. The springs shipped
with the add-on are written into the user's presets on first use and are
theirs to change or remove."""

import os

import bpy
from bl_operators.presets import AddPresetBase

from . import coil
from . import properties

SUBDIR = "spyr_coil"
MENU = "SPYR_MT_coil_presets"

# The springs shipped: the fourteen keys (those not given keep their
# defaults) and the scale.
SHIPPED = {
    "Compression spring": {"TotalCoils": "60", "WidthTop": 24, "WidthBtm": 24, "DemtTop": 200, "DemtBtm": 200,
                           "CoilAR": 5, "scale": 10.0},
    "Conical spring": {"TotalCoils": "50", "WidthTop": 16, "WidthBtm": 28, "DemtTop": 110, "DemtBtm": 220,
                       "CoilAR": 5, "scale": 10.0},
    "Square-wire spring": {"TotalCoils": "45", "WidthTop": 30, "WidthBtm": 30, "ShapeNum": 2, "CoilAR": 4,
                           "scale": 10.0},
    "Tight coil": {"TotalCoils": "120", "WidthTop": 12, "WidthBtm": 12, "CoilAR": 6, "scale": 10.0},
}


def field(key):
    """The field a preset sets for a key: the exact text of a decimal one."""
    return key["key"] + ("_text" if key["form"] == properties.DECIMAL else "")


def preset_values(table):
    return ["spyr.%s" % field(k) for k in table] + ["spyr.%s" % properties.SCALE]


def preset_text(table, settings):
    """A preset file of `settings` (key or "scale" to value)."""
    lines = ["import bpy", "spyr = bpy.context.active_object.data.spyr", ""]
    for key in table:
        value = settings.get(key["key"], key["default"])
        if key["form"] == properties.DECIMAL:
            value = str(value)
        elif key["form"] == properties.FLAG:
            value = bool(value)
        else:
            value = int(value)
        lines.append("spyr.%s = %r" % (field(key), value))
    lines.append("spyr.%s = %r" % (properties.SCALE, float(settings.get("scale", properties.SCALE_DEFAULT))))
    return "\n".join(lines) + "\n"


def folder():
    return bpy.utils.user_resource("SCRIPTS", path=os.path.join("presets", SUBDIR), create=True)


def install_shipped(table):
    """Writes the shipped springs into the user's presets, once: a folder
    that exists is the user's and is left as it is."""
    target = bpy.utils.user_resource("SCRIPTS", path=os.path.join("presets", SUBDIR))
    if not target or os.path.isdir(target):
        return
    target = folder()
    for name, settings in SHIPPED.items():
        path = os.path.join(target, bpy.path.display_name_to_filepath(name) + ".py")
        with open(path, "w", encoding="utf-8") as out:
            out.write(preset_text(table, settings))


class SPYR_MT_coil_presets(bpy.types.Menu):
    bl_label = "Spyr Presets"
    bl_idname = MENU
    preset_subdir = SUBDIR
    preset_operator = "script.execute_preset"
    draw = bpy.types.Menu.draw_preset

    # A preset sets the fields one by one; the coil is made once, after the
    # last.
    @staticmethod
    def reset_cb(context):
        properties.hold()

    @staticmethod
    def post_cb(context):
        properties.release()
        obj = context.active_object
        if coil.is_coil(obj):
            coil.regenerate(obj.data, undo_refused=True)


def preset_operator(table):
    class SPYR_OT_coil_preset_add(AddPresetBase, bpy.types.Operator):
        """Save the active coil's settings as a preset, or remove a preset"""

        bl_idname = "object.spyr_coil_preset_add"
        bl_label = "Add Spyr Preset"
        preset_menu = MENU
        preset_subdir = SUBDIR
        preset_defines = ["spyr = bpy.context.active_object.data.spyr"]

        @classmethod
        def poll(cls, context):
            return coil.is_coil(context.active_object)

    SPYR_OT_coil_preset_add.preset_values = preset_values(table)
    return SPYR_OT_coil_preset_add
