"""What the add-on says, in Blender's words. The library hands out a short
code with each error and note; the add-on words the ones it knows for a
Blender user (a scale is a field of the panel, not "--scale"; Blender keeps
single-precision coordinates, not STL and PLY), and shows the library's own
sentence for any other. The facts the panel shows are the library's
numbers, written here."""

EDIT_MODE = "Leave Edit Mode to regenerate the coil; the settings are kept."

EDITED_BY_HAND = (
    "This mesh was changed outside Spyr (edited, a modifier applied, a transform applied, an origin set or "
    "objects joined), so changed settings are kept but not applied. Regenerate replaces the mesh with the "
    "coil of the settings; Detach from Spyr (or Object \u25b8 Convert \u25b8 Mesh) keeps the mesh as a plain "
    "mesh."
)

def scale_not_the_files(scale, kept):
    return "Made at Scale %g mm per unit, as asked; the file keeps %g." % (scale, kept)


SIZE_NAMES = {"outerTop": "The outer diameter at the top", "outerBtm": "The outer diameter at the bottom",
              "meanTop": "The mean diameter at the top", "meanBtm": "The mean diameter at the bottom",
              "wireTop": "The wire at the top", "wireBtm": "The wire at the bottom",
              "freeHeight": "The free height", "turns": "The turns", "pitch": "The pitch"}

# Why the library could not meet a size, by its design code.
NOT_MET = {
    "not-positive": "is 0 or less",
    "below-step": "is thinner than one step of the keys at this spring's scale ({step:g} mm)",
    "crosses-axis": "is too narrow for the wire, which would reach across the axis",
    "too-short": "is lower than the wire at the two ends",
    "turns-overlap": "would make the turns pass through each other",
    "too-many-turns": "is more turns than the grid's rows can follow",
    "too-large": "would make coordinates beyond what single precision holds",
    "too-small": "would make coordinates below single precision's reach",
}


def size_not_met(name, code, nearest, step):
    unit = "" if name == "turns" else " mm"
    why = NOT_MET.get(code, "cannot be met (%s)" % code).format(step=step)
    return "%s %s: the nearest that can be made is %s%s, and the coil has it." % (
        SIZE_NAMES.get(name, name), why, number(nearest, 5), unit)


def designed(scale, step):
    return "Made at Scale %g mm per unit: each step of the integer keys is %g mm." % (scale, step)


def uv_kept(name):
    return ("Spyr UV was edited by hand: the edits are kept as the UV map \u201c%s\u201d, and Spyr UV is made "
            "afresh with the coil." % name)


def frozen(names):
    return ("The linked coils %s are animated, but Blender keeps a linked mesh as its library saved it, so here "
            "they stay as saved. Make a library override of this instance: its coils then follow the frame." % names)


ANIMATED_PRECISION = ("Animated: each keyframe holds the slider's single precision, and the exact value at a "
                      "frame is the curve's.")


def unit(scaled, scene_in_millimetres):
    """Which size the coil has in this scene."""
    if not scaled:
        return "Model units: about the size of Blender's own primitives"
    if scene_in_millimetres:
        return "Millimetres, exact: the scene counts one unit to the millimetre"
    return "Millimetres, one Blender unit each: the scene counts other units"


MILLIMETRES = "The coil is made in millimetres: one Blender unit to the millimetre."


def shape_keys(names, have, would):
    return ("Not applied: the shape keys %s hold %d vertices each, and these settings make a coil of %d. "
            "The settings are back as they were; remove the shape keys to make this change." % (names, have, would))


def not_a_number(key, text, driver=None, made=None):
    if driver is not None:
        stays = "the coil stays as made" + ("" if made is None else " with %s %r" % (key, made))
        return ("%s: its driver (%s) gives %s, which is not a value %s takes; %s." % (key, driver, text, key, stays))
    return "%s holds %s, which is not a number: type a number for %s; the coil stays as it was." % (key, text, key)


def folder_chosen(path):
    return worded("directory", "", path=path)


def cannot_write(path, error):
    reason = error.strerror if getattr(error, "strerror", None) else str(error)
    return "Cannot write %s: %s" % (path, reason)


# Errors the host layer hands out, by code, in Blender's words where the
# library's are not (a scale is a field here, not "--scale"). `{scale}` is
# the scale field's value, `{path}` the file's.
BY_CODE = {
    "scale": "Scale {scale} is not a scale: it must be a number of millimetres, 0 or more",
    "scale-too-large": "Scale {scale} mm per unit is too large: the coil's coordinates would pass what Blender "
    "keeps (single precision, up to 3.4e38)",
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


def number(value, digits=6):
    """A number of the facts for the panel; None is what is not known."""
    return "n/a" if value is None else "%.*g" % (digits, value)


def _counted(count, one, many):
    count = int(count)
    return one if count == 1 else many % count


EDGES = (("openEdges", "1 edge borders a single face", "%d edges border a single face"),
         ("sharedEdges", "1 edge is shared by more than two faces", "%d edges are shared by more than two faces"),
         ("flippedEdges", "1 edge joins faces that disagree about outside",
          "%d edges join faces that disagree about outside"))


def _changed_edges(finding, say_before):
    said = []
    for name, one, many in EDGES:
        now, was = int(finding[name]), int(finding[name + "Before"])
        if now != was:
            said.append(_counted(now, one, many) + (" (%d before)" % was if say_before else ""))
    return ", ".join(said)


SINGLE = "In Blender's single-precision coordinates "

# Findings Blender words itself: those of the scale, which is a field of the
# panel here, and those of single precision, which is what Blender keeps
# (the library speaks of the file formats that hold floats). Each takes the
# finding's numbers by name; any other is said in the library's own plain
# words.
FINDINGS = {
    "scale-too-large": lambda f: "Scale %g mm per unit is too large: the coil's coordinates would not be finite"
    % f["scale"],
    "scale-too-large-for-floats": lambda f: "Scale %g mm per unit is too large for Blender's single-precision "
    "coordinates: the largest would be %s, beyond %s" % (f["scale"], number(f["largest"], 3), number(f["limit"], 3)),
    "volume-too-large": lambda f: "Scale %g mm per unit is too large: the coil's volume would not be finite"
    % f["scale"],
    "floats-subnormal": lambda f: "At Scale %g mm per unit the coil is too small for Blender's single-precision "
    "coordinates (the largest is %s): its shape is lost; choose a larger scale" % (f["scale"], number(f["largest"], 3)),
    "doubles-subnormal": lambda f: "At Scale %g mm per unit the coil is too small even for the double precision its "
    "facts are measured in (the largest coordinate is %s): they lose precision; choose a larger scale"
    % (f["scale"], number(f["largest"], 3)),
    "volume-subnormal": lambda f: "At Scale %g mm per unit the coil's volume falls below the smallest double and "
    "reads %s; choose a larger scale" % (f["scale"], number(f["volume"], 3)),
    "float-faces-collapse": lambda f: SINGLE + _counted(f["count"], "1 face collapses to a line",
                                                        "%d faces collapse to lines"),
    "float-faces-turn-over": lambda f: SINGLE + _counted(f["count"], "1 face turns over", "%d faces turn over"),
    "float-not-closed": lambda f: SINGLE + "the surface is no longer closed"
    + (" (%s)" % _changed_edges(f, False) if _changed_edges(f, False) else ""),
    "float-edges-change": lambda f: SINGLE + "the mesh's edges change: " + _changed_edges(f, True),
    "float-volume-change": lambda f: SINGLE + "the volume becomes %s instead of %s" % (number(f["volume"]),
                                                                                     number(f["volumeBefore"])),
}


def finding(found):
    """One finding of a coil's facts in Blender's words."""
    words = FINDINGS.get(found.get("code"))
    if words is not None:
        try:
            return words(found)
        except (KeyError, TypeError, ValueError):
            pass  # a finding of another shape than these words know
    return found.get("message", "")


def settings_notes(facts):
    """What the generation found about the settings it read, in words."""
    return [finding(f) for f in facts.get("findings", []) if f.get("kind") == "settings"]


def findings(facts):
    """What the generation found about the coil, in words: the mesh's
    findings (facts of an older add-on hold only its warnings' words)."""
    if "findings" not in facts:
        return [w["message"] for w in facts.get("warnings", [])]
    return [finding(f) for f in facts["findings"] if f.get("kind") != "settings"]


def _mm(facts):
    return facts["unit"] == "mm"


def _length(facts, value):
    return number(value) + (" mm" if _mm(facts) else "")


def _turns(facts):
    spring = facts["spring"]
    if spring["rowsFollowHelix"]:
        return number(spring["turns"])
    return "%s (the settings ask for %s; each row is %s turns past the last)" % (
        number(spring["turns"]), number(spring["askedTurns"]), number(spring["rowStep"], 3))


def _pitch(facts):
    spring = facts["spring"]
    asked = "" if spring["rowsFollowHelix"] or spring["askedPitch"] is None else (
        "the settings ask for " + _length(facts, spring["askedPitch"]))
    if spring["pitch"] is None:
        return "n/a (no turn%s)" % ("; " + asked if asked else "")
    return _length(facts, spring["pitch"]) + (" (%s)" % asked if asked else "")


def _ends(facts, top, bottom):
    spring = facts["spring"]
    return "%s top, %s bottom" % (_length(facts, spring[top]), _length(facts, spring[bottom]))


ROWS = (
    ("Surface", lambda f: "cylinder (open)" if f["cylinder"] else "capped coil"),
    ("Grid", lambda f: "%d \u00d7 %d (profile points \u00d7 rows)" % tuple(f["grid"])),
    ("Unit", lambda f: "mm (%g mm per unit)" % f["scale"] if _mm(f) else "model units"),
    ("Vertices", lambda f: "%d" % f["vertices"]),
    ("Faces", lambda f: "%d (%d triangles)" % (f["faces"], f["triangles"])),
    ("Size", lambda f: " \u00d7 ".join(number(hi - lo) for lo, hi in zip(f["min"], f["max"]))
     + (" mm" if _mm(f) else "")),
    ("Closed", lambda f: "yes" if f["closed"] else "no"),
    ("Volume", lambda f: number(f["volume"]) + (" mm\u00b3" if _mm(f) else "") if f["closed"] else
     "n/a (open mesh)"),
    ("Wire diameter", lambda f: _ends(f, "wireTop", "wireBtm")),
    ("Outer diameter", lambda f: _ends(f, "outerTop", "outerBtm")),
    ("Coil diameter", lambda f: _ends(f, "coilTop", "coilBtm") + " (mean)"),
    ("Free height", lambda f: _length(f, f["spring"]["freeHeight"])),
    ("Turns", _turns),
    ("Pitch", _pitch),
)


def fact_rows(facts):
    """The coil's facts as the panel's rows, (label, value), written from
    the library's numbers; a row whose numbers the facts lack (those of an
    older add-on) is left out."""
    rows = []
    for label, words in ROWS:
        try:
            rows.append((label, words(facts)))
        except (KeyError, TypeError, ValueError):
            continue
    return rows
