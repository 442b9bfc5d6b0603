"""What an animated coil costs a frame, at each of the seven resolutions, in
Blender, headless: run.sh starts it with a throwaway user configuration.

    blender -b --factory-startup --python frame_cost.py -- ZIP

For each CoilAR it prints the milliseconds of a frame change (scene.frame_set)
with the coil's top end keyframed to come down a step every frame, a spring
compressed (the same grid: the points move); with its caps switched every
frame (another grid: the mesh is rebuilt); with nothing animated, the frame
change's own cost; and of the library's generation alone, for the same
settings as the compressed spring's frames. Each figure is the fastest and
the median of FRAMES frames (the fastest is what the work costs, the median
what a loaded machine made of it), reported, never judged."""

import statistics
import sys
import time

import bpy

ZIP = sys.argv[sys.argv.index("--") + 1]
FRAMES = 60


def figures(times):
    return "%6.2f %6.2f" % (1000 * min(times), 1000 * statistics.median(times))


def frame_times(frames):
    scene = bpy.context.scene
    scene.frame_set(frames[0] - 1)  # the coil as at the frame before the first
    times = []
    for frame in frames:
        start = time.perf_counter()
        scene.frame_set(frame)
        times.append(time.perf_counter() - start)
    return figures(times)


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
    print("ms a frame, fastest and median of %d frames" % FRAMES)
    print("CoilAR  grid      vertices   library        still          same grid      new grid")
    for resolution in range(7):
        mesh = coil(resolution)
        vertices = len(mesh.vertices)
        group = mesh.spyr
        values = api.defaults()
        values[api.key_index("CoilAR")] = resolution
        generation = []
        for frame in frames:
            values[api.key_index("ZPosTop")] = frame - 1
            start = time.perf_counter()
            host.generate_values(values, 0.0)
            generation.append(time.perf_counter() - start)
        still = frame_times(frames)
        keyframes(group, "ZPosTop", list(range(FRAMES + 2)))
        moving = frame_times(frames)
        assert group.made_from and group.message == "", group.message
        mesh = coil(resolution)
        keyframes(mesh.spyr, "isCylinder", [f % 2 == 0 for f in range(FRAMES + 2)])
        rebuilt = frame_times(frames)
        assert mesh.spyr.message == "", mesh.spyr.message
        grid = api.read_value(api.key_index("CoilAR"), str(resolution), ".").get("name", "")
        print("%6d  %-8s  %8d   %s  %s  %s  %s" % (resolution, grid, vertices, figures(generation), still, moving,
                                                 rebuilt))
    sys.stdout.flush()


main()
