"""Closed contours of a boundary made of straight segments.

A boundary is a list of points and a list of segments (pairs of point
indices). Chaining follows the segments from node to node: every node of a
closed boundary ends exactly two segments. The orientation that the flow
program needs follows from nesting: a contour inside an even number of others
(the outer boundary of a fluid region) runs counter-clockwise, one inside an
odd number (a body or a hole) clockwise, so that every element normal (the
direction from first to second node turned clockwise) points out of the fluid.
"""

import numpy as np

from .errors import fail


def signed_area(xy):
    """Shoelace area of the closed polygon through the rows of xy (positive
    when it runs counter-clockwise)."""
    x, y = xy[:, 0], xy[:, 1]
    return 0.5 * float(np.dot(x, np.roll(y, -1)) - np.dot(np.roll(x, -1), y))


def where_text(p):
    return f"({p[0]:.6g}, {p[1]:.6g})"


def check_node_degrees(points, segs, group_of, source):
    """Every node must end exactly two segments: one means an open curve, three
    or more a junction of curves."""
    degree = np.bincount(segs.ravel(), minlength=len(points))
    open_nodes = np.flatnonzero(degree == 1)
    if len(open_nodes):
        node = open_nodes[0]
        seg = int(np.flatnonzero((segs == node).any(axis=1))[0])
        fail(source, f"the boundary is open at {where_text(points[node])} (end of a segment of group "
                     f"\"{group_of(seg)}\"; {len(open_nodes)} open ends in all)",
             "every curve must end where the next begins: close the curve loop (in Gmsh the curves of one "
             "loop share their end points) or, in a polygon list, give each loop as a closed ring")
    junctions = np.flatnonzero(degree > 2)
    if len(junctions):
        node = junctions[0]
        fail(source, f"{degree[node]} segments meet at {where_text(points[node])}",
             "contours must not touch or branch: keep bodies apart from each other and from the outer "
             "boundary, and give each segment to one physical group only")


def chain_loops(points, segs, group_of, source):
    """Node sequences of the closed loops, each a list of (segment, forward)
    pairs in walking order, the loops in the order of their first segment.
    A loop starts at the first node of its lowest-numbered segment and walks
    that segment's way."""
    check_node_degrees(points, segs, group_of, source)
    at_node = [[] for _ in range(len(points))]
    for s, (a, b) in enumerate(segs):
        at_node[a].append(s)
        at_node[b].append(s)
    used = np.zeros(len(segs), dtype=bool)
    loops = []
    for first in range(len(segs)):
        if used[first]:
            continue
        loop, s, forward = [], first, True
        while not used[s]:
            used[s] = True
            loop.append((s, forward))
            end = segs[s][1] if forward else segs[s][0]
            a, b = at_node[end]
            s = b if a == s else a
            forward = segs[s][0] == end
        if len(loop) < 3:
            fail(source, f"a contour of {len(loop)} segments at {where_text(points[segs[first][0]])} "
                         f"(group \"{group_of(first)}\") encloses nothing",
                 "a closed contour needs at least three segments")
        loops.append(loop)
    return loops


def loop_nodes(segs, loop):
    """The start node of every segment of a loop, in walking order."""
    return [segs[s][0] if fwd else segs[s][1] for s, fwd in loop]


def _orient(ax, ay, bx, by, cx, cy):
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)


# A segment whose box covers more buckets than this is tested against every
# other segment instead (one long side across the model would otherwise fill
# millions of buckets).
MAX_BUCKETS_PER_SEGMENT = 64


def _meeting(points, segs, pr):
    """Which of the pairs pr (k, 2) of segments that share no node cross or
    touch; pairs sharing a node are dropped first. Returns the kept pairs
    and their mask."""
    sa, sb = segs[pr[:, 0]], segs[pr[:, 1]]
    shared = (sa[:, :1] == sb).any(axis=1) | (sa[:, 1:] == sb).any(axis=1)
    pr, sa, sb = pr[~shared], sa[~shared], sb[~shared]
    a, b, c, d = points[sa[:, 0]], points[sa[:, 1]], points[sb[:, 0]], points[sb[:, 1]]
    o1 = _orient(a[:, 0], a[:, 1], b[:, 0], b[:, 1], c[:, 0], c[:, 1])
    o2 = _orient(a[:, 0], a[:, 1], b[:, 0], b[:, 1], d[:, 0], d[:, 1])
    o3 = _orient(c[:, 0], c[:, 1], d[:, 0], d[:, 1], a[:, 0], a[:, 1])
    o4 = _orient(c[:, 0], c[:, 1], d[:, 0], d[:, 1], b[:, 0], b[:, 1])
    meet = (o1 * o2 <= 0) & (o3 * o4 <= 0)
    # Collinear pairs meet only where their boxes overlap.
    collinear = (o1 == 0) & (o2 == 0)
    overlap = ((np.maximum(a, b) >= np.minimum(c, d)) & (np.maximum(c, d) >= np.minimum(a, b))).all(axis=1)
    meet &= ~collinear | overlap
    # Segments closer than rounding, against their lengths, touch as well:
    # the program would see coincident elements (a long spike's two sides).
    with np.errstate(over="ignore", invalid="ignore"):
        gap = np.minimum(np.minimum(_point_segment_distance(c, a, b), _point_segment_distance(d, a, b)),
                         np.minimum(_point_segment_distance(a, c, d), _point_segment_distance(b, c, d)))
        longer = np.maximum(np.hypot(*(b - a).T), np.hypot(*(d - c).T))
        meet |= gap <= TOUCHING * longer
    return pr, meet


# Two segments nearer each other than this fraction of the longer one's
# length lie on one another to rounding.
TOUCHING = 1e-9


def _point_segment_distance(p, a, b):
    ab = b - a
    t = np.clip(((p - a) * ab).sum(axis=1) / np.maximum((ab * ab).sum(axis=1), 1e-300), 0.0, 1.0)
    return np.hypot(*(p - (a + t[:, None] * ab)).T)


def _crossing_failed(points, segs, group_of, source, pr, meet):
    k = int(np.flatnonzero(meet)[0])
    s, t = int(pr[k, 0]), int(pr[k, 1])
    fail(source, f"segments cross or touch near {where_text(points[segs[s][0]])}: one of group "
                 f"\"{group_of(s)}\" from {where_text(points[segs[s][0]])} to {where_text(points[segs[s][1]])}, "
                 f"one of group \"{group_of(t)}\" from {where_text(points[segs[t][0]])} to "
                 f"{where_text(points[segs[t][1]])} ({int(meet.sum())} such pairs)",
         "the contours must not intersect: move or shrink the bodies so that they keep clear of each "
         "other and of the outer boundary")


def check_crossings(points, segs, group_of, source):
    """No two segments that share no node may cross or touch. Candidate pairs
    come from a uniform grid of buckets about twice the median segment long,
    so the check costs about linear time; a segment far longer than the
    buckets is tested against all the others."""
    p = points[segs]                     # (n, 2, 2)
    lo, hi = p.min(axis=1), p.max(axis=1)
    length = np.hypot(*(p[:, 1] - p[:, 0]).T)
    extent = max(float(np.max(hi - lo.min(axis=0))), 1e-300)
    cell = max(2.0 * float(np.median(length)), extent / 4096.0)
    origin = lo.min(axis=0)
    ilo = np.floor((lo - origin) / cell).astype(np.int64)
    ihi = np.floor((hi - origin) / cell).astype(np.int64)
    covered = (ihi[:, 0] - ilo[:, 0] + 1) * (ihi[:, 1] - ilo[:, 1] + 1)
    buckets = {}
    for s in np.flatnonzero(covered <= MAX_BUCKETS_PER_SEGMENT):
        for i in range(ilo[s, 0], ihi[s, 0] + 1):
            for j in range(ilo[s, 1], ihi[s, 1] + 1):
                buckets.setdefault((i, j), []).append(int(s))
    pairs = set()
    for members in buckets.values():
        for k, s in enumerate(members):
            for t in members[k + 1:]:
                pairs.add((s, t) if s < t else (t, s))
    if pairs:
        pr, meet = _meeting(points, segs, np.array(sorted(pairs), dtype=np.int64))
        if meet.any():
            _crossing_failed(points, segs, group_of, source, pr, meet)
    others = np.arange(len(segs), dtype=np.int64)
    for s in np.flatnonzero(covered > MAX_BUCKETS_PER_SEGMENT):
        pr, meet = _meeting(points, segs, np.column_stack((np.full(len(segs) - 1, s), others[others != s])))
        if meet.any():
            _crossing_failed(points, segs, group_of, source, pr, meet)


def points_inside(px, py, ring):
    """Even-odd test of the points (px, py) against the closed polygon ring."""
    x0, y0 = ring[:, 0], ring[:, 1]
    x1, y1 = np.roll(x0, -1), np.roll(y0, -1)
    inside = np.zeros(len(px), dtype=bool)
    for xa, ya, xb, yb in zip(x0, y0, x1, y1):
        cross = (ya <= py) != (yb <= py)
        if cross.any():
            xc = xa + (py[cross] - ya) * (xb - xa) / (yb - ya)
            inside[np.flatnonzero(cross)[xc < px[cross]]] ^= True
    return inside


def nesting_depths(rings):
    """For every ring, how many of the others enclose it (tested at its first
    node; rings that neither cross nor touch are wholly inside or outside)."""
    first = np.array([r[0] for r in rings])
    boxes = np.array([[r[:, 0].min(), r[:, 0].max(), r[:, 1].min(), r[:, 1].max()] for r in rings])
    depth = np.zeros(len(rings), dtype=np.int64)
    for k, ring in enumerate(rings):
        b = boxes[k]
        cand = np.flatnonzero((first[:, 0] > b[0]) & (first[:, 0] < b[1]) & (first[:, 1] > b[2]) & (first[:, 1] < b[3]))
        cand = cand[cand != k]
        if len(cand):
            depth[cand[points_inside(first[cand, 0], first[cand, 1], ring)]] += 1
    return depth
