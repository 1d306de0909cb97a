"""Turns a boundary (Gmsh mesh or polygon list) and its conditions file into
the input files of the flow program: the segments are chained into closed
contours, each contour oriented by its nesting (outer boundaries counter-
clockwise, bodies and holes clockwise: element normals out of the fluid),
nodes and elements numbered contour by contour (outermost first), the
conditions of each group applied at the element midpoints, and field points
laid on a lattice over the fluid when a grid spacing is given."""

import os
import sys

import numpy as np

from . import contours
from .conditions import CONDITION_HELP, Conditions
from .errors import fail
from .lattice import lattice_field_points, lattice_point_count
from .model_file import CONTROL_DEFAULTS, Model, control_file_text, model_file_text
from .sources import read_boundary

MAX_FIELD_POINTS = 20_000_000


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


def build_model(b, cond, source, grid):
    model = Model()
    node_xy, elements, elem_group, depths = [], [], [], []
    hmax = cond.values.get("max_element_length")
    for nodes, groups, depth in oriented_contours(b, source, cond.periodic is not None):
        depths.append(depth)
        xy, groups = split_long_sides(b.points[np.array(nodes)], groups, hmax)
        first = sum(len(p) for p in node_xy)
        node_xy.append(xy)
        n = len(xy)
        elements += [(first + i, first + (i + 1) % n) for i in range(n)]
        elem_group += groups
    model.nodes = np.concatenate(node_xy)
    model.elements = np.array(elements, dtype=np.int64)
    a, e = model.nodes[model.elements[:, 0]], model.nodes[model.elements[:, 1]]
    mid = (e + a) * 0.5
    length = np.hypot(e[:, 0] - a[:, 0], e[:, 1] - a[:, 1])
    normal = np.column_stack(((e[:, 1] - a[:, 1]) / length, (a[:, 0] - e[:, 0]) / length))
    elem_group = np.array(elem_group)
    model.bc = np.zeros((len(elements), 4))
    for g, name in enumerate(b.names):
        sel = elem_group == g
        model.bc[sel] = cond.groups[name].element_bc(mid[sel], normal[sel])
    v = cond.values
    model.visc = v.get("visc", 1.0)
    model.alpha = v.get("alpha", 1.0)
    # 0.1 times the typical element length keeps the second-order accuracy of
    # the velocity equation while the traction equation still removes the
    # free normal traction on bodies with prescribed velocity.
    model.beta = v["beta"] if "beta" in v else 0.1 * float(np.median(length))
    model.title = cond.title if cond.title is not None else f"Imported from {os.path.basename(source)}"
    if grid is not None:
        if not grid > 0.0:
            fail(source, f"the grid spacing {grid!r} is not positive", "give a spacing h > 0")
        count = lattice_point_count(model.nodes, grid)
        if count > MAX_FIELD_POINTS:
            fail(source, f"a grid spacing of {grid:g} gives {count} lattice points over the model",
                 f"give a spacing that gives at most {MAX_FIELD_POINTS} (e.g. {grid * (count / 1e6) ** 0.5:.3g})")
        model.field_points = lattice_field_points(model.nodes, model.elements, grid, cond.periodic is not None)
    if cond.periodic is not None:
        lx, ly, gx, gy = cond.periodic
        model.sections = f"Periodic: Lx Ly gx gy\n{lx!r} {ly!r} {gx!r} {gy!r}\n"
    return model, depths, np.bincount(elem_group, minlength=len(b.names))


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
    try:
        os.makedirs(out_dir, exist_ok=True)
        with open(os.path.join(out_dir, "input.cnd"), "w") as f:
            f.write(control_file_text(c, cond.values.get("preconditioner")))
        with open(os.path.join(out_dir, "input.dat"), "w") as f:
            f.write(model_file_text(model))
    except OSError as err:
        fail(out_dir, f"cannot be written ({err.strerror})", "give a folder you can write to")
    return summary(b, model, depths, per_group, c, out_dir, grid)


def summary(b, model, depths, per_group, c, out_dir, grid):
    inner = sum(d % 2 for d in depths)
    lines = [f"{len(model.elements)} elements ({', '.join(f'{n} {k}' for n, k in zip(b.names, per_group))}) "
             f"in {len(depths)} contours: {len(depths) - inner} outer boundary (counter-clockwise), "
             f"{inner} bodies or holes (clockwise)",
             f"beta = {model.beta:.6g}, visc = {model.visc:.6g}, alpha = {model.alpha:.6g}",
             f"capacities: ncellmx = {c['ncellmx']}, nleafmx = {c['nleafmx']}, nwksz = {c['nwksz']}"
             + (" (0: sized by the program from its tree)" if 0 in (c['ncellmx'], c['nleafmx'], c['nwksz']) else ""),
             f"{len(model.field_points)} field points" + (f" on the lattice of spacing {grid:g}" if grid else "") +
             (" (every lattice point lies within one element length of the boundary: give a smaller spacing "
              "or cut long sides with max_element_length)" if grid and len(model.field_points) == 0 else ""),
             f"written: {os.path.join(out_dir, 'input.cnd')}, {os.path.join(out_dir, 'input.dat')}"]
    return lines
