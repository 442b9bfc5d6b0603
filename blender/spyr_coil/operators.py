"""Add ▸ Mesh ▸ Spyr Coil, File ▸ Import and File ▸ Export ▸ Spyr settings."""

import bpy
from bpy.props import EnumProperty, StringProperty
from bpy_extras.io_utils import ExportHelper, ImportHelper

from . import coil
from . import host as spyr_host
from . import properties
from . import session


def separator_property(locale_separator):
    """The decimal separator of a settings file; the user's locale's first,
    as the plug-in reads with it."""
    names = {".": ". (point)", ",": ", (comma)"}
    choices = [locale_separator] + [s for s in (".", ",") if s != locale_separator]
    items = [(s, names.get(s, "%s (the locale's)" % s), "decimal numbers with \u201c%s\u201d" % s) for s in choices]
    return EnumProperty(
        name="Decimal separator",
        description="the decimal separator of TotalCoils in the file; the plug-in reads with the locale's (%s)"
        % locale_separator,
        items=items,
        default=locale_separator,
    )


def add_operator(table):
    class SPYR_OT_coil_add(bpy.types.Operator):
        """Add a Spyr coil, made by the Spyr plug-in"""

        bl_idname = "mesh.spyr_coil_add"
        bl_label = "Spyr Coil"
        bl_options = {"REGISTER", "UNDO"}
        __annotations__ = properties.operator_annotations(table)

        @classmethod
        def poll(cls, context):
            return context.mode == "OBJECT"

        def execute(self, context):
            try:
                host = session.get()
                values = properties.operator_values(self, table)
                scale = properties.scale_of(self)
                made = host.generate_values(values, scale)
                coil.create(context, made, values, scale)
            except spyr_host.HostError as error:
                self.report({"ERROR"}, str(error))
                return {"CANCELLED"}
            return {"FINISHED"}

    return SPYR_OT_coil_add


def import_operator(locale_separator):
    class SPYR_OT_import_settings(bpy.types.Operator, ImportHelper):
        """Make a Spyr coil from a settings file, read by the plug-in"""

        bl_idname = "import_scene.spyr_settings"
        bl_label = "Import Spyr Settings"
        bl_options = {"REGISTER", "UNDO"}
        filename_ext = ".ini"
        __annotations__ = {
            "filter_glob": StringProperty(default="*.ini", options={"HIDDEN"}),
            "separator": separator_property(locale_separator),
            "scale": properties.scale_property(),
        }

        @classmethod
        def poll(cls, context):
            return context.mode == "OBJECT"

        def execute(self, context):
            path = self.filepath
            try:
                host = session.get()
                answer = host.read_file(path, self.separator)
                values = [float(k["value"]) for k in answer["keys"]]
                scale = properties.scale_of(self)
                if self.separator == host.separator():
                    # The plug-in reads the user's file itself.
                    made = host.generate_file(path, scale)
                else:
                    # It would read the file with another separator: it gets
                    # a clean copy of the values read with the chosen one.
                    made = host.generate_values(values, scale)
                warnings = answer["notes"]
                obj = coil.create(context, made, values, scale, name=bpy.path.display_name_from_filepath(path))
            except spyr_host.HostError as error:
                self.report({"ERROR"}, str(error))
                return {"CANCELLED"}
            for warning in warnings:
                self.report({"WARNING"}, warning)
            if warnings:
                obj.spyr.message = " ".join(warnings)
            return {"FINISHED"}

    return SPYR_OT_import_settings


def export_operator(locale_separator):
    class SPYR_OT_export_settings(bpy.types.Operator, ExportHelper):
        """Write the active Spyr coil's settings file"""

        bl_idname = "export_scene.spyr_settings"
        bl_label = "Export Spyr Settings"
        bl_options = {"REGISTER"}
        filename_ext = ".ini"
        __annotations__ = {
            "filter_glob": StringProperty(default="*.ini", options={"HIDDEN"}),
            "separator": separator_property(locale_separator),
        }

        @classmethod
        def poll(cls, context):
            return coil.is_coil(context.active_object)

        def execute(self, context):
            obj = context.active_object
            try:
                host = session.get()
                values = properties.group_values(obj.spyr, host.api.key_table())
                host.write_settings(values, self.filepath, self.separator)
            except (spyr_host.HostError, OSError) as error:
                self.report({"ERROR"}, "cannot write %s: %s" % (self.filepath, error))
                return {"CANCELLED"}
            self.report({"INFO"}, "Wrote %s" % self.filepath)
            return {"FINISHED"}

    return SPYR_OT_export_settings
