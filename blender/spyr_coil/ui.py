"""The sidebar panel, the menu entries and the add-on's preferences."""

import bpy
from bpy.props import StringProperty

from . import coil
from . import properties
from . import session


def _value_name(api, table, group, index):
    """The name the reader gives a value (CoilAR's grid, the cross-section)."""
    key = table[index]
    answer = api.read_value(index, str(int(getattr(group, key["key"]))), ".")
    return answer.get("name", "") if answer.get("readable") else ""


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
        obj = context.active_object
        group = obj.spyr
        api = session.get().api
        table = api.key_table()
        column = layout.column()
        column.enabled = obj.mode != "EDIT"
        for index, key in enumerate(table):
            column.prop(group, key["key"])
            if key["form"] == properties.DECIMAL:
                column.prop(group, key["key"] + "_text", text="Exact")
            elif key["form"] == properties.INTEGER:
                name = _value_name(api, table, group, index)
                if name:
                    column.label(text=name, icon="INFO")
        column.separator()
        column.prop(group, "scale")
        if group.message:
            box = layout.box()
            for number, line in enumerate(_wrap(group.message, 48)):
                box.label(text=line, icon="ERROR" if number == 0 else "BLANK1")
        facts = properties.facts_of(group)
        if facts:
            box = layout.box()
            for line in facts["info"].splitlines():
                label, _, value = line.partition(":")
                row = box.row()
                row.label(text=label)
                row.label(text=value.strip())
            if facts.get("warning"):
                for line in _wrap(facts["warning"], 48):
                    box.label(text=line, icon="ERROR")
        layout.operator("export_scene.spyr_settings", text="Export Settings…", icon="EXPORT")


def _wrap(text, width):
    import textwrap

    return textwrap.wrap(text, width) or [text]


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
