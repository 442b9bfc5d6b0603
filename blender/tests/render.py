"""The README's picture: a coil object rendered with Cycles on the CPU, small
and with few samples, lit by a key and a rim sun over a pale floor."""

import math

import bpy
import mathutils

WIDTH, HEIGHT = 720, 450
SAMPLES = 32
COIL_COLOUR = (0.72, 0.20, 0.035, 1.0)


def _material(name, colour, roughness):
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    shader = material.node_tree.nodes["Principled BSDF"]
    shader.inputs["Base Color"].default_value = colour
    shader.inputs["Roughness"].default_value = roughness
    return material


def _smooth(obj):
    # Smooth along the tube, sharp where the caps and polygon edges meet it.
    mesh = obj.data
    mesh.polygons.foreach_set("use_smooth", [True] * len(mesh.polygons))
    if hasattr(mesh, "use_auto_smooth"):  # up to 4.0
        mesh.use_auto_smooth = True
        mesh.auto_smooth_angle = math.radians(40)
    elif hasattr(mesh, "set_sharp_from_angle"):  # 4.1 on
        mesh.set_sharp_from_angle(angle=math.radians(40))
    mesh.update()


def _sun(name, direction, strength, angle):
    light = bpy.data.lights.new(name, "SUN")
    light.energy = strength
    light.angle = math.radians(angle)
    obj = bpy.data.objects.new(name, light)
    bpy.context.scene.collection.objects.link(obj)
    obj.rotation_euler = mathutils.Vector(direction).to_track_quat("Z", "Y").to_euler()
    return obj


def render_coil(coil, path):
    scene = bpy.context.scene
    for obj in list(scene.objects):
        if obj is not coil:
            bpy.data.objects.remove(obj)
    coil.data.materials.clear()
    coil.data.materials.append(_material("Coil", COIL_COLOUR, 0.3))
    _smooth(coil)

    corners = [coil.matrix_world @ mathutils.Vector(c) for c in coil.bound_box]
    low = min(c.z for c in corners)
    centre = sum(corners, mathutils.Vector()) / 8
    size = max((c - centre).length for c in corners)

    bpy.ops.mesh.primitive_plane_add(size=size * 40, location=(centre.x, centre.y, low))
    floor = bpy.context.active_object
    floor.data.materials.append(_material("Floor", (0.55, 0.57, 0.60, 1.0), 0.6))

    # Key light from the front left and above, a weaker rim from behind.
    _sun("Key", (-0.55, -0.7, 0.75), 2.4, 8)
    _sun("Rim", (0.6, 0.9, 0.35), 1.0, 15)
    world = bpy.data.worlds.new("Sky")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.55, 0.62, 0.72, 1.0)
    world.node_tree.nodes["Background"].inputs["Strength"].default_value = 0.45
    scene.world = world

    camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
    scene.collection.objects.link(camera)
    scene.camera = camera
    camera.data.lens = 60
    direction = mathutils.Vector((0.62, -0.95, 0.48)).normalized()
    camera.rotation_euler = (-direction).to_track_quat("-Z", "Y").to_euler()
    camera.location = centre + direction * size * 10
    bpy.context.view_layer.update()
    points = [coil.matrix_world @ v.co for v in coil.data.vertices]
    fit, _ = camera.camera_fit_coords(bpy.context.evaluated_depsgraph_get(), [x for p in points for x in p])
    # Step back from the tight fit to leave a margin around the coil.
    camera.location = centre + (mathutils.Vector(fit) - centre) * 1.12

    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = SAMPLES
    scene.cycles.use_denoising = False  # Debian's Cycles has no CPU denoiser
    scene.cycles.adaptive_threshold = 0.03
    scene.cycles.max_bounces = 4
    scene.cycles.diffuse_bounces = 2
    scene.cycles.glossy_bounces = 2
    scene.cycles.transmission_bounces = 0
    scene.cycles.transparent_max_bounces = 0
    scene.cycles.caustics_reflective = scene.cycles.caustics_refractive = False
    scene.render.threads_mode = "AUTO"
    scene.render.resolution_x, scene.render.resolution_y = WIDTH, HEIGHT
    scene.render.resolution_percentage = 100
    scene.render.image_settings.file_format = "PNG"
    scene.view_settings.look = "Medium High Contrast"
    scene.render.filepath = path
    bpy.ops.render.render(write_still=True)


def _picture(path):
    """A rendered picture's width, height and RGBA floats, bottom row first."""
    image = bpy.data.images.load(path, check_existing=False)
    try:
        width, height = image.size
        return width, height, list(image.pixels)
    finally:
        bpy.data.images.remove(image)


def _coil_coloured(pixels, i, least_red):
    """Pixel `i` is in the coil's colour: red enough, and redder than green
    than blue."""
    r, g, b = pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2]
    return r > least_red and r > 1.4 * g and g > b


def coil_pixels(path):
    """The share of pixels in the coil's colour, and how many of them lie in
    the frame's corners."""
    width, height, pixels = _picture(path)

    def coil_coloured(i):
        return _coil_coloured(pixels, i, 0.25)

    coloured = sum(1 for i in range(width * height) if coil_coloured(i))
    corner = max(4, width // 20)
    in_corners = 0
    for y in list(range(corner)) + list(range(height - corner, height)):
        for x in list(range(corner)) + list(range(width - corner, width)):
            in_corners += coil_coloured(y * width + x)
    return coloured / (width * height), in_corners


def render_frames(coil, frames, folder, size=120):
    """Renders `frames` of the scene from the side, orthographic and small,
    the coil in its colour on white; returns the pictures' paths."""
    scene = bpy.context.scene
    coil.data.materials.clear()
    coil.data.materials.append(_material("Coil", COIL_COLOUR, 0.5))
    camera = bpy.data.objects.new("Side", bpy.data.cameras.new("Side"))
    scene.collection.objects.link(camera)
    scene.camera = camera
    camera.data.type = "ORTHO"
    camera.data.ortho_scale = 6.0
    camera.location = (0.0, -20.0, 0.0)
    camera.rotation_euler = (math.pi / 2, 0.0, 0.0)
    world = bpy.data.worlds.new("White")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs["Color"].default_value = (1.0, 1.0, 1.0, 1.0)
    scene.world = world
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = 4
    scene.cycles.use_denoising = False
    scene.cycles.max_bounces = 1
    scene.render.resolution_x = scene.render.resolution_y = size
    scene.render.resolution_percentage = 100
    scene.render.image_settings.file_format = "PNG"
    scene.view_settings.view_transform = "Standard"
    scene.frame_start, scene.frame_end = min(frames), max(frames)
    scene.render.filepath = folder.rstrip("/") + "/frame_"
    bpy.ops.render.render(animation=True)
    return [scene.render.frame_path(frame=f) for f in frames]


def coil_rows(path):
    """The rows of the picture, top to bottom, that hold a pixel in the
    coil's colour: the first and the last."""
    width, height, pixels = _picture(path)
    rows = []
    for y in range(height):
        for x in range(width):
            if _coil_coloured(pixels, y * width + x, 0.2):
                rows.append(height - 1 - y)  # Blender's pixels start at the bottom
                break
    return (min(rows), max(rows)) if rows else None
