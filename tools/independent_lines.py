#!/usr/bin/python3
"""An independent least-squares adjustment of orthogonal surveys along measurement lines.

Reads the part of the input language such a survey uses: points "P name flags north east",
parameters "p name flags value", group accuracies "s group a [b [c]]", measurement lines
"L name start end scale [offset]", the setting "Fusspunkt = name", and the observations
"Abszisse", "Fluchtung", "Ordinate", "Aufwinkeln", "Strebe", "StrebePythagoras", "Messband"
and "Parallele" (value, optional individual sigma). Section keywords and comments are skipped.

The computed values come from bearings and distances, as a surveyor reads them off a plan:
  Abszisse          (|F - A| + offset) / (mL mN), with the sign of the observed value
  Fluchtung         |F - A| sin(t(A->F) - t(A->E))       (right of the line positive)
  Ordinate          |S - F| / (mL mN), with the sign of the observed value
  Aufwinkeln        |P - F| cos(t(F->P) - t(A->F))
  Strebe, StrebePythagoras   |Q - P| / (mL mN)
  Messband          |Q - P| / mN
  Parallele         |P2 - P3| sin(t(P3->P2) - t(P0->P1))
with t the bearing atan2(east, north), mL the line's scale value and mN = 1 (no network
scale). Accuracies: lengths a + b|L| + c sqrt|L| with L = s/mL, the others a. The Jacobian is
taken by central differences, the normal equations solved with numpy, Gauss-Newton iterated
until the increments vanish. Nothing of the program's code is used.

Output (stdout), one item per line:
  point <name> <north> <east>           adjusted unknown points, in input order
  parameter <name> <value>              adjusted unknown parameters
  s0 <a posteriori standard deviation of unit weight>
  residual <row> <v = computed - observed, m>

Usage: /usr/bin/python3 tools/independent_lines.py tests/runs/data/messlinie_rauschen.mka
"""
import math
import sys

import numpy as np

LENGTHS = {"Abszisse", "Ordinate", "Strebe", "StrebePythagoras", "Messband"}
TYPES = LENGTHS | {"Fluchtung", "Aufwinkeln", "Parallele"}


def read(path):
    points, params, groups, lines, obs = {}, {}, {}, {}, []
    unknowns = []  # (kind, name, component)
    line = foot = None
    for raw in open(path, encoding="latin-1"):
        text = raw.split(";")[0].strip()
        if not text or text.startswith("."):
            continue
        if "=" in text:
            key, value = [w.strip() for w in text.split("=", 1)]
            if key == "Fusspunkt":
                foot = value
            continue
        w = text.split()
        if w[0] == "P":
            points[w[1]] = [float(w[3]), float(w[4])]
            for k in range(2):
                if w[2][k] == "1":
                    unknowns.append(("P", w[1], k))
        elif w[0] == "p":
            params[w[1]] = float(w[3])
            if w[2][0] == "1":
                unknowns.append(("p", w[1], 0))
        elif w[0] == "s":
            groups[w[1]] = [float(x) for x in w[2:]] + [0.0, 0.0]
        elif w[0] == "L":
            line = {"start": w[2], "end": w[3], "scale": w[4], "offset": float(w[5]) if len(w) > 5 else 0.0}
        elif w[0] in TYPES:
            count = {"Abszisse": 0, "Fluchtung": 0, "Ordinate": 1, "Aufwinkeln": 1, "Strebe": 2,
                     "StrebePythagoras": 1, "Messband": 2, "Parallele": 4}[w[0]]
            names = w[1:1 + count]
            numbers = [float(x) for x in w[1 + count:]]
            obs.append({"type": w[0], "names": names, "value": numbers[0],
                        "sigma": numbers[1] if len(numbers) > 1 else 0.0, "line": line, "foot": foot})
    return points, params, groups, obs, unknowns


def bearing(p, q):
    return math.atan2(q[1] - p[1], q[0] - p[0])


def dist(p, q):
    return math.hypot(q[0] - p[0], q[1] - p[1])


def computed(o, pt, par):
    t, n, ln = o["type"], o["names"], o["line"]
    sign = -1.0 if o["value"] < 0.0 else 1.0
    mL = par[ln["scale"]] if ln is not None and t != "Messband" else 1.0
    if t == "Abszisse":
        return sign * (dist(pt[ln["start"]], pt[o["foot"]]) + ln["offset"]) / mL
    if t == "Ordinate":
        return sign * dist(pt[o["foot"]], pt[n[0]]) / mL
    if t in ("Strebe", "Messband"):
        return dist(pt[n[0]], pt[n[1]]) / mL
    if t == "StrebePythagoras":
        return dist(pt[o["foot"]], pt[n[0]]) / mL
    if t == "Fluchtung":
        A, E, F = pt[ln["start"]], pt[ln["end"]], pt[o["foot"]]
        return dist(A, F) * math.sin(bearing(A, F) - bearing(A, E))
    if t == "Aufwinkeln":
        A, F, P = pt[ln["start"]], pt[o["foot"]], pt[n[0]]
        return dist(F, P) * math.cos(bearing(F, P) - bearing(A, F))
    P0, P1, P2, P3 = (pt[x] for x in n)
    return dist(P3, P2) * math.sin(bearing(P3, P2) - bearing(P0, P1))


def sigma(o, groups, value):
    if o["sigma"] > 0.0:
        return o["sigma"]
    a, b, c = groups[o["type"]][:3]
    if o["type"] not in LENGTHS:
        return a
    L = abs(value)  # s/mL, which is the computed value without a network scale
    return a + b * L + c * math.sqrt(L)


def main(path):
    points, params, groups, obs, unknowns = read(path)
    x = np.array([points[n][k] if kind == "P" else params[n] for kind, n, k in unknowns])

    def state(v):
        pt = {k: list(p) for k, p in points.items()}
        par = dict(params)
        for (kind, n, k), value in zip(unknowns, v):
            if kind == "P":
                pt[n][k] = value
            else:
                par[n] = value
        return pt, par

    def values(v):
        pt, par = state(v)
        return np.array([computed(o, pt, par) for o in obs])

    l = np.array([o["value"] for o in obs])
    for _ in range(30):
        f0 = values(x)
        pt, par = state(x)
        P = np.diag([1.0 / sigma(o, groups, f) ** 2 for o, f in zip(obs, f0)])
        J = np.zeros((len(obs), len(x)))
        for j in range(len(x)):
            h = 1e-6 if unknowns[j][0] == "p" else 1e-4
            up, down = x.copy(), x.copy()
            up[j] += h
            down[j] -= h
            J[:, j] = (values(up) - values(down)) / (2.0 * h)
        dx = np.linalg.solve(J.T @ P @ J, J.T @ P @ (l - f0))
        x = x + dx
        if np.max(np.abs(dx)) < 1e-12:
            break
    v = values(x) - l
    pt, par = state(x)
    P = np.diag([1.0 / sigma(o, groups, f) ** 2 for o, f in zip(obs, values(x))])
    s0 = math.sqrt(float(v @ P @ v) / (len(obs) - len(x)))
    for (kind, n, k) in unknowns:
        if kind == "P" and k == 0:
            print("point %s %.10f %.10f" % (n, pt[n][0], pt[n][1]))
        elif kind == "p":
            print("parameter %s %.12f" % (n, par[n]))
    print("s0 %.10g" % s0)
    for row, value in enumerate(v):
        print("residual %d %.10g" % (row, value))


if __name__ == "__main__":
    main(sys.argv[1])
