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
    return "\u201c%s\u201d is a folder: choose a settings file (.ini) in it" % path


def cannot_write(path, error):
    reason = error.strerror if getattr(error, "strerror", None) else str(error)
    return "Cannot write %s: %s" % (path, reason)


# Errors and notes the library can hand out, by code, in Blender's words.
# `{scale}` is the scale field's value.
BY_CODE = {
    "scale-not-finite": "Scale {scale} mm per unit is too large: the coil's coordinates would not be finite",
    "scale-too-large": "Scale {scale} mm per unit is too large: the coil's coordinates would not be finite",
    "scale-beyond-float": "Scale {scale} mm per unit is too large for Blender, which keeps coordinates in single "
    "precision: choose a smaller scale",
    "scale-volume-not-finite": "Scale {scale} mm per unit is too large: the coil's volume would not be finite",
    "scale-invalid": "Scale {scale} is not a scale: it must be a finite number of millimetres, 0 or more",
    "settings-missing": "There is no settings file there: choose a settings file (.ini)",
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
    known; `values` fill the words (the scale)."""
    return worded(getattr(error, "code", None), str(error), **values)
