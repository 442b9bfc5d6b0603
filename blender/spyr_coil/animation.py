"""The F-curves that animate a coil's settings, in every Blender this add-on
installs in: the action's own list up to 4.3, the channelbag of the slot the
mesh is animated by from 4.4 (5.0 keeps no other)."""

PATH = "spyr."


def _curves(action, slot):
    if action is None:
        return None
    if slot is not None or not hasattr(action, "fcurves"):
        from bpy_extras import anim_utils

        bag = anim_utils.action_get_channelbag_for_slot(action, slot)
        return bag.fcurves if bag is not None else None
    return action.fcurves


def setting_curves(animation, own_only=False):
    """(curves, curve) for each F-curve of a setting: the active action's and
    each NLA strip's; with `own_only`, only those of actions nothing else
    uses."""
    found = []
    sources = [(animation.action, getattr(animation, "action_slot", None))]
    sources += [(s.action, getattr(s, "action_slot", None)) for t in animation.nla_tracks for s in t.strips]
    for action, slot in sources:
        if own_only and action is not None and action.users > 1:
            continue
        curves = _curves(action, slot)
        if curves is not None:
            found += [(curves, c) for c in curves if c.data_path.startswith(PATH)]
    return found


def is_animated(mesh):
    """Whether keyframes, an NLA strip or a driver set any of the coil's
    settings."""
    animation = mesh.animation_data
    if animation is None:
        return False
    return bool(setting_curves(animation)) or any(d.data_path.startswith(PATH) for d in animation.drivers)


def remove(mesh):
    """Takes the settings' drivers off the mesh, and their keyframes where
    the action is the mesh's alone."""
    animation = mesh.animation_data
    if animation is None:
        return
    for curves, curve in setting_curves(animation, own_only=True):
        curves.remove(curve)
    for driver in [d for d in animation.drivers if d.data_path.startswith(PATH)]:
        animation.drivers.remove(driver)
