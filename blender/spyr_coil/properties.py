"""Blender properties of the fourteen keys, made from the key table, and the
settings a coil object keeps.

Blender's float properties are single precision, narrower than the decimal
key (any double whose tenth is a finite float). A coil object therefore keeps
each decimal key's exact value as a double of its own ("_" + key, an ID
property saved with the object); the float property is a view of it for the
slider, and a text field beside it takes and shows the exact value. A value
typed into a float field is taken as the shortest decimal that gives that
float, so 45.3 reaches the settings file as 45.3.
"""

import contextlib
import json
import struct

import bpy
from bpy.props import BoolProperty, FloatProperty, IntProperty, StringProperty

from . import host as spyr_host

DECIMAL = "decimal number"
INTEGER = "integer"
FLAG = "flag"
FLOAT_MAX = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]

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


def scale_property(**extra):
    return FloatProperty(
        name="Scale (mm per unit)",
        description="millimetres per model unit: the mesh is made in millimetres and the scene's unit set to "
        "millimetres; 0 keeps model units",
        default=10.0,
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
    annotations["scale"] = scale_property()
    return annotations


def operator_values(op, table):
    """The values of an operator's key properties, one per key, as the reader
    gives them."""
    values = []
    for key in table:
        value = getattr(op, key["key"])
        if key["form"] == DECIMAL:
            values.append(spyr_host.shortest_float32_decimal(value))
        else:
            values.append(float(value))
    return values


def scale_of(owner):
    return spyr_host.shortest_float32_decimal(owner.scale)


def _exact_name(key):
    return "_" + key["key"]


def _exact(group, key):
    return float(group.get(_exact_name(key), key["default"]))


def _decimal_accessors(key, index):
    def get(self):
        return max(-FLOAT_MAX, min(FLOAT_MAX, _exact(self, key)))

    def set(self, value):
        self[_exact_name(key)] = spyr_host.shortest_float32_decimal(value)

    def get_text(self):
        return repr(_exact(self, key))

    def set_text(self, text):
        from . import session

        answer = session.get().api.read_value(index, text.strip(), ".")
        if answer["readable"]:
            self[_exact_name(key)] = answer["value"]
            self["message"] = ""
        else:
            # Kept apart until the update callback, which then leaves the
            # coil as it is.
            self["_rejected"] = "%s: \u201c%s\u201d is not a value the key reads; it stays %s" % (
                key["key"], text.strip(), repr(_exact(self, key)))

    return get, set, get_text, set_text


def settings_group(table, on_change):
    """The PropertyGroup class a coil object keeps its settings in."""
    annotations = {}
    for index, key in enumerate(table):
        if key["form"] == DECIMAL:
            get, set, get_text, set_text = _decimal_accessors(key, index)
            annotations[key["key"]] = key_property(key, get=get, set=set, update=on_change)
            annotations[key["key"] + "_text"] = StringProperty(
                name=key["label"] + " (exact)",
                description=key["help"] + "; the exact value, any the key reads (\u201c.\u201d as the separator)",
                get=get_text, set=set_text, update=on_change)
        else:
            annotations[key["key"]] = key_property(key, update=on_change)
    annotations["scale"] = scale_property(update=on_change)
    annotations["is_coil"] = BoolProperty(default=False, options={"HIDDEN"})
    annotations["facts"] = StringProperty(default="", options={"HIDDEN"})
    annotations["message"] = StringProperty(default="", options={"HIDDEN"})
    return type("SPYR_PG_coil_settings", (bpy.types.PropertyGroup,), {"__annotations__": annotations})


def group_values(group, table):
    """The values a coil object keeps, one per key, as the reader gives them."""
    values = []
    for key in table:
        if key["form"] == DECIMAL:
            values.append(_exact(group, key))
        else:
            values.append(float(getattr(group, key["key"])))
    return values


def store_values(group, table, values, scale):
    """Keeps `values` and `scale` on a coil object without regenerating it."""
    with quiet():
        for key, value in zip(table, values):
            if key["form"] == DECIMAL:
                group[_exact_name(key)] = float(value)
            elif key["form"] == FLAG:
                setattr(group, key["key"], bool(value))
            else:
                setattr(group, key["key"], int(value))
        group.scale = scale
        group.is_coil = True


def store_facts(group, coil):
    group.facts = json.dumps(coil.facts)


def facts_of(group):
    try:
        return json.loads(group.facts) if group.facts else None
    except ValueError:
        return None
