"""Add ▸ Mesh ▸ Spyr Coil, File ▸ Import and File ▸ Export ▸ Spyr settings,
and what the sidebar offers: Regenerate, Detach from Spyr, the scene in
millimetres."""

import os

import bpy
import mathutils
from bpy.props import BoolProperty, EnumProperty, FloatProperty, IntProperty, StringProperty
from bpy_extras.io_utils import ExportHelper, ImportHelper
from bpy_extras.object_utils import AddObjectHelper

from . import coil
from . import host as spyr_host
from . import messages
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


def millimetres_property():
    # Asked each time, never remembered from the last call.
    return BoolProperty(
        name="Scene in Millimetres",
        description="set the scene's length unit to millimetres, one Blender unit to the millimetre, as the coil "
        "is made",
        default=False,
        options={"SKIP_SAVE"},
    )


def _align_changed(self, _context):
    # A new alignment asks for the rotation it gives, as Blender's own
    # primitives do on redo.
    self.property_unset("rotation")


def align_property():
    return EnumProperty(
        name="Align",
        items=(
            ("WORLD", "World", "Align the new object to the world"),
            ("VIEW", "View", "Align the new object to the view"),
            ("CURSOR", "3D Cursor", "Use the 3D cursor orientation for the new object"),
        ),
        default="WORLD",
        update=_align_changed,
    )


def placement(context, op):
    """Where Add ▸ Mesh puts a new object: at the location given or the 3D
    cursor; turned by the rotation given, or else by the alignment given or
    preferred (the world, the view, the 3D cursor). The operator's fields
    then show what was used, for the redo panel."""
    from mathutils import Euler, Matrix, Vector

    given = op.properties
    if given.is_property_set("location"):
        location = Vector(op.location)
    else:
        location = context.scene.cursor.location.copy()
        op.location = location
    if given.is_property_set("rotation"):
        rotation = Euler(op.rotation).to_matrix()
    else:
        if not given.is_property_set("align"):
            op.align = context.preferences.edit.object_align
        space = context.space_data
        if op.align == "CURSOR":
            rotation = context.scene.cursor.matrix.to_3x3()
        elif op.align == "VIEW" and space is not None and space.type == "VIEW_3D":
            rotation = space.region_3d.view_matrix.to_3x3().inverted()
        else:
            rotation = Euler(op.rotation).to_matrix()
        op.rotation = rotation.to_euler()
    return Matrix.Translation(location) @ rotation.to_4x4()


def use_millimetres(scene):
    units = scene.unit_settings
    units.system = "METRIC"
    units.length_unit = "MILLIMETERS"
    units.scale_length = 0.001


def scene_in_millimetres(scene):
    units = scene.unit_settings
    return units.system == "METRIC" and abs(units.scale_length - 0.001) < 1e-9 and units.length_unit == "MILLIMETERS"


def _generate(op, values, scale):
    try:
        made = session.get().generate_values(values, scale)
    except spyr_host.HostError as error:
        op.report({"ERROR"}, messages.host_error(error, scale="%g" % scale))
        return None
    report_plugin(op)
    return made


def report_plugin(op):
    warning = session.plugin_warning()
    if warning:
        op.report({"WARNING"}, warning)


def first_scale(context, millimetres):
    """The scale of a coil whose scale is not given: millimetres, one unit to
    the millimetre, in a scene that counts millimetres; else model units, a
    coil about the size of Blender's own primitives."""
    return properties.SCALE_DEFAULT if millimetres or scene_in_millimetres(context.scene) else 0.0


def add_into_edited_mesh(context, made, matrix):
    """The coil as geometry of the mesh in Edit Mode, as the primitives add
    into it: selected, the rest deselected; the mesh stays what it was (a
    coil's becomes one edited by hand)."""
    import bmesh

    obj = context.edit_object
    shape = coil.Shape(made)
    edit = bmesh.from_edit_mesh(obj.data)
    for element in (edit.verts, edit.edges, edit.faces):
        for item in element:
            item.select = False
    to_object = obj.matrix_world.inverted() @ matrix
    p = shape.positions
    points = [edit.verts.new(to_object @ mathutils.Vector(p[i:i + 3])) for i in range(0, len(p), 3)]
    uv = edit.loops.layers.uv.active
    at = 0
    for corners in shape.faces:
        face = edit.faces.new([points[v] for v in corners])
        face.select = True
        if uv is not None:
            for loop, k in zip(face.loops, range(at, at + len(corners))):
                loop[uv].uv = shape.uvs[2 * k:2 * k + 2]
        at += len(corners)
    for point in points:
        point.select = True
    edit.select_flush(True)
    bmesh.update_edit_mesh(obj.data)


def add_operator(table):
    class SPYR_OT_coil_add(bpy.types.Operator, AddObjectHelper):
        """Add a Spyr coil, made by the Spyr plug-in. In Edit Mode it is added
        into the edited mesh, as geometry of that mesh rather than a live coil"""

        bl_idname = "mesh.spyr_coil_add"
        bl_label = "Spyr Coil"
        bl_options = {"REGISTER", "UNDO"}
        __annotations__ = dict(properties.operator_annotations(table), scene_millimetres=millimetres_property(),
                               align=align_property())

        @classmethod
        def poll(cls, context):
            return context.mode in ("OBJECT", "EDIT_MESH") and context.scene.library is None

        def execute(self, context):
            if not self.properties.is_property_set("scale"):
                self.scale = first_scale(context, self.scene_millimetres)
            try:
                values = properties.operator_values(self, table)
                scale = properties.scale_of(self)
            except properties.NotANumber as bad:
                self.report({"ERROR"}, messages.not_a_number(bad.key, bad.text))
                return {"CANCELLED"}
            made = _generate(self, values, scale)
            if made is None:
                return {"CANCELLED"}
            if context.mode == "EDIT_MESH":
                try:
                    add_into_edited_mesh(context, made, placement(context, self))
                except coil.Refused as refusal:
                    self.report({"ERROR"}, str(refusal))
                    return {"CANCELLED"}
                return {"FINISHED"}
            try:
                obj = coil.create(context, made, values, scale)
            except coil.Refused as refusal:
                self.report({"ERROR"}, str(refusal))
                return {"CANCELLED"}
            obj.matrix_world = placement(context, self)
            if self.scene_millimetres:
                use_millimetres(context.scene)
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
            "scale": properties.scale_property(options={"SKIP_SAVE"}),
            "scene_millimetres": millimetres_property(),
        }

        @classmethod
        def poll(cls, context):
            return context.mode == "OBJECT"

        def execute(self, context):
            path = self.filepath
            if os.path.isdir(path) or not os.path.basename(path):
                self.report({"ERROR"}, messages.folder_chosen(path.rstrip(os.sep) or path))
                return {"CANCELLED"}
            try:
                host = session.get()
                answer = host.read_file(path, self.separator)
                values = [float(k["value"]) for k in answer["keys"]]
                kept = answer.get("scale") or {}
                given = self.properties.is_property_set("scale")
                if not given:
                    # The scale the file keeps, else the scene's first.
                    self.scale = kept["value"] if kept.get("readable") else first_scale(context,
                                                                                       self.scene_millimetres)
                scale = properties.scale_of(self)
                if self.separator == host.separator():
                    # The plug-in reads the user's file itself.
                    made = host.generate_file(path, scale)
                else:
                    # It would read the file with another separator: it gets
                    # a clean copy of the values read with the chosen one.
                    made = host.generate_values(values, scale)
                notes = [str(note) for note in answer["notes"]]
                if given and kept.get("readable") and kept["value"] != scale:
                    notes.append(messages.scale_not_the_files(scale, kept["value"]))
                obj = coil.create(context, made, values, scale, name=bpy.path.display_name_from_filepath(path))
            except properties.NotANumber as bad:
                self.report({"ERROR"}, messages.not_a_number(bad.key, bad.text))
                return {"CANCELLED"}
            except spyr_host.HostError as error:
                self.report({"ERROR"}, messages.host_error(error, scale="%g" % self.scale, path=path))
                return {"CANCELLED"}
            except coil.Refused as refusal:
                self.report({"ERROR"}, str(refusal))
                return {"CANCELLED"}
            report_plugin(self)
            for note in notes:
                self.report({"WARNING"}, note)
            if notes:
                obj.data.spyr.message = " ".join(notes)
            if self.scene_millimetres:
                use_millimetres(context.scene)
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
            path = self.filepath
            if os.path.isdir(path) or not os.path.basename(path):
                self.report({"ERROR"}, messages.folder_chosen(path.rstrip(os.sep) or path))
                return {"CANCELLED"}
            group = context.active_object.data.spyr
            try:
                host = session.get()
                values, scale = properties.group_values(group, host.api.key_table())
                host.write_settings(values, path, self.separator, scale)
            except properties.NotANumber as bad:
                self.report({"ERROR"}, messages.not_a_number(bad.key, bad.text))
                return {"CANCELLED"}
            except spyr_host.HostError as error:
                self.report({"ERROR"}, "Cannot write %s: %s" % (path, messages.host_error(error)))
                return {"CANCELLED"}
            except OSError as error:
                self.report({"ERROR"}, messages.cannot_write(path, error))
                return {"CANCELLED"}
            self.report({"INFO"}, "Wrote %s" % path)
            return {"FINISHED"}

    return SPYR_OT_export_settings


def _editable_coil(context):
    obj = context.active_object
    return coil.is_coil(obj) and obj.data.library is None and not obj.data.is_editmode


class SPYR_OT_regenerate(bpy.types.Operator):
    """Replace the mesh with the coil of its settings, edits made to the mesh
    outside Spyr included"""

    bl_idname = "object.spyr_regenerate"
    bl_label = "Regenerate"
    bl_options = {"REGISTER", "UNDO"}

    @classmethod
    def poll(cls, context):
        return _editable_coil(context)

    def execute(self, context):
        mesh = context.active_object.data
        if not coil.regenerate(mesh, consent=True):
            self.report({"ERROR"}, mesh.spyr.message)
            return {"CANCELLED"}
        return {"FINISHED"}


class SPYR_OT_detach(bpy.types.Operator):
    """Make the coil a plain mesh: its Spyr settings go, the mesh and all on it
    stay (Object ▸ Convert ▸ Mesh does the same)"""

    bl_idname = "object.spyr_detach"
    bl_label = "Detach from Spyr"
    bl_options = {"REGISTER", "UNDO"}

    @classmethod
    def poll(cls, context):
        obj = context.active_object
        return coil.is_coil(obj) and obj.data.library is None

    def execute(self, context):
        coil.detach(context.active_object.data)
        return {"FINISHED"}


class SPYR_OT_localize(bpy.types.Operator):
    """Give the object a coil mesh of its own in this file, with the linked
    coil's settings, to edit it here"""

    bl_idname = "object.spyr_localize"
    bl_label = "Edit in This File"
    bl_options = {"REGISTER", "UNDO"}

    @classmethod
    def poll(cls, context):
        obj = context.active_object
        return coil.is_coil(obj) and obj.library is None and not coil.is_local(obj.data)

    def execute(self, context):
        coil.localize(context.active_object.data)
        return {"FINISHED"}


class SPYR_OT_scene_millimetres(bpy.types.Operator):
    """Set the scene's length unit to millimetres, one Blender unit to the
    millimetre, as Spyr makes its coils"""

    bl_idname = "scene.spyr_millimetres"
    bl_label = "Scene in Millimetres"
    bl_options = {"REGISTER", "UNDO"}

    @classmethod
    def poll(cls, context):
        return context.scene is not None and context.scene.library is None

    def execute(self, context):
        use_millimetres(context.scene)
        return {"FINISHED"}




def _millimetres(name, description, default):
    return FloatProperty(name=name, description=description, default=default, min=0.0, soft_max=500.0,
                         precision=3, step=10)


class SPYR_OT_design_millimetres(bpy.types.Operator):
    """Give the active coil the sizes of a spring in millimetres: the library
    works out the fourteen keys and the scale, and says which size it could
    not meet and the nearest it could"""

    bl_idname = "object.spyr_design_millimetres"
    bl_label = "Design in Millimetres"
    bl_options = {"REGISTER", "UNDO"}

    outer_top: _millimetres("Outer Diameter, Top (mm)", "the coil's outer diameter at the top end", 20.0)
    outer_btm: _millimetres("Outer Diameter, Bottom (mm)", "the coil's outer diameter at the bottom end", 20.0)
    wire_top: _millimetres("Wire, Top (mm)", "the wire's diameter at the top end (a polygon's across its "
                           "corners)", 2.0)
    wire_btm: _millimetres("Wire, Bottom (mm)", "the wire's diameter at the bottom end", 2.0)
    free_height: _millimetres("Free Height (mm)", "from the top of the wire to its bottom", 30.0)
    turns: FloatProperty(name="Turns", description="turns from end to end, when the pitch is 0", default=6.0,
                         min=0.0, soft_max=100.0, precision=2, step=10)
    pitch: _millimetres("Pitch (mm)", "the rise per turn instead of the turns (0: the turns count)", 0.0)
    direction: EnumProperty(name="Winding", items=(("1", "Left-handed", "Clockwize 1"),
                                                   ("-1", "Right-handed", "Clockwize -1")), default="1")
    corners: IntProperty(name="Corners", description="0 for a round wire, else a polygon of 3 to 8 corners",
                         default=0, min=0, max=8)
    rotated: BoolProperty(name="Polygon Turned", description="the polygon turned by half a corner")
    open: BoolProperty(name="Open Ends", description="no end caps")
    resolution: IntProperty(name="Resolution", description="CoilAR, 0 to 6; -1 chooses it for the turns",
                            default=-1, min=-1, max=6)

    @classmethod
    def poll(cls, context):
        return _editable_coil(context)

    def invoke(self, context, event):
        facts = properties.facts_of(context.active_object.data.spyr)
        spring = facts.get("spring", {}) if facts and facts.get("unit") == "mm" else {}
        given = self.properties
        for name, fact in (("outer_top", "outerTop"), ("outer_btm", "outerBtm"), ("wire_top", "wireTop"),
                           ("wire_btm", "wireBtm"), ("free_height", "freeHeight"), ("turns", "turns")):
            value = spring.get(fact)
            if not given.is_property_set(name) and isinstance(value, (int, float)) and value > 0:
                setattr(self, name, value)
        return context.window_manager.invoke_props_dialog(self, width=360)

    def execute(self, context):
        mesh = context.active_object.data
        host = session.get()
        corners = self.corners if self.corners >= 3 else 0
        try:
            design = host.api.design(coil_top=self.outer_top, coil_btm=self.outer_btm, wire_top=self.wire_top,
                                     wire_btm=self.wire_btm, free_height=self.free_height, turns=self.turns,
                                     pitch=self.pitch, direction=int(self.direction), corners=corners,
                                     rotated=int(self.rotated), open=int(self.open), resolution=self.resolution)
        except spyr_host.HostError as error:
            self.report({"ERROR"}, messages.host_error(error))
            return {"CANCELLED"}
        properties.store_values(mesh.spyr, host.api.key_table(), design["values"], design["scale"])
        if not coil.regenerate(mesh):
            self.report({"ERROR"}, mesh.spyr.message)
            return {"CANCELLED"}
        asked = ["outerTop", "outerBtm", "wireTop", "wireBtm", "freeHeight", "pitch" if self.pitch > 0 else "turns"]
        unmet = [messages.size_not_met(name, design["codes"][name], design["nearest"][name], design["step"])
                 for name in asked if design["codes"][name] != "met"]
        for said in unmet:
            self.report({"WARNING"}, said)
        if unmet:
            mesh.spyr.message = " ".join(filter(None, [mesh.spyr.message] + unmet))
        self.report({"INFO"}, messages.designed(design["scale"], design["step"]))
        return {"FINISHED"}


CLASSES = (SPYR_OT_regenerate, SPYR_OT_detach, SPYR_OT_localize, SPYR_OT_scene_millimetres,
           SPYR_OT_design_millimetres)
