#!/usr/bin/python3
"""An independent least-squares adjustment of points observed in two frames, for checking the
program's transformations.

Three kinds, each written from its formulas with numpy and nothing of the program's code:

  similarity (7: tx ty tz, rx ry rz in gon, m)
      X = t + m * R1(rx) R2(ry) R3(rz) * x, with the elementary rotations
      R1(a) = [[1,0,0],[0,c,-s],[0,s,c]], R2(a) = [[c,0,s],[0,1,0],[-s,0,c]],
      R3(a) = [[c,-s,0],[s,c,0],[0,0,1]].
  affine (12: tx ty tz, rya rza rxb ryb rxg ryg in gon, mx my mz), back-transformation
      x = D^-1 Q (X - t), D = diag(mx, my, mz), where the rows of Q are taken from products
      of elementary rotations: row 1 of R2(rxb) R3(rxg), row 2 of R1(rya) R2(ryb) R3(ryg),
      row 3 of R1(rza) R2(ryb) R3(ryg).
  projective (8: p0 ... p7), plane, on (x = north, y = east):
      N = p7 x + p6 y + 1, first = (p1 x + p0 y + p2)/N, second = (p4 x + p3 y + p5)/N.

It reads the part of the input language such a network uses: "K name flags x y z" (3D points,
held fixed), "P name flags north east" (2D points, fixed), the transformation record
"T"/"TA"/"TH name flags values" (its flags say which parameters are unknowns, its values are
the start values, angles in gon), group accuracies "s", and the typed observation lines
"X'", "Y'", "Z'" (point, transformation, value [sigma]): the components of the similarity,
resp. the affine back-transformation, of the 3D point; and "Ho'", "Re'" (point,
transformation, value [sigma]): the first and second projective output of the 2D point.

The Jacobian is formed by complex-step differentiation (exact to rounding), and Gauss-Newton
is iterated until the increments vanish. Output (stdout), one item per line:
  s0 <a posteriori standard deviation of unit weight>
  redundancy <n - u>
  parameter <index> <adjusted value (angles in gon)> <standard deviation (angles in gon)>
for the parameters that are unknowns, in record order.

Usage:
  /usr/bin/python3 tools/independent_transformation.py adjust <file>
  /usr/bin/python3 tools/independent_transformation.py make <kind> <seed> <noise> [start]
    writes an input network: 3D points (2D points for the projective kind) of a small site,
    the transformation record with given parameters, and exact observations plus normal
    noise of the given standard deviation (metres, from numpy's generator with the seed);
    "start" puts start values off the true ones into the record, so that the adjustment
    must iterate.
"""
import math
import sys

import numpy as np

RHO = math.pi / 200.0
COUNTS = {"T": 7, "TA": 12, "TH": 8}
ANGLES = {"T": range(3, 6), "TA": range(3, 9), "TH": range(0)}


def r1(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]], dtype=complex)


def r2(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]], dtype=complex)


def r3(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]], dtype=complex)


def similarity(p, x):
    """p: tx ty tz rx ry rz (radians) m."""
    R = r1(p[3]) @ r2(p[4]) @ r3(p[5])
    return p[0:3] + p[6] * (R @ x)


def affine_back(p, X):
    """p: tx ty tz rya rza rxb ryb rxg ryg (radians) mx my mz."""
    rya, rza, rxb, ryb, rxg, ryg = p[3:9]
    Q = np.array([(r2(rxb) @ r3(rxg))[0], (r1(rya) @ r2(ryb) @ r3(ryg))[1], (r1(rza) @ r2(ryb) @ r3(ryg))[2]])
    return (Q @ (X - p[0:3])) / p[9:12]


def projective(p, north, east):
    N = p[7] * north + p[6] * east + 1.0
    return (p[1] * north + p[0] * east + p[2]) / N, (p[4] * north + p[3] * east + p[5]) / N


def computed(kind, p, obs):
    code, point = obs["code"], obs["point"]
    if kind == "TH":
        first, second = projective(p, point[0], point[1])
        return first if code == "Ho'" else second
    out = affine_back(p, point) if kind == "TA" else similarity(p, point)
    return out["X'Y'Z'".index(code) // 2]


def read(path):
    points, sigmas, obs = {}, {}, []
    trans = None
    for line in open(path, encoding="latin-1"):
        w = line.split()
        if not w or w[0].startswith(";"):
            continue
        if w[0] == "K":
            points[w[1]] = np.array([float(v) for v in w[3:6]], dtype=complex)
        elif w[0] == "P":
            points[w[1]] = np.array([float(v) for v in w[3:5]], dtype=complex)
        elif w[0] in COUNTS:
            n = COUNTS[w[0]]
            values = [float(v) for v in w[3:3 + n]]
            for i in ANGLES[w[0]]:
                values[i] *= RHO
            flags = w[2].ljust(n, "0")
            trans = {"kind": w[0], "name": w[1], "values": np.array(values, dtype=complex),
                     "free": [i for i in range(n) if flags[i] == "1"]}
        elif w[0] == "s":
            sigmas[w[1]] = float(w[2])
        elif w[0] in ("X'", "Y'", "Z'", "Ho'", "Re'"):
            sigma = float(w[4]) if len(w) > 4 else sigmas.get(w[0], 1.0)
            obs.append({"code": w[0], "point": w[1], "value": float(w[3]), "sigma": sigma})
    for o in obs:
        o["point"] = points[o["point"]]
    return trans, obs


def adjust(path):
    trans, obs = read(path)
    kind, p, free = trans["kind"], trans["values"].copy(), trans["free"]
    l = np.array([o["value"] for o in obs])
    w = np.array([1.0 / o["sigma"] ** 2 for o in obs])

    def f(q):
        return np.array([computed(kind, q, o) for o in obs])

    def jacobian(q):
        J = np.zeros((len(obs), len(free)))
        for j, i in enumerate(free):
            h = 1e-30 * max(1.0, abs(q[i].real))
            dq = q.copy()
            dq[i] += 1j * h
            J[:, j] = f(dq).imag / h
        return J

    for _ in range(100):
        A = jacobian(p)
        dl = l - f(p).real
        N = A.T @ (w[:, None] * A)
        dx = np.linalg.solve(N, A.T @ (w * dl))
        for j, i in enumerate(free):
            p[i] += dx[j]
        if np.max(np.abs(dx) / np.maximum(1.0, np.abs(p[free].real))) < 1e-15:
            break
    A = jacobian(p)
    v = f(p).real - l
    r = len(obs) - len(free)
    s0 = math.sqrt(float(v @ (w * v)) / r)
    Q = np.linalg.inv(A.T @ (w[:, None] * A))
    print("s0 %.15e" % s0)
    print("redundancy %d" % r)
    for j, i in enumerate(free):
        factor = 1.0 / RHO if i in ANGLES[kind] else 1.0
        print("parameter %d %.15e %.15e" % (i, p[i].real * factor, s0 * math.sqrt(Q[j, j]) * factor))


TRUE = {
    "T": [125.40, -48.20, 12.75, 1.2, -0.8, 57.3, 1.000035],
    "TA": [125.40, -48.20, 12.75, 1.2, -0.8, 0.6, 1.1, 57.3, -0.4, 1.00003, 0.99996, 1.00008],
    "TH": [0.02, 1.0003, 35.0, 0.9998, -0.015, -12.0, 2e-6, -3e-6],
}


def make(kind, seed, noise, start):
    rng = np.random.default_rng(seed)
    n = COUNTS[kind]
    true = np.array(TRUE[kind], dtype=complex)
    for i in ANGLES[kind]:
        true[i] *= RHO
    print("; %s, %s, noise %g m" % ({"T": "Aehnlichkeit", "TA": "affin", "TH": "projektiv"}[kind],
                                    "Startwerte abweichend" if start else "Startwerte wahr", noise))
    print(".Unbekannte")
    names = ["%d" % (i + 1) for i in range(7)]
    site = rng.uniform(-100.0, 100.0, size=(7, 3)) + np.array([1000.0, 2000.0, 100.0])
    for name, x in zip(names, site):
        if kind == "TH":
            print("P %s 00 %.4f %.4f" % (name, x[0], x[1]))
        else:
            print("K %s 000 %.4f %.4f %.4f" % (name, x[0], x[1], x[2]))
    values = TRUE[kind][:]
    if start:
        values = [v + (0.5 if i < 3 else 0.3 if i in ANGLES[kind] else 2e-5 if kind != "TH" or i < 6 else 1e-7)
                  * (1 if i % 2 == 0 else -1) for i, v in enumerate(values)]
        if kind == "TH":
            values = [v + (0.5 if i in (2, 5) else 0.0) for i, v in enumerate(values)]
    print("%s T1 %s %s" % (kind, "1" * n, " ".join("%.10g" % v for v in values)))
    print(".End")
    print(".Beobachtungen")
    codes = ["Ho'", "Re'"] if kind == "TH" else ["X'", "Y'", "Z'"]
    for c in codes:
        print("s %s 0.002" % c)
    for name, x in zip(names, site):
        point = np.array([round(v, 4) for v in (x[0:2] if kind == "TH" else x)], dtype=complex)
        for c in codes:
            value = computed(kind, true, {"code": c, "point": point}).real + noise * rng.standard_normal()
            print("%s %s T1 %.12f" % (c, name, value))
    print(".End")


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "adjust":
        adjust(sys.argv[2])
    elif len(sys.argv) >= 5 and sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), len(sys.argv) > 5 and sys.argv[5] == "start")
    else:
        sys.exit(__doc__)
