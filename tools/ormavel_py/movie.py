"""Pictures of free bodies moving in time: their paths (the centroids over
the saved steps) on a picture, and the animation of a stepped run from its
saved steps (output_steps.pvd and output_steps/), one frame per step: the
boundary with the bodies filled where they were then, their paths so far,
the time as the title. A GIF through matplotlib's Pillow writer, or an MP4
through ffmpeg."""

import os

import matplotlib.pyplot as plt
import numpy as np
from matplotlib import animation
from matplotlib.collections import LineCollection
from matplotlib.patches import Polygon

from .bodies import model_contours
from .contours import signed_area
from .motion import read_step_series, read_trajectory
from .vtu_file import read_vtu


def path_colour(k):
    return plt.get_cmap("tab10")(k % 10)


def draw_paths(ax, trajectory, up_to_step=None, zorder=5):
    """Thin lines through every free body's centroid at the saved steps (up
    to a step), its start marked by a small circle. Returns the lines."""
    lines = []
    for k, c in enumerate(trajectory.contours):
        x, y = trajectory.path(c, up_to_step)
        colour = path_colour(k)
        lines.append(ax.plot(x, y, color=colour, lw=0.9, alpha=0.9, zorder=zorder)[0])
        ax.plot(x[:1], y[:1], "o", ms=3.5, mfc="none", mec=colour, mew=0.9, zorder=zorder)
    return lines


def movie_writer(out_path, fps):
    """Matplotlib's writer for the file's kind, or a ValueError saying what
    is missing."""
    ext = os.path.splitext(out_path)[1].lower()
    if ext == ".mp4":
        if not animation.writers.is_available("ffmpeg"):
            raise ValueError(f"{out_path}: an MP4 file needs ffmpeg, which is not installed (Debian: apt-get install "
                             "ffmpeg); or write a GIF: --movie FILE.gif")
        return animation.FFMpegWriter(fps=fps)
    if ext != ".gif":
        raise ValueError(f"{out_path}: the movie is written as a .gif (Pillow) or an .mp4 file (ffmpeg)")
    try:
        import PIL  # noqa: F401
    except ImportError:
        raise ValueError(f"{out_path}: a GIF needs python3-pil (tools/install-deps.sh --plot installs it)")
    return animation.PillowWriter(fps=fps)


def model_title(run_dir):
    try:
        with open(os.path.join(run_dir, "input.dat"), encoding="latin-1") as f:
            return f.readline()[:78].strip()
    except OSError:
        return ""


def movie_limits(first, trajectory):
    """The axes' extent: the first step's boundary, widened where a body's
    path leaves it (an unbounded fluid) by the largest body's size."""
    lo, hi = first.points[:first.nelem].min(axis=0), first.points[:first.nelem].max(axis=0)
    if trajectory is not None:
        reach = max(np.ptp(first.points[:first.nelem], axis=0)) * 0.05
        for c in trajectory.contours:
            x, y = trajectory.path(c)
            lo = np.minimum(lo, [np.nanmin(x) - reach, np.nanmin(y) - reach])
            hi = np.maximum(hi, [np.nanmax(x) + reach, np.nanmax(y) + reach])
    pad = 0.04 * max(hi - lo)
    return lo - pad, hi + pad


def write_movie(run_dir, out_path, fps=10):
    """Writes the animation of RUN_DIR's saved steps; returns the number of
    frames."""
    writer = movie_writer(out_path, fps)
    saved = read_step_series(run_dir)
    trajectory = read_trajectory(run_dir)
    first = read_vtu(saved[0].path)
    # The closed contours from the first step's cells (the connectivity does
    # not change), each drawn as one closed line; clockwise ones are bodies
    # and are filled. Elements of no closed contour are drawn one by one.
    chains = model_contours(first.elements)
    bodies = [chain for chain in chains if signed_area(first.points[first.elements[chain, 0]]) < 0.0]
    loose = np.setdiff1d(np.arange(first.nelem), np.concatenate(chains) if chains else [])
    lo, hi = movie_limits(first, trajectory)
    width = 6.0
    height = float(np.clip(width * (hi[1] - lo[1]) / (hi[0] - lo[0]), 2.5, 8.0)) + 0.5
    fig, ax = plt.subplots(figsize=(width, height), dpi=80)
    ax.set_xlim(lo[0], hi[0])
    ax.set_ylim(lo[1], hi[1])
    ax.set_aspect("equal")
    ax.axis("off")
    title = model_title(run_dir)
    segments = LineCollection([], colors="black", linewidths=1.0, zorder=3)
    ax.add_collection(segments)
    rings = [ax.plot([], [], color="black", lw=1.0, zorder=3)[0] for _ in chains]
    fills = [ax.add_patch(Polygon(np.zeros((3, 2)), closed=True, facecolor="0.6", edgecolor="none", zorder=2))
             for _ in bodies]
    paths = draw_paths(ax, trajectory, 0) if trajectory is not None else []
    heading = ax.set_title("", fontsize=9)
    fig.tight_layout()

    def frame(k):
        s = saved[k]
        step = first if k == 0 else read_vtu(s.path)
        if step.nelem != first.nelem or not np.array_equal(step.elements, first.elements):
            raise ValueError(f"{s.path}: its elements differ from those of {saved[0].path}")
        segments.set_segments(step.points[step.elements[loose]])
        for ring, chain in zip(rings, chains):
            nodes = step.points[step.elements[chain + chain[:1], 0]]
            ring.set_data(nodes[:, 0], nodes[:, 1])
        for fill, chain in zip(fills, bodies):
            fill.set_xy(step.points[step.elements[chain, 0]])
        for line, c in zip(paths, trajectory.contours if trajectory is not None else []):
            line.set_data(*trajectory.path(c, s.step))
        turned = ""
        if trajectory is not None and len(trajectory.contours) == 1:
            rows = trajectory.rows[trajectory.contours[0]][:np.searchsorted(trajectory.steps, s.step, side="right")]
            turned = f", turned by {rows[-1, 2]:.3f} rad" if len(rows) else ""
        heading.set_text(f"{title}\nt = {s.time:.4g}  (step {s.step} of {saved[-1].step}){turned}")
        return [segments, heading, *rings, *fills, *paths]

    # Written under a name of its own and renamed when whole, so that a step
    # file that cannot be read leaves no cut movie (nor takes an earlier one).
    stem, ext = os.path.splitext(out_path)
    part = f"{stem}.part{ext}"
    anim = animation.FuncAnimation(fig, frame, frames=len(saved), blit=False, repeat=False)
    try:
        anim.save(part, writer=writer)
        os.replace(part, out_path)
    finally:
        plt.close(fig)
        if os.path.exists(part):
            os.remove(part)
    return len(saved)
