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


def _variable(variable):
    """A driver variable's value where it reads a property, else None."""
    if variable.type != "SINGLE_PROP":
        return None
    target = variable.targets[0]
    if target.id is None:
        return None
    try:
        return float(target.id.path_resolve(target.data_path))
    except (ValueError, TypeError, AttributeError):
        return None


def own_result(fcurve, owner, scene):
    """What a driver gives itself, before Blender hands it on (as 0 where it
    is not finite); None where it cannot be told here, or where Blender would
    not run the expression (scripts not trusted)."""
    import math

    import bpy

    driver = fcurve.driver
    names, values = [], []
    for variable in driver.variables:
        value = _variable(variable)
        if value is None:
            return None
        names.append(variable.name)
        values.append(value)
    if driver.type == "SCRIPTED":
        if not driver.is_simple_expression and bpy.app.autoexec_fail:
            return None
        space = dict(zip(names, values), frame=scene.frame_current_final)
        if driver.use_self:
            space["self"] = owner
        try:
            value = float(eval(driver.expression, dict(bpy.app.driver_namespace), space))
        except Exception:  # noqa: BLE001 - Blender reports the driver's own errors
            return None
    elif not values:
        return None
    elif driver.type == "AVERAGE":
        value = math.fsum(values) / len(values)
    elif driver.type == "SUM":
        value = math.fsum(values)
    elif driver.type == "MIN":
        value = min(values)
    elif driver.type == "MAX":
        value = max(values)
    else:
        return None
    if fcurve.keyframe_points or not all(_hands_on(m) for m in fcurve.modifiers):
        return None if math.isfinite(value) else value  # mapped by the curve
    return value


def _hands_on(modifier):
    """Whether an F-curve modifier gives what it is given: the generator
    Blender puts on a new driver's curve."""
    if modifier.mute:
        return True
    return (modifier.type == "GENERATOR" and modifier.mode == "POLYNOMIAL" and modifier.poly_order == 1
            and not modifier.use_additive and not modifier.use_restricted_range and not modifier.use_influence
            and tuple(modifier.coefficients) == (0.0, 1.0))


def driver_results(mesh, scene):
    """(setting, the driver's own result, its expression) of each setting a
    driver sets, where that result can be told."""
    found = []
    for fcurve in mesh.animation_data.drivers:
        if not fcurve.data_path.startswith(PATH) or fcurve.mute:
            continue
        value = own_result(fcurve, mesh, scene)
        if value is not None:
            found.append((fcurve.data_path[len(PATH):], value, fcurve.driver.expression))
    return found
