"""The Spyr host side in plain Python, without Blender.

The plug-in is loaded as any host loads it (the dynamic loader, the entry
points looked up by name) and is called through libSpyrMesh, the project's
host code as plain C: it hands the plug-in the UTF-16 path and a full record
it owns, welds the mesh and measures it. Everything about keys, values,
settings files and meshes is answered by that library; this module only moves
bytes and JSON between it and Python.
"""

import array
import ctypes
import glob
import json
import os
import platform
import secrets
import struct
import sysconfig

PLUGIN_FILE = "libSpyr.so"
MESH_FILE = "libSpyrMesh.so"
ENTRY_POINTS = ("PluginNameHQ2", "PluginRgstHQ2", "PluginExecHQ2")


class HostError(Exception):
    """A failure to report to the user as it stands. `code` is a stable
    machine code, so that a host can word the failure in its own language:
    libSpyrMesh's codes (spyr_mesh.h: "unreadable-file", "broken-record",
    "scale", ...), or this module's own: "plugin-not-loaded", "plugin-load",
    "plugin-entry-point", "mesh-library", "no-file", "directory"."""

    def __init__(self, message, code="host"):
        super().__init__(message)
        self.code = code


class Note(str):
    """A reader's note about a settings file: its English words, with its
    machine code ("empty", "unreadable-value", ...) and details (the key, the
    text, the default, ...) for a host that words it itself."""

    def __new__(cls, note):
        made = super().__new__(cls, note["message"])
        made.code = note["code"]
        made.details = {k: v for k, v in note.items() if k not in ("code", "message")}
        return made


def installed_plugin_paths():
    """Where a system package puts the plug-in: its own directory under the
    multiarch library directory."""
    paths = []
    multiarch = sysconfig.get_config_var("MULTIARCH")
    if multiarch:
        paths.append(os.path.join("/usr/lib", multiarch, "spyr", PLUGIN_FILE))
    for found in sorted(glob.glob(os.path.join("/usr/lib", "*", "spyr", PLUGIN_FILE))):
        if found not in paths:
            paths.append(found)
    return paths


def plugin_candidates(user_path, bundled_dir):
    """The plug-ins to try, in order: the one the user named, the one shipped
    beside the add-on, the installed one."""
    paths = [user_path] if user_path else []
    paths.append(os.path.join(bundled_dir, PLUGIN_FILE))
    return paths + installed_plugin_paths()


def mesh_library_candidates(bundled_dir):
    """libSpyrMesh: shipped beside the add-on, or beside an installed plug-in."""
    paths = [os.path.join(bundled_dir, MESH_FILE)]
    return paths + [os.path.join(os.path.dirname(p), MESH_FILE) for p in installed_plugin_paths()]


def _handed_out_text(pointer):
    """A NUL-terminated UTF-16 string the plug-in handed out."""
    units = []
    while pointer[len(units)] != 0:
        units.append(pointer[len(units)])
    try:
        return struct.pack("<%dH" % len(units), *units).decode("utf-16-le")
    except UnicodeDecodeError:
        return "<not UTF-16>"


def _plain_c_convention():
    # 32-bit x86 entry points are stdcall, which ctypes cannot call on Linux;
    # everywhere else they use the platform's C convention.
    return not (struct.calcsize("P") == 4 and platform.machine().lower() in ("i386", "i486", "i586", "i686", "x86"))


class Plugin:
    """libSpyr, loaded with the dynamic loader, its entry points by name."""

    def __init__(self, path):
        self.path = path
        try:
            self._lib = ctypes.CDLL(path, mode=os.RTLD_NOW | os.RTLD_LOCAL)
        except OSError as error:
            raise HostError("cannot load plug-in %s: %s" % (path, error), "plugin-load") from None
        for name in ENTRY_POINTS:
            try:
                getattr(self._lib, name)
            except AttributeError:
                raise HostError("plug-in %s has no entry point %s" % (path, name), "plugin-entry-point") from None
        self._lib.PluginNameHQ2.restype = ctypes.POINTER(ctypes.c_uint16)
        self._lib.PluginNameHQ2.argtypes = []
        # Handed to libSpyrMesh, which calls it with the plug-in's convention.
        self.exec_address = ctypes.cast(self._lib.PluginExecHQ2, ctypes.c_void_p).value

    def name(self):
        return _handed_out_text(self._lib.PluginNameHQ2())

    def registration(self):
        """The six registration values, or None where the entry point's
        convention is not one ctypes can call."""
        if not _plain_c_convention():
            return None
        rgst = self._lib.PluginRgstHQ2
        text = ctypes.POINTER(ctypes.c_uint16)
        rgst.restype = ctypes.c_uint32
        rgst.argtypes = [ctypes.POINTER(text)] * 4 + [ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_double)]
        strings = [text() for _ in range(4)]
        zero = ctypes.c_int32(-1)
        date = ctypes.c_double(0)
        result = rgst(*[ctypes.byref(s) for s in strings], ctypes.byref(zero), ctypes.byref(date))
        return {
            "makerCode": _handed_out_text(strings[0]),
            "productSuffix": _handed_out_text(strings[1]),
            "idCode": _handed_out_text(strings[2]),
            "pluginId": _handed_out_text(strings[3]),
            "zero": zero.value,
            "date": date.value,
            "result": result,
        }


class Coil:
    """One generation: the facts as spyr --info gives them, and the welded
    mesh (float positions, counter-clockwise faces seen from outside).

    `faces` holds the faces as the grid makes them, face after face, and
    `face_sizes` each one's corner count: 4 where a grid cell kept four
    corners, 3 where a row collapses to a point. `indices` holds the same
    surface as triangles (spyr's STL and PLY). `face_uvs` and `uvs` hold two
    floats per corner, of the faces and of the triangles: the grid point the
    corner came from, u around the tube and v along it, each from 0 to 1.
    They are per corner: the seam's two ends share a vertex but not a u."""

    def __init__(self, facts, positions, indices, uvs=(), faces=(), face_sizes=(), face_uvs=()):
        self.facts = facts
        self.positions = positions
        self.indices = indices
        self.uvs = uvs
        self.faces = faces
        self.face_sizes = face_sizes
        self.face_uvs = face_uvs

    @property
    def vertices(self):
        p = self.positions
        return [(p[i], p[i + 1], p[i + 2]) for i in range(0, len(p), 3)]

    @property
    def triangles(self):
        t = self.indices
        return [(t[i], t[i + 1], t[i + 2]) for i in range(0, len(t), 3)]

    @property
    def polygons(self):
        """The faces, each a tuple of its corners' vertices."""
        out, at = [], 0
        for size in self.face_sizes:
            out.append(tuple(self.faces[at:at + size]))
            at += size
        return out

    @property
    def warning_codes(self):
        """The codes of the facts' warnings ("shape", "scale-precision")."""
        return [w["code"] for w in self.facts.get("warnings", [])]


class Spring(ctypes.Structure):
    """spyr_spring: a spring in millimetres, as a maker asks for it."""

    _fields_ = [("coil_top", ctypes.c_double), ("coil_btm", ctypes.c_double), ("mean", ctypes.c_int32),
                ("wire_top", ctypes.c_double), ("wire_btm", ctypes.c_double), ("free_height", ctypes.c_double),
                ("turns", ctypes.c_double), ("pitch", ctypes.c_double), ("direction", ctypes.c_int32),
                ("corners", ctypes.c_int32), ("rotated", ctypes.c_int32), ("open", ctypes.c_int32),
                ("resolution", ctypes.c_int32)]


SIZES = 9  # SPYR_SIZE_COUNT


class _Design(ctypes.Structure):
    _fields_ = [("values", ctypes.c_double * 14), ("scale", ctypes.c_double), ("step", ctypes.c_double),
                ("sizes", ctypes.c_double * SIZES), ("codes", ctypes.c_int32 * SIZES),
                ("nearest", ctypes.c_double * SIZES), ("met", ctypes.c_int32), ("rows_per_turn", ctypes.c_double),
                ("smooth", ctypes.c_int32)]


def _path_bytes(path):
    return os.fsencode(path)


def _text(text):
    return text.encode("utf-8")


class MeshApi:
    """libSpyrMesh (spyr_mesh.h): the key table, the reader, the settings
    writer, the plug-in call and the welded mesh, as plain C. Text answers
    and coils are freed here as soon as they are copied; a failure is a
    HostError with libSpyrMesh's code."""

    def __init__(self, path):
        self.path = path
        try:
            lib = ctypes.CDLL(path, mode=os.RTLD_NOW | os.RTLD_LOCAL)
        except OSError as error:
            raise HostError("cannot load %s: %s" % (path, error), "mesh-library") from None
        text, answer, handle = ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p
        error = ctypes.POINTER(ctypes.c_void_p)
        size = ctypes.POINTER(ctypes.c_size_t)
        signatures = {
            "spyr_error_name": ([handle], text),
            "spyr_error_message": ([handle], text),
            "spyr_error_free": ([handle], None),
            "spyr_free": ([answer], None),
            "spyr_decimal_separator": ([], text),
            "spyr_key_table": ([error], answer),
            "spyr_read_value": ([ctypes.c_int, text, text, error], answer),
            "spyr_read_entry_value": ([ctypes.c_int, text, text, error], answer),
            "spyr_value_text": ([ctypes.c_int, ctypes.c_double, text, error], answer),
            "spyr_decimal_text": ([ctypes.c_double, text, error], answer),
            "spyr_read_scale": ([text, text, error], answer),
            "spyr_read_settings": ([text, text, error], answer),
            "spyr_read_settings_text": ([text, ctypes.c_size_t, text, error], answer),
            "spyr_settings_text": ([ctypes.POINTER(ctypes.c_double), ctypes.c_size_t, text, error], answer),
            "spyr_settings_text_scaled": ([ctypes.POINTER(ctypes.c_double), ctypes.c_size_t, ctypes.c_double, text,
                                           error], answer),
            "spyr_coil_generate": ([ctypes.c_void_p, text, ctypes.c_double, error], handle),
            "spyr_coil_generate_text": ([ctypes.c_void_p, text, ctypes.c_size_t, ctypes.c_double, error], handle),
            "spyr_coil_free": ([handle], None),
            "spyr_coil_facts": ([handle], text),
            "spyr_coil_positions": ([handle, size], ctypes.POINTER(ctypes.c_float)),
            "spyr_coil_indices": ([handle, size], ctypes.POINTER(ctypes.c_uint32)),
            "spyr_coil_uvs": ([handle, size], ctypes.POINTER(ctypes.c_float)),
            "spyr_coil_faces": ([handle, size], ctypes.POINTER(ctypes.c_uint32)),
            "spyr_coil_face_sizes": ([handle, size], ctypes.POINTER(ctypes.c_uint32)),
            "spyr_coil_face_uvs": ([handle, size], ctypes.POINTER(ctypes.c_float)),
            "spyr_design_spring": ([ctypes.POINTER(Spring), error], ctypes.POINTER(_Design)),
            "spyr_design_code_name": ([ctypes.c_int], text),
            "spyr_size_name": ([ctypes.c_int], text),
        }
        for name, (args, result) in signatures.items():
            try:
                function = getattr(lib, name)
            except AttributeError:
                raise HostError("%s has no function %s; it is older than this add-on" % (path, name),
                                "mesh-library") from None
            function.argtypes = args
            function.restype = result
        self._lib = lib
        self._keys = self._json("spyr_key_table")
        if len(self._keys) == 0:
            raise HostError("%s gave no key table" % path, "mesh-library")

    def _call(self, name, *args):
        """Calls `name` with an error slot last; its result, or HostError."""
        error = ctypes.c_void_p()
        result = getattr(self._lib, name)(*args, ctypes.byref(error))
        if result:
            return result
        lib = self._lib
        code = lib.spyr_error_name(error).decode("utf-8")
        message = lib.spyr_error_message(error).decode("utf-8")
        lib.spyr_error_free(error)
        raise HostError(message, code)

    def _string(self, name, *args):
        answer = self._call(name, *args)
        try:
            return ctypes.string_at(answer).decode("utf-8")
        finally:
            self._lib.spyr_free(answer)

    def _json(self, name, *args):
        return json.loads(self._string(name, *args))

    def key_table(self):
        """The keys of [Setup] in the loader's order, each a dict: key, form,
        formCode, default, label, help, sliderMin, sliderMax."""
        return self._keys

    def key_index(self, name):
        for index, key in enumerate(self._keys):
            if key["key"] == name:
                return index
        raise KeyError(name)

    def defaults(self):
        return [float(k["default"]) for k in self._keys]

    def decimal_separator(self):
        return self._lib.spyr_decimal_separator().decode("utf-8")

    def read_value(self, key, text, separator):
        return self._json("spyr_read_value", key, _text(text), _text(separator))

    def read_entry_value(self, key, text, separator):
        return self._json("spyr_read_entry_value", key, _text(text), _text(separator))

    def value_text(self, key, value, separator):
        return self._string("spyr_value_text", key, value, _text(separator))

    def decimal_text(self, value, separator):
        return self._string("spyr_decimal_text", value, _text(separator))

    def read_scale(self, text, separator):
        return self._json("spyr_read_scale", _text(text), _text(separator))

    def read_settings(self, path, separator):
        """The reader's account of the file at `path`; its notes are Notes.
        HostError "unreadable-file" when it exists but cannot be read."""
        return _with_notes(self._json("spyr_read_settings", _path_bytes(path), _text(separator)))

    def read_settings_text(self, data, separator):
        """The reader's account of a settings file of the bytes `data`, as
        the plug-in would read a file of them; its notes are Notes."""
        return _with_notes(self._json("spyr_read_settings_text", data, len(data), _text(separator)))

    def settings_text(self, values, separator, scale=0.0):
        """A clean settings file of `values`, with `scale` in Spyr's own
        section (none for 0)."""
        array = (ctypes.c_double * len(values))(*values)
        return self._string("spyr_settings_text_scaled", array, len(values), scale, _text(separator))

    def generate(self, exec_address, path, scale):
        """The coil of the settings file at `path`."""
        return self._coil(self._call("spyr_coil_generate", exec_address, _path_bytes(path), scale))

    def generate_text(self, exec_address, data, scale):
        """The coil of a settings file of the bytes `data`, which the library
        hands to the plug-in in its own private copy."""
        return self._coil(self._call("spyr_coil_generate_text", exec_address, data, len(data), scale))

    def design(self, **asked):
        """The library's design of a spring in millimetres (spyr_spring's
        fields by name; those not given 0, direction 1, resolution -1): the
        fourteen values, the scale, one key step in mm, and by size name
        ("outerTop", ... "pitch") what the keys give, the code of each size
        asked ("met", "crosses-axis", ...) and the nearest that can be met."""
        spring = Spring(direction=1, resolution=-1)
        for name, value in asked.items():
            setattr(spring, name, value)
        made = self._call("spyr_design_spring", ctypes.byref(spring))
        try:
            d = made.contents
            lib = self._lib
            names = [lib.spyr_size_name(i).decode("utf-8") for i in range(SIZES)]
            return {
                "values": list(d.values), "scale": d.scale, "step": d.step, "met": bool(d.met),
                "rowsPerTurn": d.rows_per_turn, "smooth": bool(d.smooth),
                "sizes": dict(zip(names, d.sizes)), "nearest": dict(zip(names, d.nearest)),
                "codes": {n: lib.spyr_design_code_name(c).decode("utf-8") for n, c in zip(names, d.codes)},
            }
        finally:
            self._lib.spyr_free(ctypes.cast(made, ctypes.c_void_p))

    BUFFERS = (("spyr_coil_positions", "f"), ("spyr_coil_indices", "I"), ("spyr_coil_uvs", "f"),
               ("spyr_coil_faces", "I"), ("spyr_coil_face_sizes", "I"), ("spyr_coil_face_uvs", "f"))

    def _coil(self, coil):
        """A Coil of the library's, which is freed here; its buffers copied
        whole into arrays."""
        lib = self._lib
        try:
            facts = json.loads(lib.spyr_coil_facts(coil).decode("utf-8"))
            buffers = []
            for name, kind in self.BUFFERS:
                count = ctypes.c_size_t()
                data = getattr(lib, name)(coil, ctypes.byref(count))
                copy = array.array(kind, bytes(array.array(kind).itemsize * count.value))
                if count.value > 0:
                    ctypes.memmove(copy.buffer_info()[0], data, len(copy) * copy.itemsize)
                buffers.append(copy)
            return Coil(facts, *buffers)
        finally:
            lib.spyr_coil_free(coil)


def _with_notes(answer):
    answer["notes"] = [Note(n) for n in answer["notes"]]
    return answer


class Host:
    """The plug-in and libSpyrMesh together: coils from settings files and
    from values."""

    def __init__(self, mesh_path, plugin_paths=()):
        self.api = MeshApi(mesh_path)
        self.plugin = None
        self.plugin_error = "no plug-in to try"
        self.passed_over = []
        if plugin_paths:
            self.load_plugin(plugin_paths)

    def load_plugin(self, paths):
        """Loads the first of `paths` that is a working plug-in. What was
        wrong with the ones before it is in passed_over; plugin_error says
        why none loaded."""
        self.plugin = None
        self.passed_over = []
        for path in paths:
            if not os.path.exists(path):
                self.passed_over.append("no plug-in at %s" % path)
                continue
            try:
                self.plugin = Plugin(path)
                self.plugin_error = ""
                return True
            except HostError as error:
                self.passed_over.append(str(error))
        self.plugin_error = "; ".join(self.passed_over) if self.passed_over else "no plug-in to try"
        return False

    def _exec_address(self):
        if self.plugin is None:
            raise HostError("the Spyr plug-in is not loaded: " + self.plugin_error, "plugin-not-loaded")
        return self.plugin.exec_address

    def separator(self):
        """The separator the plug-in reads settings files with."""
        return self.api.decimal_separator()

    def read_file(self, path, separator):
        """The values the plug-in takes from the file at `path` when it reads
        decimals with `separator`, with the reader's account of the file (its
        notes are Notes, with codes). Raises HostError with spyr's words when
        the file cannot be read or is not there."""
        try:
            answer = self.api.read_settings(path, separator)
        except HostError as error:
            raise HostError("cannot read settings file %s: %s" % (path, error), error.code) from None
        if answer["missing"]:
            raise HostError("no settings file at %s" % path, "directory" if answer["directory"] else "no-file")
        return answer

    def generate_file(self, path, scale):
        """The coil the plug-in makes from the settings file at `path`, which
        libSpyrMesh reads once and hands to it as a host hands it."""
        exec_address = self._exec_address()
        try:
            return self.api.generate(exec_address, path, scale)
        except HostError as error:
            if error.code == "unreadable-file":
                raise HostError("cannot read settings file %s: %s" % (path, error), error.code) from None
            if error.code == "plugin-failed":
                raise HostError("the plug-in could not read settings file %s" % path, error.code) from None
            raise

    def read_text(self, data, separator):
        """The values the plug-in takes from a settings file of the bytes
        `data` when it reads decimals with `separator`, with the reader's
        account of them, as read_file gives it for a file."""
        return self.api.read_settings_text(data, separator)

    def generate_values(self, values, scale):
        """The coil of `values` (one per key, as the reader gives them): a clean
        settings file in the plug-in's separator, handed to the plug-in as
        bytes; the add-on writes no file of its own."""
        exec_address = self._exec_address()
        text = self.api.settings_text(values, self.separator()).encode("utf-8")
        return self.api.generate_text(exec_address, text, scale)

    def write_settings(self, values, path, separator, scale=0.0):
        """Writes the settings file of `values` and `scale` at `path`, whole or
        not at all: a new file beside it is renamed into place."""
        data = self.api.settings_text(values, separator, scale).encode("utf-8")
        directory, name = os.path.split(os.path.abspath(path))
        while True:
            staged = os.path.join(directory, ".%s.%s.tmp" % (name, secrets.token_hex(6)))
            try:
                fd = os.open(staged, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
                break
            except FileExistsError:
                continue
        try:
            with os.fdopen(fd, "wb") as out:
                out.write(data)
                out.flush()
                os.fsync(out.fileno())
            os.replace(staged, path)
        except BaseException:
            if os.path.lexists(staged):
                os.unlink(staged)
            raise


def shortest_float32_decimal(value):
    """The number a single-precision value stands for: the shortest decimal
    that rounds to it (45.3 for the float nearest 45.3), as the user typed
    it, so that it reaches the settings file as typed."""
    target = struct.unpack("<f", struct.pack("<f", value))[0]
    if target != target or target in (float("inf"), float("-inf")):
        return target
    for digits in range(1, 10):
        candidate = float("%.*g" % (digits, target))
        try:
            if struct.unpack("<f", struct.pack("<f", candidate))[0] == target:
                return candidate
        except OverflowError:
            continue
    return target
