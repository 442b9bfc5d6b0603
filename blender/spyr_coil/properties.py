"""Blender properties of the fourteen keys, made from the key table, and the
settings a coil keeps with its mesh data.

The settings live on the Mesh, as Blender's own parametric primitives keep
theirs: every object that shows a mesh (Alt+D copies) shows its settings.

Blender's float properties are single precision, narrower than the decimal
key (any double whose tenth is a finite float) and the scale. Each such
number is therefore kept as the text of its exact double ("<name>_exact",
saved with the mesh); the float property is a view of it for the slider and
for animation, and a text field beside a decimal key takes and shows the
exact value. A value typed into a float field is taken as the shortest
decimal that gives that float, so 45.3 reaches the settings file as 45.3; a
write that leaves the float as it was keeps the exact value.

Every number that enters (the interface, Python, a driver, an animation)
must be finite; one that is not is refused where it enters, and the message
names its key.
"""

import contextlib
import json
import math
import struct

import bpy
from bpy.props import BoolProperty, FloatProperty, IntProperty, StringProperty

from . import host as spyr_host

DECIMAL = "decimal number"
INTEGER = "integer"
FLAG = "flag"
FLOAT_MAX = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]
SCALE = "scale"
SCALE_DEFAULT = 10.0
OVERRIDABLE = {"LIBRARY_OVERRIDABLE"}

_quiet = 0


@contextlib.contextmanager
def quiet():
    """Settings changed inside do not regenerate the coil one by one."""
    global _quiet
    _quiet += 1
    try:
        yield
    finally:
        _quiet -= 1


def is_quiet():
    return _quiet > 0


def hold():
    """quiet() across calls: until release()."""
    global _quiet
    _quiet += 1


def release():
    global _quiet
    _quiet = max(0, _quiet - 1)


class NotANumber(ValueError):
    """A stored setting that is not a finite number (an old file, a write
    past the properties); `key` names it."""

    def __init__(self, key, text, driver=None):
        super().__init__(key)
        self.key = key
        self.text = text
        self.driver = driver


def float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def scale_property(**extra):
    return FloatProperty(
        name="Scale (mm per unit)",
        description="millimetres per model unit: the coil is made in millimetres, one Blender unit to the "
        "millimetre; 0 keeps model units",
        default=SCALE_DEFAULT,
        min=0.0,
        soft_max=100.0,
        precision=3,
        **extra,
    )


def key_property(key, **extra):
    """The property of one key: the table's label, help, default and slider
    range; the key's whole range of values."""
    common = dict(name=key["label"], description=key["help"], **extra)
    if key["form"] == FLAG:
        return BoolProperty(default=bool(key["default"]), **common)
    if key["form"] == INTEGER:
        return IntProperty(default=int(key["default"]), soft_min=int(key["sliderMin"]),
                           soft_max=int(key["sliderMax"]), **common)
    return FloatProperty(default=float(key["default"]), soft_min=float(key["sliderMin"]),
                         soft_max=float(key["sliderMax"]), precision=2, step=100, **common)


def operator_annotations(table):
    annotations = {key["key"]: key_property(key) for key in table}
    # Not remembered: a scale not given follows the scene.
    annotations[SCALE] = scale_property(options={"SKIP_SAVE"})
    return annotations


def operator_values(op, table):
    """The values of an operator's key properties, one per key, as the reader
    gives them; a number that is not finite raises NotANumber."""
    values = []
    for key in table:
        value = getattr(op, key["key"])
        if key["form"] == DECIMAL:
            value = spyr_host.shortest_float32_decimal(value)
            if not math.isfinite(value):
                raise NotANumber(key["key"], repr(value))
        values.append(float(value))
    return values


def scale_of(owner):
    """The scale of an operator's float field."""
    scale = spyr_host.shortest_float32_decimal(owner.scale)
    if not (math.isfinite(scale) and scale >= 0):
        raise NotANumber(SCALE, repr(scale))
    return scale


def _stored(group, name, default):
    """The exact number kept for `name`; NotANumber if it is not one."""
    text = getattr(group, name + "_exact")
    if text == "":
        return default
    try:
        value = float(text)
    except ValueError:
        raise NotANumber(name, text) from None
    if not math.isfinite(value):
        raise NotANumber(name, text)
    return value


def _shown(group, name, default):
    """The stored number as the interface shows it: the text itself when it
    is not a number, so that the field names the fault."""
    try:
        return _stored(group, name, default)
    except NotANumber as bad:
        try:
            return float(bad.text)
        except ValueError:
            return float("nan")


_refused = False


def take_refused():
    """Whether a value was just refused (its field's update then has nothing
    to make), and forgets it."""
    global _refused
    refused, _refused = _refused, False
    return refused


def _refuse(group, name, why, default):
    global _refused
    animation = group.id_data.animation_data
    if animation is not None and animation.drivers.find("spyr." + name) is not None:
        return  # Blender hands on what it made of the driver's result; the frame's handler words the driver's own
    _refused = True
    group.message = "%s: %s; it stays %s" % (name, why, repr(_shown(group, name, default)))


def _number_accessors(name, default, minimum=None):
    """get and set of a float view of the exact number kept for `name`."""

    def getter(self):
        value = _shown(self, name, default)
        return max(-FLOAT_MAX, min(FLOAT_MAX, value)) if math.isfinite(value) else value

    def setter(self, value):
        if not math.isfinite(value):
            hint = "" if name == SCALE else " (the slider keeps single precision; the Exact field takes any value)"
            _refuse(self, name, "%r is not a finite number%s" % (value, hint), default)
            return
        if minimum is not None and value < minimum:
            _refuse(self, name, "%r is below %g: a %s is %g or more" % (value, minimum, name, minimum), default)
            return
        global _refused
        _refused = False
        try:
            if float32(value) == float32(max(-FLOAT_MAX, min(FLOAT_MAX, _stored(self, name, default)))):
                return  # the float shown: the exact value stands
        except NotANumber:
            pass
        setattr(self, name + "_exact", repr(spyr_host.shortest_float32_decimal(value)))

    return getter, setter


def _text_accessors(key, index):
    name = key["key"]
    default = float(key["default"])

    def getter(self):
        return repr(_shown(self, name, default))

    def setter(self, text):
        from . import session

        global _refused
        _refused = False
        answer = session.get().api.read_value(index, text.strip(), ".")
        if answer["readable"] and math.isfinite(answer["value"]):
            setattr(self, name + "_exact", repr(float(answer["value"])))
        else:
            _refuse(self, name, "\u201c%s\u201d is not a number %s reads" % (text.strip(), name), default)

    return getter, setter


def settings_group(table, on_change):
    """The PropertyGroup class a coil's mesh keeps its settings in."""
    annotations = {}
    for index, key in enumerate(table):
        name = key["key"]
        if key["form"] == DECIMAL:
            getter, setter = _number_accessors(name, float(key["default"]))
            annotations[name] = key_property(key, get=getter, set=setter, update=on_change, override=OVERRIDABLE)
            getter, setter = _text_accessors(key, index)
            annotations[name + "_text"] = StringProperty(
                name=key["label"] + " (exact)",
                description=key["help"] + "; the exact value, any the key reads (\u201c.\u201d as the separator). "
                "Not animatable: keyframe the slider",
                get=getter, set=setter, update=on_change, options=set(), override=OVERRIDABLE)
        else:
            annotations[name] = key_property(key, update=on_change, override=OVERRIDABLE)
    getter, setter = _number_accessors(SCALE, SCALE_DEFAULT, minimum=0.0)
    annotations[SCALE] = scale_property(get=getter, set=setter, update=on_change, override=OVERRIDABLE)
    # The stored numbers come last: a library override that sets the views
    # again on reload is then corrected by them.
    for name in [k["key"] for k in table if k["form"] == DECIMAL] + [SCALE]:
        annotations[name + "_exact"] = StringProperty(default="", options={"HIDDEN"}, override=OVERRIDABLE)
    annotations["is_coil"] = BoolProperty(default=False, options={"HIDDEN"}, override=OVERRIDABLE)
    # What the mesh was made from and what it was made as; never overridden,
    # so that on reload they describe the library's mesh an override gets.
    annotations["made_from"] = StringProperty(default="", options={"HIDDEN"})
    annotations["made"] = StringProperty(default="", options={"HIDDEN"})
    annotations["facts"] = StringProperty(default="", options={"HIDDEN"})
    annotations["message"] = StringProperty(default="", options={"HIDDEN"})
    annotations["uv_made"] = StringProperty(default="", options={"HIDDEN"})
    return type("SPYR_PG_coil_settings", (bpy.types.PropertyGroup,), {"__annotations__": annotations})


def group_values(group, table):
    """The values a coil keeps, one per key, as the reader gives them, and
    its scale. Raises NotANumber naming a stored number that is not one."""
    values = []
    for key in table:
        if key["form"] == DECIMAL:
            values.append(_stored(group, key["key"], float(key["default"])))
        else:
            values.append(float(getattr(group, key["key"])))
    return values, _stored(group, SCALE, SCALE_DEFAULT)


def store_values(group, table, values, scale):
    """Keeps `values` and `scale` on a coil without regenerating it."""
    with quiet():
        for key, value in zip(table, values):
            if key["form"] == DECIMAL:
                setattr(group, key["key"] + "_exact", repr(float(value)))
            elif key["form"] == FLAG:
                setattr(group, key["key"], bool(value))
            else:
                setattr(group, key["key"], int(value))
        group.scale_exact = repr(float(scale))
        group.is_coil = True


def settings_key(values, scale):
    """One text for a set of settings, to tell whether two are the same."""
    return json.dumps([float(v) for v in values] + [float(scale)])


def store_facts(group, coil):
    group.facts = json.dumps(coil.facts)


_names = {}
NAMES_KEPT = 512


def value_name(api, index, value):
    """The name the reader gives an integer key's value (CoilAR's grid, the
    cross-section), or "". Kept once asked, so that drawing the panel asks
    the library nothing."""
    found = _names.get((index, value))
    if found is None:
        if len(_names) >= NAMES_KEPT:
            _names.clear()
        answer = api.read_value(index, str(value), ".")
        found = _names[(index, value)] = answer.get("name", "") if answer.get("readable") else ""
    return found


def learn_value_names(api, values):
    """Asks value_name of each integer key's value of `values`."""
    for index, (key, value) in enumerate(zip(api.key_table(), values)):
        if key["form"] == INTEGER:
            value_name(api, index, int(value))


def facts_of(group):
    try:
        return json.loads(group.facts) if group.facts else None
    except ValueError:
        return None
