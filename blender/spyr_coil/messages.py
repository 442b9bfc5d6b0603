"""What the add-on says, in Blender's words. The library hands out a short
code with each error and note; the add-on words the ones it knows for a
Blender user (a scale is a field of the panel, not "--scale"), and shows the
library's own sentence for any other."""

EDIT_MODE = "Leave Edit Mode to regenerate the coil; the settings are kept."

EDITED_BY_HAND = (
    "This mesh was changed outside Spyr (edited, a modifier applied, a transform applied, an origin set or "
    "objects joined), so changed settings are kept but not applied. Regenerate replaces the mesh with the "
    "coil of the settings; Detach from Spyr (or Object \u25b8 Convert \u25b8 Mesh) keeps the mesh as a plain "
    "mesh."
)

MILLIMETRES = "The coil is made in millimetres: one Blender unit to the millimetre."


def shape_keys(names, have, would):
    return ("Not applied: the shape keys %s hold %d vertices each, and these settings make a coil of %d. "
            "The settings are back as they were; remove the shape keys to make this change." % (names, have, would))


def not_a_number(key, text):
    return "%s holds %s, which is not a number: type a number for %s; the coil stays as it was." % (key, text, key)


def folder_chosen(path):
    return worded("directory", "", path=path)


def cannot_write(path, error):
    reason = error.strerror if getattr(error, "strerror", None) else str(error)
    return "Cannot write %s: %s" % (path, reason)


# Errors, notes and warnings the host layer hands out, by code, in Blender's
# words where the library's are not (a scale is a field here, not
# "--scale"; Blender keeps single-precision coordinates, not STL and PLY).
# `{scale}` is the scale field's value, `{path}` the file's.
BY_CODE = {
    "scale": "Scale {scale} is not a scale: it must be a number of millimetres, 0 or more",
    "scale-too-large": "Scale {scale} mm per unit is too large: the coil's coordinates would pass what Blender "
    "keeps (single precision, up to 3.4e38)",
    "scale-precision": "At this scale the coil is too small for Blender's single-precision coordinates: its shape "
    "is lost; choose a larger scale",
    "directory": "\u201c{path}\u201d is a folder: choose a settings file (.ini) in it",
    "no-file": "There is no settings file at {path}",
}


def worded(code, fallback, **values):
    text = BY_CODE.get(code) if code else None
    if text is None:
        return fallback
    try:
        return text.format(**values)
    except (KeyError, IndexError):
        return fallback


def host_error(error, **values):
    """An error of the host layer, worded for Blender where its code is
    known; `values` fill the words (the scale, the path)."""
    return worded(getattr(error, "code", None), str(error), **values)


def warnings(facts):
    """The warnings of a coil's facts, worded for Blender where their code is
    known."""
    if "warnings" in facts:
        return [worded(w.get("code"), w["message"]) for w in facts["warnings"]]
    return [facts["warning"]] if facts.get("warning") else []
