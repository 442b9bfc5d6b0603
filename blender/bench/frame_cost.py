"""What an animated coil costs a frame, at each of the seven resolutions, in
Blender, headless: run.sh starts it with a throwaway user configuration.

    blender -b --factory-startup --python frame_cost.py -- ZIP

For each CoilAR it prints the milliseconds of a frame change (scene.frame_set)
with the coil's turns keyframed to change every frame (the same grid: the
points move), with its caps switched every frame (another grid: the mesh is
rebuilt), and with nothing animated, the frame change's own cost; and the
milliseconds of one generation by the library alone. Figures are medians of
FRAMES frames, reported, never judged."""

import statistics
import sys
import time

import bpy

ZIP = sys.argv[sys.argv.index("--") + 1]
FRAMES = 60


def frame_times(frames):
    scene = bpy.context.scene
    times = []
    for frame in frames:
        start = time.perf_counter()
        scene.frame_set(frame)
        times.append(time.perf_counter() - start)
    return 1000 * statistics.median(times)


def coil(resolution):
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)
    bpy.ops.mesh.spyr_coil_add(CoilAR=resolution, scale=0.0)
    return bpy.context.active_object.data


def keyframes(group, name, values):
    for frame, value in enumerate(values, start=1):
        setattr(group, name, value)
        group.keyframe_insert(name, frame=frame)


def main():
    assert bpy.ops.preferences.addon_install(filepath=ZIP, overwrite=True) == {"FINISHED"}
    assert bpy.ops.preferences.addon_enable(module="spyr_coil") == {"FINISHED"}
    import spyr_coil.session

    host = spyr_coil.session.get()
    api = host.api
    frames = list(range(2, FRAMES + 2))
    print("CoilAR  grid       vertices  generation  still  same grid  new grid   (ms a frame, median of %d)"
          % FRAMES)
    for resolution in range(7):
        mesh = coil(resolution)
        vertices = len(mesh.vertices)
        group = mesh.spyr
        values = api.defaults()
        values[api.key_index("CoilAR")] = resolution
        generation = []
        for _ in range(FRAMES):
            start = time.perf_counter()
            host.generate_values(values, 0.0)
            generation.append(time.perf_counter() - start)
        still = frame_times(frames)
        keyframes(group, "TotalCoils", [40.0 + f for f in range(FRAMES + 2)])
        moving = frame_times(frames)
        assert group.made_from and group.message == "", group.message
        mesh = coil(resolution)
        keyframes(mesh.spyr, "isCylinder", [f % 2 == 0 for f in range(FRAMES + 2)])
        rebuilt = frame_times(frames)
        assert mesh.spyr.message == "", mesh.spyr.message
        grid = api.read_value(api.key_index("CoilAR"), str(resolution), ".").get("name", "")
        print("%6d  %-9s  %8d  %10.2f  %5.3f  %9.2f  %8.2f" % (
            resolution, grid, vertices, 1000 * statistics.median(generation), still, moving, rebuilt))
    sys.stdout.flush()


main()
