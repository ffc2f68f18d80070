#!/usr/bin/python3
"""Orthogonal-distance least squares of a circle, sphere, plane, cylinder or circle in space to
given points, and the sphere through observed coordinates of its points,
computed with numpy from the geometry alone, as an independent check of the program's shape
fits.

Usage: independent_shape_fit.py SHAPE FILE [SIGMA] [--start v1 v2 ...]

SHAPE is circle, sphere, plane, cylinder, circle3d or sections. FILE is an input file of the
program: every point it gives with fixed coordinates ("P name 00 north east", and for the 3D
shapes "H name 0 h") is a point on the shape; points with unknowns (the centre) are left out.
For sections the observations are read instead: each line "XKugel r M w value" (and "YKugel",
"ZKugel") observes one coordinate of the point at the angles w on the sphere of radius r around
the 3D point M. SIGMA is the a priori standard deviation of one distance or coordinate in metres
(default 0.001). The start values default to an algebraic fit (circle, sphere, sections: the
angles from the centre to each observed point) or the centred singular vectors (plane); a
cylinder and a circle in space need them.

The parameters and residuals are those of the program's shape observations:
  circle    r, north_c, east_c           d = |P - C| - r (north, east)
  sphere    r, north_c, east_c, h_c      d = |P - C| - r
  plane     p1, p2, p3                   d = (n.P - 1)/|n| with P = (east, north, height)
  cylinder  r, p2, p3, a, b (gon)        d = sqrt(u^2 + w^2) - r, where
            u = cos a*e - sin a*sin b*n + sin a*cos b*h - p2 and w = cos b*n + sin b*h - p3
            are the point's coordinates along two orthonormal directions across the axis
            (e, n, h = east, north, height).
  circle3d  p1, p2, p3, r, north_c,      the plane's d (as for plane) of every point and of the
            east_c, h_c                  centre C, then for every point the circle's
            d = sqrt(|D|^2 - u^2) - r with D = P - C and u = (n/|n|).D, the distance from C
            within the plane (n the plane vector, P and C as (east, north, height)).
  sections  r, x_c, y_c, z_c, then        each observed coordinate minus its computed value
            u_w, v_w (gon) per angle      X = r cos u cos v + x_c, Y = r cos u sin v + y_c,
            parameter w                   Z = r sin u + z_c (the point on the sphere at
            latitude u and longitude v).
Each Jacobian below is derived by hand from these distances. Gauss-Newton runs until the
largest increment is below 1e-13 relative to the parameter (or 200 rounds).

Output: one line "<name> <value> <sd>" per parameter (sd = s0 * sqrt(Qxx_ii), Qxx = (A'PA)^-1,
P = 1/SIGMA^2, Qxx taken from the singular values of A, which keeps its digits for shapes far
from the origin where A'A is poorly conditioned), then "s0 <s0>" with s0 = sqrt(v'Pv / (n - u)), and "max_v <max |v|>".
"""
import sys

import numpy as np

RHO = np.pi / 200.0  # radians per gon


def records(path, wanted_section):
    """The words of each record line of the input file inside sections named `wanted_section`,
    comments removed."""
    with open(path, encoding="latin-1") as f:
        section = None
        for line in f:
            line = line.split(";")[0].split()
            if not line:
                continue
            if line[0].startswith("."):
                section = line[0]
                continue
            if section == wanted_section:
                yield line


def read_points(path, with_height):
    points, heights = {}, {}
    for line in records(path, ".Unbekannte"):
        if len(line) < 4:
            continue
        if line[0] == "P" and set(line[2]) == {"0"}:
            points[line[1]] = (float(line[3]), float(line[4]))
        elif line[0] == "H" and set(line[2]) == {"0"}:
            heights[line[1]] = float(line[3])
    names = [n for n in points if not with_height or n in heights]
    if with_height:
        return np.array([[points[n][0], points[n][1], heights[n]] for n in names])
    return np.array([points[n] for n in names])


def circle(x, p):  # p: north, east
    d = p - x[1:3]
    rho = np.linalg.norm(d, axis=1)
    A = np.column_stack([-np.ones(len(p)), -d[:, 0] / rho, -d[:, 1] / rho])
    return rho - x[0], A


def sphere(x, p):  # p: north, east, height
    d = p - x[1:4]
    rho = np.linalg.norm(d, axis=1)
    A = np.column_stack([-np.ones(len(p)), -d / rho[:, None]])
    return rho - x[0], A


def plane(x, p):  # p: north, east, height; the plane vector is (east, north, height)
    P = np.column_stack([p[:, 1], p[:, 0], p[:, 2]])
    L = np.linalg.norm(x)
    f = P @ x - 1.0
    # d(f/L)/dn = P/L - f*n/L^3
    A = P / L - np.outer(f, x) / L**3
    return f / L, A


def cylinder(x, p):  # p: north, east, height
    r, p2, p3, a, b = x
    e, n, h = p[:, 1], p[:, 0], p[:, 2]
    sa, ca, sb, cb = np.sin(a * RHO), np.cos(a * RHO), np.sin(b * RHO), np.cos(b * RHO)
    u = ca * e - sa * sb * n + sa * cb * h - p2
    w = cb * n + sb * h - p3
    rho = np.hypot(u, w)
    du_da = (-sa * e - ca * sb * n + ca * cb * h) * RHO
    du_db = (-sa * cb * n - sa * sb * h) * RHO
    dw_db = (-sb * n + cb * h) * RHO
    A = np.column_stack([-np.ones(len(p)), -u / rho, -w / rho, u * du_da / rho, (u * du_db + w * dw_db) / rho])
    return rho - r, A


def circle3d(x, p):  # p: north, east, height
    q, r, c = x[0:3], x[3], x[4:7]
    P = np.column_stack([p[:, 1], p[:, 0], p[:, 2]])
    C = np.array([c[1], c[0], c[2]])  # east, north, height
    L = np.linalg.norm(q)
    k = len(p)
    # the plane rows: the points, then the centre
    on_plane = np.vstack([P, C])
    f = on_plane @ q - 1.0
    A = np.zeros((2 * k + 1, 7))
    A[: k + 1, 0:3] = on_plane / L - np.outer(f, q) / L**3
    A[k, 4:7] = [q[1] / L, q[0] / L, q[2] / L]  # d/d(north_c, east_c, h_c) = n/|n| reordered
    # the circle rows: D = P - C split into u along the unit normal and the rest D_perp
    D = P - C
    unit = q / L
    u = D @ unit
    D_perp = D - np.outer(u, unit)
    rho = np.sqrt(np.einsum("ij,ij->i", D, D) - u * u)
    # d(rho)/dD = D_perp/rho; d(rho)/dq = -u * D_perp/(rho*L), since d(unit)/dq = (I - unit unit')/L
    A[k + 1 :, 0:3] = -u[:, None] * D_perp / (rho * L)[:, None]
    A[k + 1 :, 3] = -1.0
    A[k + 1 :, 4] = -D_perp[:, 1] / rho
    A[k + 1 :, 5] = -D_perp[:, 0] / rho
    A[k + 1 :, 6] = -D_perp[:, 2] / rho
    return np.concatenate([f / L, rho - r]), A


def read_sections(path):
    """The observed coordinates as (axis 0/1/2, angle parameter index, value), and the angle
    parameters' names in order of appearance."""
    rows, angles = [], []
    for line in records(path, ".Beobachtungen"):
        if line[0] not in ("XKugel", "YKugel", "ZKugel"):
            continue
        if line[3] not in angles:
            angles.append(line[3])
        rows.append(("XYZ".index(line[0][0]), angles.index(line[3]), float(line[4])))
    return rows, angles


def sections(x, data):  # x: r, x_c, y_c, z_c, then u, v of each angle parameter (gon)
    rows, _ = data
    r = x[0]
    d = np.zeros(len(rows))
    A = np.zeros((len(rows), len(x)))
    for i, (axis, j, observed) in enumerate(rows):
        u, v = x[4 + 2 * j] * RHO, x[5 + 2 * j] * RHO
        su, cu, sv, cv = np.sin(u), np.cos(u), np.sin(v), np.cos(v)
        # the unit vector to the point and its derivatives by u and v (per radian)
        e = (cu * cv, cu * sv, su)[axis]
        e_u = (-su * cv, -su * sv, cu)[axis]
        e_v = (-cu * sv, cu * cv, 0.0)[axis]
        d[i] = r * e + x[1 + axis] - observed
        A[i, 0] = e
        A[i, 1 + axis] = 1.0
        A[i, 4 + 2 * j] = r * e_u * RHO
        A[i, 5 + 2 * j] = r * e_v * RHO
    return d, A


def check_jacobian(model, x, p):
    """The hand-derived Jacobian against central differences of the distances (to stderr)."""
    _, A = model(x, p)
    for j in range(len(x)):
        h = min(1e-6 * max(abs(x[j]), 1e-12), 1e-3)  # 1 mm at most for coordinates
        up, down = x.copy(), x.copy()
        up[j] += h
        down[j] -= h
        numeric = (model(up, p)[0] - model(down, p)[0]) / (2 * h)
        scale = np.max(np.abs(A[:, j]))
        if np.max(np.abs(numeric - A[:, j])) > 1e-5 * scale:
            print(f"Jacobian column {j} disagrees with its differences", file=sys.stderr)
            sys.exit(1)


def start(shape, p):
    if shape == "circle":
        M = np.column_stack([p[:, 0], p[:, 1], np.ones(len(p))])
        a, b, c = np.linalg.lstsq(M, -(p**2).sum(axis=1), rcond=None)[0]
        return np.array([np.sqrt(a * a / 4 + b * b / 4 - c), -a / 2, -b / 2])
    if shape == "sphere":
        M = np.column_stack([p, np.ones(len(p))])
        a, b, c, d = np.linalg.lstsq(M, -(p**2).sum(axis=1), rcond=None)[0]
        return np.array([np.sqrt((a * a + b * b + c * c) / 4 - d), -a / 2, -b / 2, -c / 2])
    if shape == "plane":
        P = np.column_stack([p[:, 1], p[:, 0], p[:, 2]])
        mean = P.mean(axis=0)
        normal = np.linalg.svd(P - mean)[2][-1]
        return normal / (normal @ mean)
    if shape == "sections":
        rows, angles = p
        points = np.zeros((len(angles), 3))
        for axis, j, observed in rows:
            points[j, axis] = observed
        r, *centre = start("sphere", points)
        x = [r, *centre]
        for q in points - centre:
            x += [np.arcsin(q[2] / np.linalg.norm(q)) / RHO, np.arctan2(q[1], q[0]) / RHO % 400.0]
        return np.array(x)
    raise SystemExit("a cylinder needs --start r p2 p3 a b, a circle3d --start p1 p2 p3 r north_c east_c h_c")


NAMES = {
    "circle": ["r", "north_c", "east_c"],
    "sphere": ["r", "north_c", "east_c", "h_c"],
    "plane": ["p1", "p2", "p3"],
    "cylinder": ["r", "p2", "p3", "a", "b"],
    "circle3d": ["p1", "p2", "p3", "r", "north_c", "east_c", "h_c"],
}
MODELS = {"circle": circle, "sphere": sphere, "plane": plane, "cylinder": cylinder, "circle3d": circle3d,
          "sections": sections}


def main(argv):
    args, given = argv[1:], None
    if "--start" in args:
        i = args.index("--start")
        given = np.array([float(v) for v in args[i + 1 :]])
        args = args[:i]
    shape, path = args[0], args[1]
    sigma = float(args[2]) if len(args) > 2 else 0.001
    p = read_sections(path) if shape == "sections" else read_points(path, shape != "circle")
    model = MODELS[shape]
    x = given if given is not None else start(shape, p)
    for _ in range(200):
        v, A = model(x, p)
        dx = np.linalg.lstsq(A, -v, rcond=None)[0]
        x = x + dx
        if np.max(np.abs(dx) / np.maximum(np.abs(x), 1e-300)) < 1e-13:
            break
    v, A = model(x, p)
    check_jacobian(model, x, p)
    weight = 1.0 / sigma**2
    _, s, Vt = np.linalg.svd(A, full_matrices=False)
    Q = (Vt.T / s**2) @ Vt / weight
    dof = len(v) - len(x)
    s0 = np.sqrt(weight * (v @ v) / dof)
    names = NAMES.get(shape) or ["r", "x_c", "y_c", "z_c"] + [f"{c}_{w}" for w in p[1] for c in "uv"]
    for name, value, q in zip(names, x, np.diag(Q)):
        print(f"{name} {value:.15e} {s0 * np.sqrt(q):.15e}")
    print(f"s0 {s0:.15e}")
    print(f"max_v {np.max(np.abs(v)):.15e}")


if __name__ == "__main__":
    main(sys.argv)
