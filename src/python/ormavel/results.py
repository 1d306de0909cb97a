"""What a solve returns: the boundary solution, the field points, the
per-contour table and the summary, as numpy arrays and dictionaries."""

import json


class Trajectory:
    """The free bodies stepped in time, the columns of
    output_trajectory.csv: `step` and `time` per saved step (nsaved,),
    `contour` per free body (nbodies,), and `cx`, `cy` (centroid), `angle`
    (turned since the start, counter-clockwise), `u`, `v`, `omega` (the
    velocities of the solve at that step) as (nsaved, nbodies) arrays.
    `result` is the Result of the last step (None when a stop ended the
    steps: the trajectory up to it is kept on the Error)."""

    def __init__(self, columns, result=None):
        self.columns = columns
        for name, value in columns.items():
            setattr(self, name, value)
        self.result = result

    def __repr__(self):
        return f"<ormavel.Trajectory: {len(self.step)} saved steps of {len(self.contour)} free bodies>"


class Result:
    """velocity, traction   (nelem, 2) of every element in element order
    field_velocity          (nfield, 2)
    field_pressure          (nfield,)
    field_vorticity         (nfield,) dv/dx - du/dy
    field_inside            (nfield,) bool: the point lies in the fluid or
                            on its boundary
    bodies                  dict of the columns of output_bodies.csv, one
                            entry per contour (contour numbers and
                            first_element count from 1, as in the file)
    iterations, residual, converged, error_indicator   of the GMRES solve
    force                   (fx, fy) of the report's force line (elements
                            601 to nelem)
    summary                 the content of output_summary.json
    trajectory              the Trajectory of a stepped solve, else None
    nodes                   where the steps left the nodes, else None"""

    def __init__(self, d):
        self.velocity = d["velocity"]
        self.traction = d["traction"]
        self.field_velocity = d["field_velocity"]
        self.field_pressure = d["field_pressure"]
        self.field_vorticity = d["field_vorticity"]
        self.field_inside = d["field_inside"]
        self.bodies = d["bodies"]
        self.nodes = d["nodes"]
        self.summary = json.loads(d["summary"])
        solver = self.summary["solver"]
        self.iterations = solver["iterations"]
        self.residual = solver["final_residual"]
        self.converged = solver["converged"]
        self.error_indicator = solver["error_indicator"]
        self.force = (self.summary["force"]["fx"], self.summary["force"]["fy"])
        self.trajectory = None if d["trajectory"] is None else Trajectory(d["trajectory"], self)

    def __repr__(self):
        state = "converged" if self.converged else f"not converged (error indicator {self.error_indicator})"
        return (f"<ormavel.Result: {len(self.velocity)} elements, {len(self.field_pressure)} field points, "
                f"{self.iterations} iterations, {state}>")
