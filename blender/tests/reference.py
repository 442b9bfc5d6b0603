"""What `spyr` makes of some settings, for the add-on's tests to be held
against: its --info lines and numbers, its PLY and OBJ meshes; and the STL
files' triangles, as admesh reads them too."""

import os
import shutil
import struct
import subprocess
import tempfile

SPYR = os.environ.get("SPYR_PROGRAM", "")


def write_file(folder, name, data):
    """A test file of `data` bytes in `folder`; returns its path."""
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def run_spyr(args, env=None):
    """spyr's exit status, stdout and stderr."""
    done = subprocess.run([SPYR] + list(args), capture_output=True, text=True, env=env)
    return done.returncode, done.stdout, done.stderr


def spyr_args(settings=None, sets=(), scale=0):
    args = [settings] if settings else []
    for key, value in sets:
        if isinstance(value, bool):
            value = int(value)
        args += ["--set", "%s=%s" % (key, value)]
    if scale > 0:
        args += ["--scale", repr(scale)]
    return args


class Reference:
    """spyr's coil: `info` is its --info text from "surface:" on, `numbers`
    the parsed figures, `vertices` and `triangles` its PLY mesh, `faces` its
    OBJ's (quads where the grid has them)."""

    def __init__(self, args, env=None):
        with tempfile.TemporaryDirectory() as folder:
            ply = os.path.join(folder, "coil.ply")
            obj = os.path.join(folder, "coil.obj")
            code, out, err = run_spyr(list(args) + ["--info", "-o", ply, "-o", obj], env=env)
            if code != 0:
                raise AssertionError("spyr %s failed (%d): %s" % (" ".join(args), code, err))
            self.vertices, self.triangles = read_ply(ply)
            self.faces = read_obj_faces(obj)
        lines = out.splitlines()
        start = next(i for i, line in enumerate(lines) if line.startswith("surface:"))
        self.info = "\n".join(lines[start:]) + "\n"
        self.numbers = parse_info(self.info)


def parse_info(info):
    fields = {}
    for line in info.splitlines():
        name, _, value = line.partition(":")
        fields[name.strip()] = value.strip()
    box = fields["bounding box"].replace("[", "").replace("]", "").replace(" x ", ",").split(",")
    lo = [float(box[0]), float(box[2]), float(box[4])]
    hi = [float(box[1]), float(box[3]), float(box[5])]
    closed = fields["closed"] == "yes"
    return {
        "vertices": int(fields["vertices"]),
        "triangles": int(fields["triangles"]),
        "min": lo,
        "max": hi,
        "closed": closed,
        "volume": float(fields["volume"]) if closed else None,
        "cylinder": fields["surface"].startswith("cylinder"),
    }


def read_ply(path):
    """The vertices (float32 triples) and triangles of a binary PLY that spyr
    wrote."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode("ascii").splitlines()
    nv = int(next(l for l in header if l.startswith("element vertex")).split()[2])
    nf = int(next(l for l in header if l.startswith("element face")).split()[2])
    at = end
    flat = struct.unpack_from("<%df" % (3 * nv), data, at)
    at += 12 * nv
    vertices = [flat[i:i + 3] for i in range(0, len(flat), 3)]
    triangles = []
    for _ in range(nf):
        count = data[at]
        triangles.append(struct.unpack_from("<%dI" % count, data, at + 1))
        at += 1 + 4 * count
    return vertices, triangles


def read_obj_faces(path):
    """The faces of an OBJ file that spyr wrote, as 0-based vertex numbers."""
    with open(path, encoding="ascii") as f:
        return [tuple(int(n) - 1 for n in line.split()[1:]) for line in f if line.startswith("f ")]


def read_stl(path):
    """The triangles of a binary STL file, each its three corners (float
    triples), and its header's facet count."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<I", data, 80)[0]
    triangles = []
    for at in range(84, 84 + 50 * count, 50):
        flat = struct.unpack_from("<12f", data, at)
        triangles.append((flat[3:6], flat[6:9], flat[9:12]))
    return triangles, count


def admesh(path):
    """admesh's reading of an STL file: its facet count, volume and the
    facets it found disconnected, or None where admesh is not installed."""
    program = shutil.which("admesh")
    if program is None:
        return None
    # It prints the file's header as it stands, bytes that are not text too.
    done = subprocess.run([program, path], capture_output=True, text=True, errors="replace")
    if done.returncode != 0:
        raise AssertionError("admesh %s failed: %s" % (path, done.stderr))
    found = {}
    for line in done.stdout.splitlines():
        words = line.split()
        if line.startswith("Number of facets"):
            found["facets"] = int(words[-2])
        elif line.startswith("Total disconnected facets"):
            found["disconnected"] = int(words[-1])
        if "Volume" in words:
            found["volume"] = float(words[words.index("Volume") + 2])
    return found


def relative_error(a, b):
    scale = max(abs(a), abs(b))
    return abs(a - b) / scale if scale > 0 else 0.0


def signed_volume(vertices, triangles):
    """Six times the divergence sum, over six: positive when the faces point
    outward, in double precision."""
    total = 0.0
    for a, b, c in triangles:
        (ax, ay, az), (bx, by, bz), (cx, cy, cz) = vertices[a], vertices[b], vertices[c]
        total += ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)
    return total / 6.0


def edge_faces(faces):
    """How many faces use each directed edge."""
    counts = {}
    for f in faces:
        for i in range(len(f)):
            edge = (f[i], f[(i + 1) % len(f)])
            counts[edge] = counts.get(edge, 0) + 1
    return counts


def is_closed_and_oriented(faces):
    """Every edge borne by exactly two faces, in opposite directions."""
    counts = edge_faces(faces)
    return all(n == 1 and counts.get((b, a)) == 1 for (a, b), n in counts.items())


def holding_write_lock(path):
    """A child process that holds a classic write lock on `path` until its
    stdin closes."""
    code = ("import fcntl, sys\n"
            "f = open(sys.argv[1], 'r+')\n"
            "fcntl.lockf(f, fcntl.LOCK_EX)\n"
            "print('locked', flush=True)\n"
            "sys.stdin.read()\n")
    python = shutil.which("python3") or "/usr/bin/python3"
    child = subprocess.Popen([python, "-c", code, path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    if child.stdout.readline().strip() != "locked":
        raise AssertionError("the lock holder did not start")
    child.stdout.close()
    return child


def blender_faces(faces):
    """The faces a mesh of `faces` keeps in Blender: the first of each set of
    corners, none with two equal corners (what Blender's validation leaves of
    a mesh)."""
    seen = set()
    kept = []
    for f in faces:
        corners = tuple(sorted(f))
        if len(set(f)) == len(f) and corners not in seen:
            seen.add(corners)
            kept.append(tuple(f))
    return kept
