"""The add-on's Python function for scripts: a live coil from settings,
without the operator. Reach it as the add-on's module
(`import spyr_coil`, or `bl_ext.<repository>.spyr_coil` for an extension)."""

import math

import bpy

from . import coil
from . import host as spyr_host
from . import properties
from . import session


def make_coil(settings=None, scale=None, *, name=coil.NAME, collection=None, location=(0.0, 0.0, 0.0)):
    """Makes a Spyr coil and returns its object, a live coil as Add ▸ Mesh ▸
    Spyr Coil makes it: its settings on the mesh, edited in the sidebar.

    settings: a mapping of keys of [Setup] (as spyr --help lists them) to
        values; a key not given keeps its default. A decimal key takes a
        number or its text ("45.5", read as a settings file reads it, with
        "." as the separator); an integer key an integer; a flag a bool.
    scale: millimetres per model unit (0 keeps model units); by default
        millimetres in a scene that counts them, else model units.
    name: the object's and the mesh's name.
    collection: where the object goes; by default the active collection.
    location: where the object goes.

    Raises KeyError for a key the plug-in does not have, ValueError for a
    value the key does not take (the message names the key), RuntimeError
    when the plug-in cannot make the coil."""
    api = session.get().api
    table = api.key_table()
    values = api.defaults()
    names = {k["key"]: i for i, k in enumerate(table)}
    for key, value in (settings or {}).items():
        if key not in names:
            raise KeyError("%s is not a key of Spyr's settings; they are %s" % (key, ", ".join(names)))
        index = names[key]
        text = value if isinstance(value, str) else repr(float(value) if table[index]["form"] == properties.DECIMAL
                                                          else int(value))
        answer = api.read_value(index, text.strip(), ".")
        if not answer["readable"] or not math.isfinite(answer["value"]):
            raise ValueError("%s: %r is not a value %s takes" % (key, value, key))
        values[index] = float(answer["value"])
    context = bpy.context
    if scale is None:
        scale = properties.SCALE_DEFAULT if _millimetres(context.scene) else 0.0
    scale = float(scale)
    if not (math.isfinite(scale) and scale >= 0):
        raise ValueError("scale: %r is not a scale; it is a number of millimetres per model unit, 0 or more" % scale)
    try:
        made = session.get().generate_values(values, scale)
        obj = coil.create(context, made, values, scale, name=name,
                          collection=collection or context.collection or context.scene.collection)
    except (spyr_host.HostError, coil.Refused) as error:
        raise RuntimeError(str(error)) from None
    obj.location = location
    return obj


def _millimetres(scene):
    from . import operators

    return operators.scene_in_millimetres(scene)
