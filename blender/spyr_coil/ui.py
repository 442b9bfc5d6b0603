"""The sidebar panel, the menu entries and the add-on's preferences."""

import textwrap

import bpy
from bpy.props import StringProperty

from . import animation
from . import coil
from . import messages
from . import operators
from . import properties
from . import session


def _wrap(text, width=48):
    return textwrap.wrap(text, width) or [text]


def _box(layout, text, icon):
    box = layout.box()
    for number, line in enumerate(_wrap(text)):
        box.label(text=line, icon=icon if number == 0 else "BLANK1")
    return box


def _bad_key(group, table):
    try:
        properties.group_values(group, table)
    except properties.NotANumber as bad:
        return bad.key
    return None


def linked_animated_coils(obj):
    """The linked, animated coils a collection instance shows: Blender keeps
    their meshes as the library saved them, so they cannot follow the frame
    here."""
    if obj is None or obj.instance_type != "COLLECTION" or obj.instance_collection is None:
        return []
    return [o for o in obj.instance_collection.all_objects
            if coil.is_coil(o) and o.data.library is not None and animation.is_animated(o.data)]


def _animated_paths(mesh):
    if mesh.animation_data is None:
        return set()
    paths = {c.data_path for _, c in animation.setting_curves(mesh.animation_data)}
    return paths | {d.data_path for d in mesh.animation_data.drivers}


class SPYR_PT_coil(bpy.types.Panel):
    bl_label = "Spyr Coil"
    bl_idname = "VIEW3D_PT_spyr_coil"
    bl_space_type = "VIEW_3D"
    bl_region_type = "UI"
    bl_category = "Spyr"

    @classmethod
    def poll(cls, context):
        obj = context.active_object
        return coil.is_coil(obj) or bool(linked_animated_coils(obj))

    def draw(self, context):
        layout = self.layout
        obj = context.active_object
        warning = session.plugin_warning()
        if warning:
            _box(layout, warning, "ERROR")
        if not coil.is_coil(obj):
            names = ", ".join(o.name for o in linked_animated_coils(obj))
            _box(layout, messages.frozen(names), "LINKED")
            layout.operator("object.make_override_library", icon="LIBRARY_DATA_OVERRIDE")
            return
        mesh = obj.data
        group = mesh.spyr
        api = session.get().api
        table = api.key_table()
        if mesh.library is None:
            row = layout.row(align=True)
            row.menu("SPYR_MT_coil_presets", text=bpy.types.SPYR_MT_coil_presets.bl_label)
            row.operator("object.spyr_coil_preset_add", text="", icon="ADD")
            row.operator("object.spyr_coil_preset_add", text="", icon="REMOVE").remove_active = True

        edited = mesh.library is None and coil.edited_by_hand(mesh)
        if mesh.library is not None:
            _box(layout, "Linked from %s: its settings are read-only here" % mesh.library.filepath, "LINKED")
            layout.operator("object.spyr_localize", icon="FILE_BLEND")
        elif mesh.is_editmode:
            _box(layout, messages.EDIT_MODE, "EDITMODE_HLT")
        elif edited:
            _box(layout, messages.EDITED_BY_HAND, "ERROR")
            row = layout.row()
            row.operator("object.spyr_regenerate", icon="FILE_REFRESH")
            row.operator("object.spyr_detach", icon="UNLINKED")
        elif group.message:
            _box(layout, group.message, "ERROR")
        if not mesh.is_editmode and mesh.library is None and not edited and not coil.settings_made(mesh):
            layout.operator("object.spyr_regenerate", icon="FILE_REFRESH")

        # The dot beside each field keyframes it; a field without one cannot
        # be animated.
        layout.use_property_split = True
        layout.use_property_decorate = True
        column = layout.column()
        column.enabled = mesh.library is None and not mesh.is_editmode
        bad = _bad_key(group, table)
        animated = _animated_paths(mesh)
        for index, key in enumerate(table):
            row = column.row()
            row.alert = bad == key["key"]
            row.prop(group, key["key"])
            if key["form"] == properties.DECIMAL:
                row = column.row()
                row.alert = bad == key["key"]
                row.prop(group, key["key"] + "_text", text="Exact")
                if animation.PATH + key["key"] in animated:
                    for line in _wrap(messages.ANIMATED_PRECISION):
                        column.label(text=line, icon="INFO")
            elif key["form"] == properties.INTEGER:
                name = properties.value_name(api, index, int(getattr(group, key["key"])))
                if name:
                    column.label(text=name, icon="INFO")
        column.separator()
        column.operator("object.spyr_design_millimetres", icon="DRIVER_DISTANCE")
        row = column.row()
        row.alert = bad == properties.SCALE
        row.prop(group, "scale")
        in_millimetres = operators.scene_in_millimetres(context.scene)
        column.label(text=messages.unit(group.scale > 0, in_millimetres), icon="INFO")
        if group.scale > 0 and not in_millimetres:
            box = layout.box()
            for line in _wrap(messages.MILLIMETRES):
                box.label(text=line, icon="BLANK1")
            box.operator("scene.spyr_millimetres", icon="DRIVER_DISTANCE")

        # What the library found when the coil was made, kept on the mesh:
        # drawing asks it nothing.
        facts = properties.facts_of(group)
        if facts:
            box = layout.box()
            for label, value in messages.fact_rows(facts):
                row = box.row()
                row.label(text=label)
                row.label(text=value)
            for found in messages.findings(facts):
                for number, line in enumerate(_wrap(found)):
                    box.label(text=line, icon="ERROR" if number == 0 else "BLANK1")
        row = layout.row()
        row.operator("export_scene.spyr_settings", text="Export Settings…", icon="EXPORT")
        row.operator("object.spyr_detach", icon="UNLINKED")


def menu_add(self, context):
    self.layout.operator("mesh.spyr_coil_add", text="Spyr Coil", icon="MOD_SCREW")


def menu_import(self, context):
    self.layout.operator("import_scene.spyr_settings", text="Spyr settings (.ini)")


def menu_export(self, context):
    self.layout.operator("export_scene.spyr_settings", text="Spyr settings (.ini)")


def _plugin_path_changed(self, context):
    if session._host is not None:
        session.load_plugin()


class SPYR_AddonPreferences(bpy.types.AddonPreferences):
    bl_idname = __package__

    plugin_path: StringProperty(
        name="Plug-in",
        description="a libSpyr plug-in to use instead of the one shipped with the add-on or installed",
        subtype="FILE_PATH",
        update=_plugin_path_changed,
    )

    def draw(self, context):
        layout = self.layout
        layout.prop(self, "plugin_path")
        try:
            host = session.get()
        except Exception as error:  # the panel must draw whatever went wrong
            layout.label(text=str(error), icon="ERROR")
            return
        if host.plugin is None:
            for line in _wrap(host.plugin_error, 90):
                layout.label(text=line, icon="ERROR")
            return
        for problem in host.passed_over:
            layout.label(text="Passed over: " + problem, icon="ERROR")
        layout.label(text="%s from %s" % (host.plugin.name(), host.plugin.path), icon="CHECKMARK")
        layout.label(text="Settings files are read with \u201c%s\u201d as the decimal separator (the locale's)"
                     % host.separator())


MENUS = (
    ("VIEW3D_MT_mesh_add", menu_add),
    ("TOPBAR_MT_file_import", menu_import),
    ("TOPBAR_MT_file_export", menu_export),
)
