"""Field points on a lattice: the points (i h, j h), i and j integers, in the
bounding box of the nodes that lie in the fluid and no closer to any element
than its length (closer points carry the discretisation error of constant
elements; a point at exactly one length is left out too). The same points, in the same order (row by row from the bottom,
each row from the left) and with the same arithmetic, as the generator's
`--grid H`."""

import math

import numpy as np


def lattice_axes(nodes, h):
    """First lattice indices and counts along x and y over the nodes' box."""
    xmin, ymin = nodes.min(axis=0)
    xmax, ymax = nodes.max(axis=0)
    i0, j0 = math.ceil(xmin / h), math.ceil(ymin / h)
    nx = max(0, math.floor(xmax / h) - i0 + 1)
    ny = max(0, math.floor(ymax / h) - j0 + 1)
    return i0, j0, nx, ny


def lattice_point_count(nodes, h):
    _, _, nx, ny = lattice_axes(nodes, h)
    return nx * ny


def _ranges(lo, hi):
    """Flattened (owner, index) pairs for the integer ranges lo..hi."""
    count = np.maximum(hi - lo + 1, 0)
    owner = np.repeat(np.arange(len(lo)), count)
    start = np.repeat(np.cumsum(count) - count, count)
    return owner, lo[owner] + (np.arange(int(count.sum())) - start)


def inside_mask(xa, ya, xb, yb, i0, j0, nx, ny, h):
    """Even-odd rule along each lattice row: a point is in the fluid when an
    odd number of elements cross its row to its left."""
    jlo = np.maximum(0, np.floor(np.minimum(ya, yb) / h).astype(np.int64) - j0 - 1)
    jhi = np.minimum(ny - 1, np.ceil(np.maximum(ya, yb) / h).astype(np.int64) - j0 + 1)
    e, j = _ranges(jlo, jhi)
    y = (j0 + j).astype(np.float64) * h
    cross = (ya[e] <= y) != (yb[e] <= y)
    e, j, y = e[cross], j[cross], y[cross]
    xc = xa[e] + (y - ya[e]) * (xb[e] - xa[e]) / (yb[e] - ya[e])
    order = np.lexsort((xc, j))
    j, xc = j[order], xc[order]
    starts = np.searchsorted(j, np.arange(ny + 1))
    x = (i0 + np.arange(nx)).astype(np.float64) * h
    mask = np.zeros((ny, nx), dtype=bool)
    for row in range(ny):
        left = np.searchsorted(xc[starts[row]:starts[row + 1]], x, side="left")
        mask[row] = left % 2 == 1
    return mask


# Square of the margin, in element lengths: a point at exactly one length (a
# lattice row one element length off a straight wall) is cleared too, so
# that rounding does not keep some points of such a row and drop others.
MARGIN2 = 1.000001


def clear_margin(mask, xa, ya, xb, yb, i0, j0, h):
    """Clears the points closer to an element than its length; only the
    element's box widened by its length is examined."""
    ny, nx = mask.shape
    dx, dy = xb - xa, yb - ya
    len2 = dx * dx + dy * dy
    length = 1.001 * np.sqrt(len2)
    ilo = np.maximum(0, np.floor((np.minimum(xa, xb) - length) / h).astype(np.int64) - i0)
    ihi = np.minimum(nx - 1, np.ceil((np.maximum(xa, xb) + length) / h).astype(np.int64) - i0)
    jlo = np.maximum(0, np.floor((np.minimum(ya, yb) - length) / h).astype(np.int64) - j0)
    jhi = np.minimum(ny - 1, np.ceil((np.maximum(ya, yb) + length) / h).astype(np.int64) - j0)
    # Element by element in chunks, so the candidate arrays stay small.
    step = 20000
    for first in range(0, len(xa), step):
        sl = slice(first, first + step)
        wi = np.maximum(ihi[sl] - ilo[sl] + 1, 0)
        wj = np.maximum(jhi[sl] - jlo[sl] + 1, 0)
        e, k = _ranges(np.zeros_like(wi), wi * wj - 1)
        e += first
        w = wi[e - first]
        i = ilo[e] + k % w
        j = jlo[e] + k // w
        x = (i0 + i).astype(np.float64) * h
        y = (j0 + j).astype(np.float64) * h
        s = np.clip(((x - xa[e]) * dx[e] + (y - ya[e]) * dy[e]) / len2[e], 0.0, 1.0)
        px = x - (xa[e] + s * dx[e])
        py = y - (ya[e] + s * dy[e])
        close = px * px + py * py < len2[e] * MARGIN2
        mask[j[close], i[close]] = False


def lattice_field_points(nodes, elements, h, around_bodies=False):
    """The kept lattice points as an (n, 2) array. nodes: (N, 2) array;
    elements: (E, 2) array of 0-based node indices, first to second node.
    around_bodies: the fluid is outside every contour (a periodic cell's
    bodies), not inside the outer one."""
    i0, j0, nx, ny = lattice_axes(nodes, h)
    a, b = nodes[elements[:, 0]], nodes[elements[:, 1]]
    xa, ya, xb, yb = a[:, 0], a[:, 1], b[:, 0], b[:, 1]
    mask = inside_mask(xa, ya, xb, yb, i0, j0, nx, ny, h)
    if around_bodies:
        mask = ~mask
    clear_margin(mask, xa, ya, xb, yb, i0, j0, h)
    j, i = np.nonzero(mask)
    return np.column_stack(((i0 + i).astype(np.float64) * h, (j0 + j).astype(np.float64) * h))


def _axis(values):
    """Equally spaced levels (first, spacing, count) that hold all values, or
    None."""
    u = np.unique(values)
    if len(u) < 3:
        return None
    h = float(np.min(np.diff(u)))
    k = (u - u[0]) / h
    if h <= 0.0 or np.max(np.abs(k - np.round(k))) > 1e-6:
        return None
    return float(u[0]), h, int(round(float(k[-1]))) + 1


def lattice_of_points(xy, max_points=4_000_000):
    """When the points lie on a regular lattice (as the grids of the tools'
    --grid options do): the x and y levels and every point's column and row;
    otherwise None."""
    if len(xy) < 9:
        return None
    ax, ay = _axis(xy[:, 0]), _axis(xy[:, 1])
    if ax is None or ay is None or ax[2] * ay[2] > max_points:
        return None
    x = ax[0] + ax[1] * np.arange(ax[2])
    y = ay[0] + ay[1] * np.arange(ay[2])
    col = np.round((xy[:, 0] - ax[0]) / ax[1]).astype(np.int64)
    row = np.round((xy[:, 1] - ay[0]) / ay[1]).astype(np.int64)
    # A lattice worth drawing as a field: the points fill a fair part of it.
    if len(xy) < 0.1 * len(x) * len(y):
        return None
    return x, y, col, row
