"""The sidebar panel, the menu entries and the add-on's preferences."""

import textwrap

import bpy
from bpy.props import StringProperty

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


class SPYR_PT_coil(bpy.types.Panel):
    bl_label = "Spyr Coil"
    bl_idname = "VIEW3D_PT_spyr_coil"
    bl_space_type = "VIEW_3D"
    bl_region_type = "UI"
    bl_category = "Spyr"

    @classmethod
    def poll(cls, context):
        return coil.is_coil(context.active_object)

    def draw(self, context):
        layout = self.layout
        mesh = context.active_object.data
        group = mesh.spyr
        api = session.get().api
        table = api.key_table()

        if mesh.library is not None:
            _box(layout, "Linked from %s: its settings are read-only here" % mesh.library.filepath, "LINKED")
            layout.operator("object.spyr_localize", icon="FILE_BLEND")
        elif mesh.is_editmode:
            _box(layout, messages.EDIT_MODE, "EDITMODE_HLT")
        elif coil.edited_by_hand(mesh):
            _box(layout, messages.EDITED_BY_HAND, "ERROR")
            row = layout.row()
            row.operator("object.spyr_regenerate", icon="FILE_REFRESH")
            row.operator("object.spyr_detach", icon="UNLINKED")
        elif group.message:
            _box(layout, group.message, "ERROR")

        # The dot beside each field keyframes it; a field without one cannot
        # be animated.
        layout.use_property_split = True
        layout.use_property_decorate = True
        column = layout.column()
        column.enabled = mesh.library is None and not mesh.is_editmode
        bad = _bad_key(group, table)
        for index, key in enumerate(table):
            row = column.row()
            row.alert = bad == key["key"]
            row.prop(group, key["key"])
            if key["form"] == properties.DECIMAL:
                row = column.row()
                row.alert = bad == key["key"]
                row.prop(group, key["key"] + "_text", text="Exact")
            elif key["form"] == properties.INTEGER:
                name = properties.value_name(api, index, int(getattr(group, key["key"])))
                if name:
                    column.label(text=name, icon="INFO")
        column.separator()
        row = column.row()
        row.alert = bad == properties.SCALE
        row.prop(group, "scale")
        if group.scale > 0 and not operators.scene_in_millimetres(context.scene):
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
