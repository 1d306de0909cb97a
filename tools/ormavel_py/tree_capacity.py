"""The quadtree the flow program builds over the element midpoints, counted
only: its cells, leaves and the reals of the leaf blocks (4 c^2 for a leaf
of c elements). The rules: the root is the bounding square of the midpoints
(1.05 times their larger extent, about their centre); a cell is split into
its four quarters while it holds more than `maxel` elements (levels 0 and 1
always), a midpoint on a dividing line going to the lower or left quarter;
cells of level 2 and deeper that are not split, and all cells of level
`nlevmx`, are leaves."""

import numpy as np


def tree_counts(mid, maxel, nlevmx):
    """(cells, leaves, block reals) of the quadtree over the midpoints."""
    xmin, ymin = mid.min(axis=0)
    xmax, ymax = mid.max(axis=0)
    cx, cy = (xmin + xmax) * 0.5, (ymin + ymax) * 0.5
    half = max(xmax - xmin, ymax - ymin) * 0.5249999761581421
    sx0, sy0 = cx - half, cy - half
    wx, wy = (cx + half) - sx0, (cy + half) - sy0
    x, y = mid[:, 0], mid[:, 1]
    ix = np.zeros(len(mid), dtype=np.int64)
    iy = np.zeros(len(mid), dtype=np.int64)
    cells, leaves, reals = 1, 0, 0
    for level in range(0, nlevmx):
        if len(x) == 0:
            break
        o = 1 << level
        hx, hy = wx / o, wy / o
        # Which elements lie in cells of this level that are split.
        code = ix * o + iy
        _, inverse, count = np.unique(code, return_inverse=True, return_counts=True)
        split = (count[inverse] > maxel) | (level <= 1)
        x, y, ix, iy = x[split], y[split], ix[split], iy[split]
        xc = (ix.astype(np.float64) + 0.5) * hx + sx0
        yc = (iy.astype(np.float64) + 0.5) * hy + sy0
        ix = 2 * ix + (x > xc)
        iy = 2 * iy + (y > yc)
        _, child_count = np.unique(ix * (2 * o) + iy, return_counts=True)
        cells += len(child_count)
        if level >= 1:
            leaf = (child_count <= maxel) | (level + 1 == nlevmx)
            leaves += int(leaf.sum())
            reals += int((4 * child_count[leaf] ** 2).sum())
    return cells, leaves, reals


def with_margin(needed):
    """A capacity with a margin of a quarter, at least 100."""
    return max(100, needed + needed // 4 + 10)
