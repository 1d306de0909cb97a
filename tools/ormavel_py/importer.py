"""Turns a boundary (Gmsh mesh or polygon list) and its conditions file into
the input files of the flow program: the segments are chained into closed
contours, each contour oriented by its nesting (outer boundaries counter-
clockwise, bodies and holes clockwise: element normals out of the fluid),
nodes and elements numbered contour by contour (outermost first), the
conditions of each group applied at the element midpoints, and field points
laid on a lattice over the fluid when a grid spacing is given."""

import math
import os
import sys
import tempfile

import numpy as np

from . import contours
from .conditions import CONDITION_HELP, Conditions
from .errors import fail
from .lattice import lattice_field_points, lattice_point_count
from .model_file import CONTROL_DEFAULTS, Model, control_file_text, frame_ranges, model_file_chunks
from .sources import SHORTEST_ELEMENT, read_boundary

MAX_FIELD_POINTS = 20_000_000
# Elements the importer writes at most: 10^6 elements take the program about
# 4.4 GB, so 4 x 10^6 is about what a machine of 24 GB can run; like the
# lattice's bound, it is checked before anything is built (the files of that
# many elements take the importer about 2 GB to write).
MAX_ELEMENTS = 4_000_000
LARGEST_VALUE = 1e150


def oriented_contours(b, source, periodic=False):
    """The contours as lists of (start node, group) per element, in numbering
    order, with their nesting depths. In a periodic cell every contour is a
    body, walked clockwise (a loop may cross the cell's edges)."""
    loops = contours.chain_loops(b.points, b.segs, b.group_of, source)
    contours.check_crossings(b.points, b.segs, b.group_of, source)
    rings = [b.points[contours.loop_nodes(b.segs, loop)] for loop in loops]
    depth = contours.nesting_depths(rings)
    result = []
    for k in sorted(range(len(loops)), key=lambda k: (depth[k], loops[k][0][0])):
        nodes = contours.loop_nodes(b.segs, loops[k])
        groups = [b.seg_group[s] for s, _ in loops[k]]
        counter_clockwise = contours.signed_area(rings[k]) > 0.0
        if counter_clockwise != (depth[k] % 2 == 0 and not periodic):
            # Walk the other way from the same start node: element k then
            # joins the nodes of the original segment n - 1 - k.
            nodes = [nodes[0]] + nodes[:0:-1]
            groups = groups[::-1]
        result.append((nodes, groups, int(depth[k])))
    return result


def split_long_sides(xy, groups, hmax):
    """Cuts every side of a closed contour longer than hmax into equal
    elements no longer than hmax (the sides of a polygon are geometry; the
    constant elements need a fine subdivision)."""
    if hmax is None:
        return xy, groups
    nxt = np.roll(xy, -1, axis=0)
    pieces = np.maximum(1, np.ceil(np.hypot(*(nxt - xy).T) / hmax).astype(np.int64))
    out_xy, out_groups = [], []
    for k in range(len(xy)):
        s = np.arange(pieces[k])[:, None] / pieces[k]
        out_xy.append(xy[k] + s * (nxt[k] - xy[k]))
        out_groups += [groups[k]] * int(pieces[k])
    return np.concatenate(out_xy), out_groups


def element_count(b, contour_list, hmax):
    """The elements the contours give once their sides are cut to hmax (a
    float, so that a tiny hmax cannot overflow the count)."""
    if hmax is None:
        return float(len(b.segs))
    total = 0.0
    for nodes, _, _ in contour_list:
        xy = b.points[np.array(nodes)]
        side = np.hypot(*(np.roll(xy, -1, axis=0) - xy).T)
        total += float(np.sum(np.maximum(1.0, np.ceil(side / hmax))))
    return total


def build_model(b, cond, source, grid):
    model = Model()
    node_xy, elements, elem_group, depths = [], [], [], []
    hmax = cond.values.get("max_element_length")
    contour_list = oriented_contours(b, source, cond.periodic is not None)
    count = element_count(b, contour_list, hmax)
    if not count <= MAX_ELEMENTS:
        if hmax is None:
            fail(source, f"holds {count:.0f} boundary elements, more than the {MAX_ELEMENTS} the program can take on "
                         "any machine", "mesh the boundary more coarsely")
        fail(cond.path, f"max_element_length = {hmax:g} gives {count:.3g} elements over {source}, more than "
                        f"{MAX_ELEMENTS}", f"give a longer max_element_length (e.g. {hmax * count / 1e6:.3g}, about "
                                           "10^6 elements)")
    for nodes, groups, depth in contour_list:
        depths.append(depth)
        xy, groups = split_long_sides(b.points[np.array(nodes)], groups, hmax)
        first = sum(len(p) for p in node_xy)
        node_xy.append(xy)
        n = len(xy)
        elements += [(first + i, first + (i + 1) % n) for i in range(n)]
        model.free_bodies += free_body_of_contour(b, cond, source, groups, depth, first)
        elem_group += groups
    model.nodes = np.concatenate(node_xy)
    model.elements = np.array(elements, dtype=np.int64)
    a, e = model.nodes[model.elements[:, 0]], model.nodes[model.elements[:, 1]]
    mid = (e + a) * 0.5
    length = np.hypot(e[:, 0] - a[:, 0], e[:, 1] - a[:, 1])
    normal = np.column_stack(((e[:, 1] - a[:, 1]) / length, (a[:, 0] - e[:, 0]) / length))
    if length.min() < SHORTEST_ELEMENT:
        k = int(np.argmin(length))
        fail(source, f"element {k + 1} is {length[k]:.3g} long, shorter than the supported model size allows: "
                     "elements must be at least 1e-150 long", "change the length unit of the model")
    elem_group = np.array(elem_group)
    model.bc = np.zeros((len(elements), 4))
    model.frames = np.zeros(len(elements), dtype=bool)
    with np.errstate(over="ignore", invalid="ignore"):
        for g, name in enumerate(b.names):
            sel = elem_group == g
            model.bc[sel] = cond.groups[name].element_bc(mid[sel], normal[sel])
            model.frames[sel] = cond.groups[name].framed
    # Prescribed values near the limits of the doubles overflow or underflow
    # the program's arithmetic (it stops after the solve): they are held to
    # the bounds of the coordinates (or 0).
    with np.errstate(invalid="ignore"):
        size = np.abs(model.bc[:, 2:])
        outside = ~((size <= LARGEST_VALUE) & ((size == 0.0) | (size >= 1.0 / LARGEST_VALUE)))
    bad = np.flatnonzero(outside.any(axis=1))
    if len(bad):
        k = int(bad[0])
        v = model.bc[k, 2 + int(np.argmax(outside[k]))]
        fail(cond.path, f"the conditions of group \"{b.names[elem_group[k]]}\" give element {k + 1} the value {v:.3g}, "
                        "outside 1e-150 .. 1e150 in size", "use other units for the model or its values (or 0)")
    v = cond.values
    model.visc = v.get("visc", 1.0)
    model.alpha = v.get("alpha", 1.0)
    # 0.1 times the typical element length keeps the second-order accuracy of
    # the velocity equation while the traction equation still removes the
    # free normal traction on bodies with prescribed velocity.
    model.beta = v["beta"] if "beta" in v else 0.1 * float(np.median(length))
    # The title is the first line of input.dat: a file name's control
    # characters are not copied into it.
    model.title = cond.title if cond.title is not None else \
        "Imported from " + "".join(c if ord(c) >= 32 and ord(c) != 127 else "?" for c in os.path.basename(source))
    if grid is not None:
        if not (grid > 0.0 and math.isfinite(grid)):
            fail(source, f"the grid spacing {grid!r} is not a positive number", "give a spacing h > 0")
        span = model.nodes.max(axis=0) - model.nodes.min(axis=0)
        with np.errstate(over="ignore"):
            estimate = float((span[0] / grid + 2.0) * (span[1] / grid + 2.0))
        if not estimate <= 4.0 * MAX_FIELD_POINTS:
            many = f"about {estimate:.3g}" if estimate <= 1e300 else "more than 1e+300"
            fail(source, f"a grid spacing of {grid:g} gives {many} lattice points over the model",
                 f"give a spacing that gives at most {MAX_FIELD_POINTS} (e.g. {(span[0] * span[1] / 1e6) ** 0.5:.3g}, "
                 "about 10^6 points)")
        count = lattice_point_count(model.nodes, grid)
        if count > MAX_FIELD_POINTS:
            fail(source, f"a grid spacing of {grid:g} gives {count} lattice points over the model",
                 f"give a spacing that gives at most {MAX_FIELD_POINTS} (e.g. {grid * (count / 1e6) ** 0.5:.3g})")
        model.field_points = lattice_field_points(model.nodes, model.elements, grid, cond.periodic is not None)
    if cond.periodic is not None:
        lx, ly, gx, gy = cond.periodic
        model.periodic = (lx, ly, gx, gy)
    return model, depths, np.bincount(elem_group, minlength=len(b.names))


def free_body_of_contour(b, cond, source, groups, depth, first):
    """[(element, fx, fy, torque)] when the contour (its elements' groups,
    its nesting depth, its first element from 0) belongs to a group with
    free = true, else []: a free body is a whole body of one group."""
    names = {b.names[g] for g in groups}
    free = sorted(n for n in names if cond.groups[n].free)
    if not free:
        return []
    if len(names) > 1:
        fail(cond.path, f"the contour of elements {first + 1}-{first + len(groups)} of {source} mixes the free group "
                        f"\"{free[0]}\" with {', '.join(repr(n) for n in sorted(names - {free[0]}))}",
             "a free body moves as a whole: give all its curves one free group")
    if depth % 2 == 0:
        fail(cond.path, f"[{free[0]}]: the contour of elements {first + 1}-{first + len(groups)} is an outer "
                        "boundary of the fluid, not a body", "set free = true only on groups of bodies")
    g = cond.groups[free[0]]
    return [(first + 1, g.force[0], g.force[1], g.torque)]


def control_values(cond):
    """The method controls: the file's values over the defaults (capacities
    not given stay 0: the program sizes them from the tree it builds)."""
    c = dict(CONTROL_DEFAULTS)
    c.update({k: v for k, v in cond.values.items() if k in c})
    return c


def import_files(mesh_path, cond_path, out_dir, grid=None):
    """Writes OUT_DIR/input.cnd and input.dat; returns the summary lines."""
    b = read_boundary(mesh_path)
    cond = Conditions(cond_path)
    missing = [n for n in b.names if n not in cond.groups]
    if missing:
        fail(cond_path, f"no conditions for the group{'s' if len(missing) > 1 else ''} "
                        f"{', '.join(repr(n) for n in missing)} of {mesh_path}",
             f"add a table [{missing[0]}] with {CONDITION_HELP}")
    for name in cond.groups:
        if name not in b.names:
            print(f"ormavel-import: warning: {cond_path}: the group \"{name}\" is not in {mesh_path} "
                  f"(its groups: {', '.join(b.names)}); its conditions are not used", file=sys.stderr)
    if grid is None:
        grid = cond.values.get("grid")
    model, depths, per_group = build_model(b, cond, mesh_path, grid)
    c = control_values(cond)
    v = cond.values
    if model.free_bodies and v.get("preconditioner", 2) != 2:
        fail(cond_path, "free bodies need the default preconditioner", "leave preconditioner out, or give 2")
    if v.get("nsteps", 0) > 0 and not model.free_bodies:
        fail(cond_path, f"nsteps = {v['nsteps']} steps in time, but no group has free = true",
             "give free = true in the table of the bodies that move, or remove nsteps and dt")
    steps = (v["nsteps"], v["dt"], v.get("every", 1)) if "nsteps" in v else None
    texts = {"input.cnd": [control_file_text(c, v.get("preconditioner"), steps)],
             "input.dat": model_file_chunks(model)}
    write_files(out_dir, texts)
    return summary(b, model, depths, per_group, c, out_dir, grid)


def write_files(out_dir, texts):
    """Writes each file (its text in pieces) under a fresh temporary name in out_dir (created
    with O_EXCL, never through a link) and then gives it its name, which
    replaces a file or a link of that name, never what a link points to."""
    try:
        os.makedirs(out_dir, exist_ok=True)
    except OSError as err:
        fail(out_dir, f"cannot be created ({err.strerror})", "give a folder you can write to")
    for name in texts:
        if os.path.isdir(os.path.join(out_dir, name)) and not os.path.islink(os.path.join(out_dir, name)):
            fail(os.path.join(out_dir, name), "is a folder", "remove or rename it, or give another OUTDIR")
    for name, text in texts.items():
        path = os.path.join(out_dir, name)
        temp = None
        try:
            fd, temp = tempfile.mkstemp(prefix=f".{name}.", dir=out_dir)
            with os.fdopen(fd, "w", encoding="utf-8") as f:
                for chunk in text:
                    f.write(chunk)
            os.chmod(temp, 0o644 & ~current_umask())
            os.replace(temp, path)
        except OSError as err:
            if temp is not None and os.path.lexists(temp):
                os.unlink(temp)
            fail(path, f"cannot be written ({err.strerror})", "give a folder you can write to")


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def summary(b, model, depths, per_group, c, out_dir, grid):
    inner = sum(d % 2 for d in depths)
    lines = [f"{len(model.elements)} elements ({', '.join(f'{n} {k}' for n, k in zip(b.names, per_group))}) "
             f"in {len(depths)} contours: {len(depths) - inner} outer boundary (counter-clockwise), "
             f"{inner} bodies or holes (clockwise)",
             f"beta = {model.beta:.6g}, visc = {model.visc:.6g}, alpha = {model.alpha:.6g}"] + \
            ([f"{int(model.frames.sum())} elements with conditions normal and tangential to the wall "
              f"(the Normal-tangential section: {len(frame_ranges(model.frames))} ranges)"]
             if model.frames.any() else []) + [
             f"capacities: ncellmx = {c['ncellmx']}, nleafmx = {c['nleafmx']}, nwksz = {c['nwksz']}"
             + (" (0: sized by the program from its tree)" if 0 in (c['ncellmx'], c['nleafmx'], c['nwksz']) else ""),
             f"{len(model.free_bodies)} free bodies" if model.free_bodies else None,
             f"{len(model.field_points)} field points" + (f" on the lattice of spacing {grid:g}" if grid else "") +
             (" (every lattice point lies within one element length of the boundary: give a smaller spacing "
              "or cut long sides with max_element_length)" if grid and len(model.field_points) == 0 else ""),
             f"written: {os.path.join(out_dir, 'input.cnd')}, {os.path.join(out_dir, 'input.dat')}"]
    return [line for line in lines if line is not None]
