"""Boundaries to import: line elements of a Gmsh mesh (formats 2.2 and 4.1,
read with meshio) in named physical groups, or a polygon list (JSON or CSV)
of closed point loops with a group name for each side."""

import contextlib
import csv
import io
import json
import os
import warnings
from dataclasses import dataclass

import numpy as np

from .errors import fail

# The program's bounds of a model (double arithmetic carries every squared
# distance between its points): coordinates within +-1e150, elements at
# least 1e-150 long.
LARGEST_COORDINATE = 1e150
SHORTEST_ELEMENT = 1e-150


@dataclass
class Boundary:
    points: np.ndarray      # (P, 2)
    segs: np.ndarray        # (S, 2) point indices, in file order
    seg_group: np.ndarray   # (S,) index into names
    names: list             # group names in order of first appearance

    def group_of(self, s):
        return self.names[self.seg_group[s]]


def merge_points(points, segs):
    """Identifies points with the same coordinates and drops the points no
    segment uses."""
    used = np.unique(segs)
    uniq, inverse = np.unique(points[used], axis=0, return_inverse=True)
    remap = np.full(len(points), -1, dtype=np.int64)
    remap[used] = inverse.ravel()
    return uniq, remap[segs]


def finish(source, points, segs, seg_group, names):
    if len(segs) == 0:
        fail(source, "holds no boundary segments", "the boundary must be given as line elements or point loops")
    if not np.isfinite(points).all():
        fail(source, "a coordinate is not a finite number", "check the node coordinates")
    far = np.flatnonzero(np.abs(points).max(axis=1) > LARGEST_COORDINATE)
    if len(far):
        x, y = points[far[0]]
        fail(source, f"a point lies beyond the supported model size, at ({x:.6g}, {y:.6g}): coordinates must lie "
                     f"within +-1e150", "change the length unit of the model")
    points, segs = merge_points(points, segs)
    short = np.flatnonzero(segs[:, 0] == segs[:, 1])
    if len(short):
        p = points[segs[short[0], 0]]
        fail(source, f"a segment of group \"{names[seg_group[short[0]]]}\" has zero length at ({p[0]:.6g}, {p[1]:.6g})",
             "remove repeated points or coincident nodes")
    key = np.sort(segs, axis=1)
    _, first, counts = np.unique(key, axis=0, return_index=True, return_counts=True)
    if (counts > 1).any():
        k = int(np.flatnonzero(counts > 1)[0])
        dup = np.flatnonzero((key == key[first[k]]).all(axis=1))
        g = sorted({names[seg_group[s]] for s in dup})
        p = points[segs[dup[0], 0]]
        fail(source, f"a segment at ({p[0]:.6g}, {p[1]:.6g}) is given twice (groups {', '.join(g)})",
             "give every boundary curve to exactly one physical group")
    return Boundary(points, segs, np.asarray(seg_group, dtype=np.int64), names)


def read_msh(path):
    try:
        import meshio
    except ImportError:
        fail(path, "reading Gmsh files needs meshio", "install Debian's python3-meshio (tools/install-deps.sh --import)")
    # The Gmsh reader itself: meshio.read prints the reader's error and ends
    # the process on a file it cannot read, bypassing the message below.
    try:
        with warnings.catch_warnings(), contextlib.redirect_stdout(io.StringIO()), \
                contextlib.redirect_stderr(io.StringIO()):
            warnings.simplefilter("ignore")
            mesh = meshio.gmsh.read(path)
    except OSError as err:
        fail(path, f"cannot be read ({err.strerror or err})", "give the path of a Gmsh .msh file")
    except (Exception, SystemExit) as err:     # meshio's parse errors have no common base
        text = " ".join(str(err).split())[:200] or "no further detail"
        fail(path, f"is not a Gmsh mesh that can be read ({type(err).__name__}: {text})",
             "save it from Gmsh in format 2.2 or 4.1 (File > Export, or gmsh -2 -format msh41)")
    pts = np.asarray(mesh.points, dtype=np.float64)
    if pts.ndim != 2 or pts.shape[1] < 2 or len(pts) == 0:
        fail(path, "holds no nodes", "mesh the boundary curves (gmsh -1 or -2) and save the mesh with its nodes")
    if pts.shape[1] > 2 and np.any(pts[:, 2] != 0.0):
        fail(path, "nodes lie off the plane z = 0", "draw the geometry in the x-y plane")
    names = {}
    for name, (tag, dim) in ((n, (int(v[0]), int(v[1]))) for n, v in mesh.field_data.items()):
        if dim == 1:
            names[tag] = name
    physical = mesh.cell_data.get("gmsh:physical")
    segs, tags, higher = [], [], []
    for k, block in enumerate(mesh.cells):
        if block.type == "line":
            segs.append(np.asarray(block.data, dtype=np.int64))
            tags.append(np.asarray(physical[k], dtype=np.int64) if physical is not None
                        else np.zeros(len(block.data), dtype=np.int64))
        elif block.type.startswith("line"):
            higher.append(block.type)
    if higher and not segs:
        fail(path, f"holds curved line elements ({higher[0]}) only", "mesh with first-order elements (gmsh -order 1)")
    if not segs:
        fail(path, "holds no line elements", "mesh the boundary curves (gmsh -1 or -2) and put them in Physical "
                                             "Curve groups, e.g. Physical Curve(\"wall\") = {1, 2};")
    if any(sg.ndim != 2 or sg.shape[1] != 2 for sg in segs) or any(len(t) != len(sg) for t, sg in zip(tags, segs)):
        fail(path, "holds line elements that do not have two nodes each (or a group tag each)",
             "save the mesh from Gmsh again (format 2.2 or 4.1)")
    segs, tags = np.concatenate(segs), np.concatenate(tags)
    if len(segs) and (segs.min() < 0 or segs.max() >= len(pts)):
        fail(path, "a line element refers to a node the mesh does not hold", "save the mesh from Gmsh again")
    if (tags <= 0).any():
        fail(path, f"{int((tags <= 0).sum())} line elements belong to no physical group",
             "put every boundary curve in a Physical Curve group (then Gmsh saves only the grouped elements)")
    order = list(dict.fromkeys(tags.tolist()))
    label = [names.get(t, str(t)) for t in order]
    index = {t: i for i, t in enumerate(order)}
    return finish(path, pts[:, :2], segs, [index[t] for t in tags], label)


def loops_to_boundary(source, loops):
    """loops: list of (points as a list of (x, y) tuples, group name per side)."""
    if not loops:
        fail(source, "holds no boundary segments", "give at least one closed loop of points")
    points, segs, seg_group, names = [], [], [], {}
    for k, (pts, groups) in enumerate(loops):
        # A point repeated at once adds a side of zero length: the side from
        # the repeat on keeps its group. A closing point equal to the first
        # adds nothing.
        kept, kept_groups = [], []
        for p, g in zip(pts, groups):
            if kept and p == kept[-1]:
                kept_groups[-1] = g
            else:
                kept.append(p)
                kept_groups.append(g)
        if len(kept) > 1 and kept[-1] == kept[0]:
            kept, kept_groups = kept[:-1], kept_groups[:-1]
        pts, groups = np.array(kept, dtype=np.float64).reshape(-1, 2), kept_groups
        if len(pts) < 3:
            fail(source, f"loop {k + 1} has fewer than three distinct points", "a closed loop needs three or more")
        base = sum(len(p) for p in points)
        points.append(pts)
        n = len(pts)
        segs += [(base + i, base + (i + 1) % n) for i in range(n)]
        seg_group += [names.setdefault(g, len(names)) for g in groups]
    return finish(source, np.concatenate(points), np.array(segs, dtype=np.int64), seg_group, list(names))


def read_polygon_json(path, text):
    try:
        data = json.loads(text)
    except json.JSONDecodeError as err:
        fail(path, f"is not valid JSON ({err})", "see docs/import.md for the polygon list format")
    except RecursionError:
        fail(path, "is not a polygon list (its values are nested too deeply)",
             "see docs/import.md for the polygon list format")
    items = data.get("loops") if isinstance(data, dict) else data
    if not isinstance(items, list):
        fail(path, "holds no list of loops", "write {\"loops\": [{\"group\": \"wall\", \"points\": [[x, y], ...]}]}")
    loops = []
    for k, item in enumerate(items, 1):
        pts = item.get("points") if isinstance(item, dict) else None
        if not isinstance(pts, list) or not all(isinstance(p, list) and len(p) == 2 for p in pts):
            fail(path, f"loop {k} has no \"points\" list of [x, y] pairs", "give \"points\": [[x, y], ...]")
        try:
            pts = [(float(x), float(y)) for x, y in pts]
        except (TypeError, ValueError, OverflowError):
            fail(path, f"loop {k}: a point is not a pair of numbers", "write every point as [x, y]")
        if "groups" in item:
            groups = item["groups"]
            if not isinstance(groups, list) or len(groups) != len(pts) or not all(isinstance(g, str) for g in groups):
                fail(path, f"loop {k}: \"groups\" must name the group of every side ({len(pts)} names, the side "
                           "from point i to point i + 1 first)", "or give one \"group\" for the whole loop")
        elif isinstance(item.get("group"), str):
            groups = [item["group"]] * len(pts)
        else:
            fail(path, f"loop {k} has no group", "add \"group\": \"name\" (or \"groups\": one name per side)")
        loops.append((pts, groups))
    return loops_to_boundary(path, loops)


def read_polygon_csv(path, text):
    try:
        rows = list(csv.reader(io.StringIO(text)))
    except csv.Error as err:
        fail(path, f"is not a CSV file that can be read ({err})", "write one point a line as loop,group,x,y")
    rows = [r for r in rows if r and any(c.strip() for c in r)]
    if not rows or [c.strip() for c in rows[0]] != ["loop", "group", "x", "y"]:
        fail(path, "does not start with the header loop,group,x,y",
             "write one point a line as loop,group,x,y (the group names the side from this point to the next)")
    loops = {}
    for line, r in enumerate(rows[1:], 2):
        if len(r) != 4:
            fail(path, f"row {line} has {len(r)} values", "write loop,group,x,y")
        try:
            x, y = float(r[2]), float(r[3])
        except ValueError:
            fail(path, f"row {line}: x and y must be numbers, found {r[2]!r}, {r[3]!r}", "write e.g. 1,wall,0.5,0.25")
        pts, groups = loops.setdefault(r[0].strip(), ([], []))
        pts.append((x, y))
        groups.append(r[1].strip())
    return loops_to_boundary(path, list(loops.values()))


def read_boundary(path):
    ext = os.path.splitext(path)[1].lower()
    if ext == ".msh":
        return read_msh(path)
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as err:
        fail(path, f"cannot be read ({err.strerror})", "give the path of a .msh, .json or .csv file")
    except UnicodeDecodeError as err:
        fail(path, f"is not UTF-8 text (byte {err.start + 1} cannot be read)",
             "save the file as UTF-8 (plain ASCII is UTF-8)")
    if ext == ".json":
        return read_polygon_json(path, text)
    if ext == ".csv":
        return read_polygon_csv(path, text)
    fail(path, f"has the unknown extension \"{ext}\"", "give a Gmsh mesh (.msh) or a polygon list (.json or .csv)")
