"""Contours of a model file found from its connectivity, and the force of the
fluid on each closed contour."""

import numpy as np

from .contours import signed_area


def model_contours(elements):
    """Lists of 0-based element indices, one per closed contour, each in
    walking order (element e runs from its first node to its second; the next
    element starts where it ends). Elements of broken chains are left out."""
    starts = {}
    for e, (a, _) in enumerate(elements):
        starts.setdefault(int(a), []).append(e)
    seen = np.zeros(len(elements), dtype=bool)
    result = []
    for first in range(len(elements)):
        if seen[first]:
            continue
        chain, e = [], first
        while not seen[e]:
            seen[e] = True
            chain.append(e)
            nxt = starts.get(int(elements[e][1]), [])
            if len(nxt) != 1:
                chain = None
                break
            e = nxt[0]
        if chain and e == first:
            result.append(chain)
    return result


def body_forces(model, table, from_csv=None):
    """For every clockwise closed contour (a body or hole in the fluid): its
    element indices, centroid, the force of the fluid on it (minus the sum of
    traction times length; from output_bodies.csv where given) and where the
    force comes from."""
    bodies = []
    for chain in model_contours(model.elements):
        ring = model.nodes[model.elements[chain, 0]]
        if signed_area(ring) >= 0.0:
            continue
        a, b = model.nodes[model.elements[chain, 0]], model.nodes[model.elements[chain, 1]]
        length = np.hypot(*(b - a).T)
        force = -(table[chain, 2:4] * length[:, None]).sum(axis=0)
        source = "summed from output_boundary.plt"
        first = min(chain) + 1
        if from_csv is not None and first in from_csv:
            force, source = np.array(from_csv[first]), "from output_bodies.csv"
        centroid = (0.5 * (a + b) * length[:, None]).sum(axis=0) / length.sum()
        bodies.append({"elements": chain, "first": first, "centroid": centroid, "force": force,
                       "source": source, "ring": ring})
    return bodies
