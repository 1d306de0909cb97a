"""The program's VTK files (output_model_field.vtu and the steps of
output_steps/) read back: ASCII XML unstructured grids whose points are the
nodes (node i is point i - 1) and then the field points, whose cells are one
line per element (joining its two nodes) and one vertex per field point, and
whose point and cell arrays each hold one tuple per point or cell
(src/output/vtk_file.cpp writes them)."""

import xml.etree.ElementTree as ET
from dataclasses import dataclass, field

import numpy as np

VTK_LINE = 3


@dataclass
class VtuFile:
    points: np.ndarray                    # (n, 2): x, y of every point
    elements: np.ndarray                  # (nelem, 2): the 0-based points of every line cell
    point_data: dict = field(default_factory=dict)   # name -> (n, components)
    cell_data: dict = field(default_factory=dict)    # name -> (cells, components)

    @property
    def nelem(self):
        return len(self.elements)


def _array(element, path):
    if element.get("format", "ascii") != "ascii":
        raise ValueError(f"{path}: the array {element.get('Name')} is not ASCII (not a file of the program)")
    ncomp = int(element.get("NumberOfComponents", "1"))
    kind = np.int64 if element.get("type", "").startswith(("Int", "UInt")) else np.float64
    try:
        values = np.array((element.text or "").split(), dtype=kind)
    except ValueError as err:
        raise ValueError(f"{path}: the array {element.get('Name')} holds a value that is not a number ({err})")
    if len(values) % ncomp:
        raise ValueError(f"{path}: the array {element.get('Name')} does not hold whole tuples of {ncomp}")
    return values.reshape(-1, ncomp)


def read_vtu(path):
    """The points, the line cells and the data arrays of one of the
    program's VTK files. Each array is parsed as its end tag is read and its
    text dropped, so a file of many field points is not held twice."""
    sections = {"PointData": {}, "CellData": {}, "Points": {}, "Cells": {}}
    stack = []
    try:
        for event, element in ET.iterparse(path, events=("start", "end")):
            if event == "start":
                stack.append(element.tag)
                continue
            stack.pop()
            if element.tag == "DataArray" and stack and stack[-1] in sections:
                sections[stack[-1]][element.get("Name")] = _array(element, path)
                element.clear()
    except ET.ParseError as err:
        raise ValueError(f"{path}: not a complete VTK file ({err})")
    points = next(iter(sections["Points"].values()), None)
    cells = sections["Cells"]
    if points is None or any(k not in cells for k in ("connectivity", "offsets", "types")):
        raise ValueError(f"{path}: no points or cells (not a VTK file of the program)")
    connectivity, offsets, types = (cells[k].ravel() for k in ("connectivity", "offsets", "types"))
    starts = np.concatenate(([0], offsets[:-1]))
    lines = np.flatnonzero(types == VTK_LINE)
    if len(starts) != len(types) or np.any(offsets[lines] - starts[lines] != 2):
        raise ValueError(f"{path}: the cells are not lines of two points and vertices (not a VTK file of the program)")
    elements = np.stack((connectivity[starts[lines]], connectivity[starts[lines] + 1]), axis=1)
    if len(elements) and (elements.min() < 0 or elements.max() >= len(points)):
        raise ValueError(f"{path}: a line cell names a point outside 0..{len(points) - 1}")
    return VtuFile(points[:, :2].copy(), elements, sections["PointData"], sections["CellData"])
