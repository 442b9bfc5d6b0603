"""The one Host of this Blender session: libSpyrMesh from the add-on's lib/
folder, the plug-in found on first use (the preferences' path, the one
shipped with the add-on, the installed one)."""

import os

import bpy

from . import host as spyr_host

LIB_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")

_host = None
_plugin_tried = False


def start():
    """Loads libSpyrMesh; raises HostError when none can be loaded."""
    global _host, _plugin_tried
    problems = []
    for path in spyr_host.mesh_library_candidates(LIB_DIR):
        if not os.path.exists(path):
            problems.append("no %s at %s" % (spyr_host.MESH_FILE, path))
            continue
        try:
            _host = spyr_host.Host(path)
            _plugin_tried = False
            return _host
        except spyr_host.HostError as error:
            problems.append(str(error))
    raise spyr_host.HostError("; ".join(problems))


def stop():
    global _host, _plugin_tried
    _host = None
    _plugin_tried = False


def preferences():
    addon = bpy.context.preferences.addons.get(__package__)
    return addon.preferences if addon is not None else None


def user_plugin_path():
    prefs = preferences()
    path = getattr(prefs, "plugin_path", "") if prefs is not None else ""
    return bpy.path.abspath(path) if path else ""


def load_plugin():
    global _plugin_tried
    _plugin_tried = True
    return _host.load_plugin(spyr_host.plugin_candidates(user_plugin_path(), LIB_DIR))


def get():
    """The Host, its plug-in loaded if one can be."""
    if _host is None:
        raise spyr_host.HostError("the Spyr add-on is not enabled")
    if not _plugin_tried:
        load_plugin()
    return _host


def plugin_warning():
    """What to tell the user when the plug-in named in the preferences is not
    the one coils are made with, or ""."""
    chosen = user_plugin_path()
    if not chosen or _host is None:
        return ""
    if _host.plugin is not None and os.path.realpath(_host.plugin.path) == os.path.realpath(chosen):
        return ""
    why = _host.passed_over[0] if _host.passed_over else _host.plugin_error
    used = "coils are made with the one at %s" % _host.plugin.path if _host.plugin is not None else "no coil can be made"
    return "The plug-in chosen in the preferences is not used (%s): %s." % (why, used)
