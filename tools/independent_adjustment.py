#!/usr/bin/python3
"""An independent least-squares adjustment of the example networks, for checking the program.

It reads the small part of the input language the example networks use (points "P", heights
"H", set-ups "S", group accuracies "s", parameters "p", observations "M" of the types H, S, V,
D, h, the coordinate observations "Ho", "Re" (north, east of a point) and "hoe" (its height),
the angle between two lines "dT P0 P1 P2 P3", the observed orientation and instrument height of
the one set-up on a point "b:S:ori P value sigma" and "b:S:i P value sigma" (the orientation in
gon, compared in radians), the conditions "B E p P1 P2" (distance P1-P2 = p) and "B X", "B Y",
"B Z" with one point (its north, east or height = p) or two (P1's minus P2's = p), the settings "t",
"ZielweitenTyp", "EinheitWinkel" (gon or deg) and "Kovarianzmatrix", the sections .Unbekannte,
.Datumspunkte, .Beobachtungen, .Bedingungsgleichungen, .End, and .del and .Funktionen, whose
observations it leaves out), builds the observation equations
from their textbook definitions with numerically differentiated Jacobians, and iterates
Gauss-Newton to convergence with numpy, keeping the weights of the first linearisation during
the iterations and weighing once more for the final step, as an adjustment with
length-dependent accuracies does. Nothing of the program's code is used.

Free networks (-f: every point of .Datumspunkte is a datum point, total trace; -ft: partial trace,
the datum points are those of .Datumspunkte whose flags say "given") get their datum by
minimum-trace conditions B' dx = 0 over the datum points, B taken at the coordinates each step
is linearised at (so that the cofactors are those of the adjusted network), solved as a bordered
(KKT) system; conditions are added the same way. Which conditions there are is found
numerically, not by rule: the similarity transformations in space of the points and heights
(three translations, the rotation about the vertical with the orientations turning along, the
two tilts, the scales of plane and heights) are mapped through the weighted Jacobian, and the
combinations it sends to zero (singular values below 1e-7 of the largest singular value of the
weighted Jacobian itself) are the motions the observations leave free.

Correlated observations: the k-th "q" record gives row k of the covariance matrix of the
observations (those read, in file order, without the deleted ones and the functions), from the
diagonal to the right, in the squares of the units the observations are entered in (an angle
entered in degrees has its variance in deg², converted to gon² like its value). An observation
without a row of its own keeps its own a priori variance (individual sigma, else its group's)
on the diagonal and is uncorrelated except where an earlier row gives a covariance with it.
With "Kovarianzmatrix = Original" (the default) that matrix is the covariance matrix of the
observations for an a priori variance of unit weight 1. With "VarianzenAusBeobachtungsgruppe"
only its correlations q_ij / sqrt(q_ii q_jj) are used, scaled by the observations' own a priori
standard deviations. The weights are the full inverse of the covariance matrix.

Output (stdout), one item per line:
  sigma_scale <power of ten that makes the smallest group sigma lie in [1, 10)>
  s0 <a posteriori standard deviation of unit weight>
  redundancy <n - u + d + c>
  unknown <index> <table> <name> <component> <adjusted value>
  residual <row> <v = computed - observed, observation units>
  redundancy_number <row> <r_i = Qvv_ii / Qll_ii>
  normalized_residual <row> <w_i = |v_i| / sqrt(r_i Qll_ii); only when r_i > 1e-6>
  qxx <i> <j> <cofactor with weights 1/sigma^2>      (i <= j)
and with --nullity, last:
  nullity <dimension of the null space of sqrt(P) A over all unknowns, at the final
           linearisation: singular values below 1e-9 of the largest, and the columns beyond
           the rows>

Usage: /usr/bin/python3 tools/independent_adjustment.py examples/netz2d.mka [-f | -ft] [--nullity]
       /usr/bin/python3 tools/independent_adjustment.py --batch < list   (lines "<path> [options]")
"""
import math
import sys

import numpy as np

RHO = math.pi / 200.0


class Network:
    def __init__(self):
        self.unknowns = []  # (table, name, component)
        self.values = []  # current values of the unknowns
        self.points = {}  # name -> [north, east] as (value or unknown index)
        self.heights = {}
        self.setups = []  # {"point", "orientation", "instrument"}
        self.groups = {"H": [1.0, 0.0, 0.0], "S": [1.0, 0.0, 0.0], "V": [1.0, 0.0, 0.0],
                       "D": [1.0, 0.0, 0.0], "h": [1.0, 0.0, 0.0], "dT": [1.0, 0.0, 0.0],
                       "Ho": [1.0, 0.0, 0.0], "Re": [1.0, 0.0, 0.0], "hoe": [1.0, 0.0, 0.0]}
        self.parameters = {}
        self.observations = []  # dict(type, setup, target, value, sigma, t)
        self.conditions = []
        self.datum_points = []  # 2D datum point names
        self.datum_heights = []  # height datum point names
        self.target_height = 0.0
        self.gon_per_unit = 1.0  # "EinheitWinkel": gon 1, deg 10/9
        self.covariance_rows = []  # the "q" records, in file order
        self.covariance_from_groups = False  # "Kovarianzmatrix = VarianzenAusBeobachtungsgruppe"

    def component(self, table, name, k, value, unknown):
        if not unknown:
            return ("given", value)
        self.unknowns.append((table, name, k))
        self.values.append(value)
        return ("unknown", len(self.values) - 1)


ANGLE_TYPES = ("H", "V", "dT")


def read(path, free, partial=False):
    net = Network()
    section = 7
    left_out = False  # inside .del or .Funktionen
    for raw in open(path, encoding="latin-1"):
        line = raw.split(";")[0].strip()
        if not line:
            continue
        words = line.split()
        word = words[0]
        if "=" in line and section in (0, 7) and not word.startswith("."):
            key, value = [x.strip() for x in line.split("=", 1)]
            if key == "t":
                net.target_height = float(value)
            elif key == "EinheitWinkel":
                net.gon_per_unit = {"gon": 1.0, "deg": 10.0 / 9.0}[value]
            elif key == "Kovarianzmatrix":
                net.covariance_from_groups = value == "VarianzenAusBeobachtungsgruppe"
            continue
        angle = net.gon_per_unit
        if word.startswith(".del") or word.startswith(".Funktionen"):
            left_out = True
        elif word.startswith(".End") and left_out:
            left_out = False
        elif left_out and word in ("M", "Ho", "Re", "hoe", "dT"):
            continue
        elif word.startswith(".Datumspunkte"):
            section = 7
        elif word.startswith(".End"):
            section = 0
        elif word.startswith("."):
            section = 2
        elif word == "P":
            name, flags, north, east = words[1], words[2], float(words[3]), float(words[4])
            all_unknown = free and section == 7
            net.points[name] = [
                net.component("P", name, 0, north, all_unknown or flags[0:1] == "1"),
                net.component("P", name, 1, east, all_unknown or flags[1:2] == "1"),
            ]
            if section == 7 and (not partial or set(flags) <= {"0"}):
                net.datum_points.append(name)
        elif word == "H":
            name, flags, height = words[1], words[2], float(words[3])
            all_unknown = free and section == 7
            net.heights[name] = net.component("H", name, 0, height, all_unknown or flags[0:1] == "1")
            if section == 7 and (not partial or set(flags) <= {"0"}):
                net.datum_heights.append(name)
        elif word == "S":
            point, flags, orientation = words[1], words[2], float(words[3]) * angle
            instrument = float(words[4]) if len(words) > 4 else 0.0
            net.setups.append({
                "point": point,
                "orientation": net.component("S", point, 0, orientation, flags[0:1] == "1"),
                "instrument": net.component("S", point, 1, instrument, flags[1:2] == "1"),
            })
        elif word == "s":
            sigma = [float(x) for x in words[2:5]] + [0.0] * (5 - len(words))
            factor = angle if words[1] in ANGLE_TYPES else 1.0
            if words[1] in ("b:S:ori", "b:S:1"):
                factor = RHO
            net.groups[words[1]] = [x * factor for x in sigma[:3]]
        elif word == "p":
            name, flags = words[1], words[2]
            net.parameters[name] = net.component("p", name, 0, float(words[3]), flags[0:1] == "1")
        elif word == "M":
            factor = angle if words[2] in ANGLE_TYPES else 1.0
            net.observations.append({
                "type": words[2], "setup": len(net.setups) - 1, "target": words[1],
                "value": float(words[3]) * factor,
                "sigma": (float(words[4]) if len(words) > 4 else 0.0) * factor,
                "t": net.target_height,
            })
        elif word == "dT":
            net.observations.append({
                "type": "dT", "setup": None, "points": words[1:5], "value": float(words[5]) * angle,
                "sigma": (float(words[6]) if len(words) > 6 else 0.0) * angle, "t": 0.0,
            })
        elif word == "q":
            net.covariance_rows.append([float(x) for x in words[1:]])
        elif word in ("Ho", "Re", "hoe"):
            net.observations.append({
                "type": word, "setup": None, "target": words[1], "value": float(words[2]),
                "sigma": float(words[3]) if len(words) > 3 else 0.0, "t": 0.0,
            })
        elif word.startswith("b:S:"):
            # The set-up on the point is found when the observation is computed: it may be
            # read after this line.
            k = {"ori": 0, "1": 0, "i": 1, "2": 1}[word[4:]]
            factor = RHO if k == 0 else 1.0
            net.groups.setdefault(word, [1.0, 0.0, 0.0])
            net.observations.append({
                "type": word, "setup": None, "target": words[1], "component": k,
                "value": float(words[2]) * factor,
                "sigma": (float(words[3]) if len(words) > 3 else 0.0) * factor, "t": 0.0,
            })
        elif word == "B" and words[1] in ("E", "X", "Y", "Z"):
            net.conditions.append((words[1], words[2], words[3:]))
    return net


def value_of(item, x):
    kind, v = item
    return x[v] if kind == "unknown" else v


def computed(net, obs, x):
    if obs["type"] == "Ho":
        return value_of(net.points[obs["target"]][0], x)
    if obs["type"] == "Re":
        return value_of(net.points[obs["target"]][1], x)
    if obs["type"] == "hoe":
        return value_of(net.heights[obs["target"]], x)
    if obs["type"].startswith("b:S:"):
        setups = [s for s in net.setups if s["point"] == obs["target"]]
        if len(setups) != 1:
            raise ValueError("%d set-ups on %s" % (len(setups), obs["target"]))
        if obs["component"] == 0:
            return value_of(setups[0]["orientation"], x) * RHO
        return value_of(setups[0]["instrument"], x)
    if obs["type"] == "dT":
        def bearing(a, b):
            dx = value_of(net.points[b][0], x) - value_of(net.points[a][0], x)
            dy = value_of(net.points[b][1], x) - value_of(net.points[a][1], x)
            return math.atan2(dy, dx)
        p0, p1, p2, p3 = obs["points"]
        return ((bearing(p2, p3) - bearing(p0, p1)) % (2 * math.pi)) / RHO
    setup = net.setups[obs["setup"]]
    station, target = setup["point"], obs["target"]
    i = value_of(setup["instrument"], x)
    if obs["type"] == "h":
        return value_of(net.heights[target], x) - value_of(net.heights[station], x) + obs["t"] - i
    dx = value_of(net.points[target][0], x) - value_of(net.points[station][0], x)
    dy = value_of(net.points[target][1], x) - value_of(net.points[station][1], x)
    s = math.hypot(dx, dy)
    if obs["type"] == "H":
        t = math.atan2(dy, dx) % (2 * math.pi)
        return t / RHO - value_of(setup["orientation"], x)
    if obs["type"] == "S":
        return s
    dh = value_of(net.heights[target], x) - value_of(net.heights[station], x) + obs["t"] - i
    if obs["type"] == "V":
        return math.atan2(s, dh) / RHO
    if obs["type"] == "D":
        return math.hypot(s, dh)
    raise ValueError(obs["type"])


def sigma(net, obs, x):
    a, b, c = net.groups[obs["type"]]
    if obs["sigma"] != 0.0 and obs["type"] != "h":
        return obs["sigma"]
    if obs["type"] in ("S", "D"):
        return a + b * computed(net, obs, x)
    if obs["type"] == "h":  # the "km" model: the individual field is the length in km
        return a + b * math.sqrt(obs["sigma"])
    return a


def misclosure(net, obs, x):
    l = obs["value"] - computed(net, obs, x)
    if obs["type"] in ("H", "dT"):
        l = (l + 200.0) % 400.0 - 200.0
    return l


def jacobian(function, x, step=1e-2, period=None):
    """Five-point central differences: truncation error of order step^4, rounding error of
    order 1e-16 * |f| / step, both far below 1e-10 of the derivatives of these networks.
    Rows marked in `period` (a boolean mask) are angles on the circle of 400 gon: their
    differences are reduced into [-200, 200), so that a bearing at the turn of the circle (a
    target due north or due south) differentiates like any other."""
    x = np.array(x, dtype=float)
    f0 = np.atleast_1d(function(x))
    jac = np.zeros((len(f0), len(x)))
    for k in range(len(x)):
        def at(offset):
            shifted = x.copy()
            shifted[k] += offset
            difference = np.atleast_1d(function(shifted)) - f0
            if period is not None:
                difference[period] = (difference[period] + 200.0) % 400.0 - 200.0
            return difference
        jac[:, k] = (-at(2 * step) + 8 * at(step) - 8 * at(-step) + at(-2 * step)) / (12 * step)
    return jac


def motions(net, x):
    """The similarity transformations in space as columns over all unknowns (u x 8), at the
    coordinates x the observations are linearised at: translations north, east, height;
    rotation about the vertical (the orientations turn with it, in gon); tilts about the east
    and the north axis; scales of the plane and of the heights. Centred on the means of the
    datum points at x."""
    u = len(net.values)
    plane = [p for p in net.datum_points if p in net.points] or list(net.points)
    high = [p for p in net.datum_heights if p in net.heights] or list(net.heights)

    def north_east(name):
        return value_of(net.points[name][0], x), value_of(net.points[name][1], x)

    def height(name):
        return value_of(net.heights[name], x)

    x0 = np.mean([north_east(p)[0] for p in plane]) if plane else 0.0
    y0 = np.mean([north_east(p)[1] for p in plane]) if plane else 0.0
    h0 = np.mean([height(p) for p in high]) if high else 0.0
    G = np.zeros((u, 8))

    def put(item, column, value):
        if item[0] == "unknown":
            G[item[1], column] += value

    for name, (north, east) in net.points.items():
        nx, ey = north_east(name)
        dn, de = nx - x0, ey - y0
        dh = (height(name) if name in net.heights else h0) - h0
        put(north, 0, 1.0)
        put(east, 1, 1.0)
        put(north, 3, -de)
        put(east, 3, dn)
        put(north, 4, dh)
        put(east, 5, dh)
        put(north, 6, dn)
        put(east, 6, de)
    for name, item in net.heights.items():
        put(item, 2, 1.0)
        if name in net.points:
            nx, ey = north_east(name)
            put(item, 4, -(nx - x0))
            put(item, 5, -(ey - y0))
        put(item, 7, height(name) - h0)
    for setup in net.setups:
        put(setup["orientation"], 3, 1.0 / RHO)
    return G


def datum_matrix(net, x, A, P):
    """Minimum-trace conditions over the datum points: the motions that the observations leave
    undetermined, restricted to the datum points' unknowns, at the coordinates x that A is
    linearised at, so that the cofactors of the last linearisation are those of the adjusted
    network."""
    G = motions(net, x)
    used = np.linalg.norm(G, axis=0) > 0.0
    G = G[:, used]
    G = G / np.linalg.norm(G, axis=0)
    root_p = np.linalg.cholesky(P).T
    weighted = root_p @ A @ G
    _, singular, vt = np.linalg.svd(weighted)
    singular = np.concatenate([singular, np.zeros(G.shape[1] - len(singular))])
    # Against the strength of the observations themselves, |sqrt(P) A| (G's columns are unit):
    # when every candidate is free, the largest singular value of sqrt(P) A G is rounding too.
    free = vt[singular <= 1e-7 * np.linalg.norm(root_p @ A, 2)].T
    mask = np.zeros(len(net.values))
    for p in net.datum_points:
        for item in net.points.get(p, []):
            if item[0] == "unknown":
                mask[item[1]] = 1.0
    for p in net.datum_heights:
        item = net.heights.get(p)
        if item and item[0] == "unknown":
            mask[item[1]] = 1.0
    B = (G @ free) * mask[:, None]
    # Motions that touch no datum point are no condition over them.
    return B[:, np.linalg.norm(B, axis=0) > 1e-12]


def adjust(net, free, iterations=30):
    x = np.array(net.values, dtype=float)
    n_obs, u = len(net.observations), len(x)
    c = len(net.conditions)

    def all_computed(x):
        return np.array([computed(net, o, x) for o in net.observations])

    def weights(x):
        if not net.covariance_rows:
            return np.diag([1.0 / sigma(net, o, x) ** 2 for o in net.observations])
        return np.linalg.inv(given_cofactors(net, x))

    # Directions and angles between lines are bearings, on the circle.
    circle = np.array([o["type"] in ("H", "dT") for o in net.observations], dtype=bool)

    def coordinate(kind, name, x):
        if kind == "Z":
            return value_of(net.heights[name], x)
        return value_of(net.points[name][0 if kind == "X" else 1], x)

    def condition_value(kind, par, names, x):
        """f(points) - p, zero when the condition holds."""
        if kind == "E":
            p, q = names
            f = math.hypot(value_of(net.points[q][0], x) - value_of(net.points[p][0], x),
                           value_of(net.points[q][1], x) - value_of(net.points[p][1], x))
        else:
            f = coordinate(kind, names[0], x)
            if len(names) > 1:
                f -= coordinate(kind, names[1], x)
        return f - value_of(net.parameters[par], x)

    def condition_values(x):
        return np.array([condition_value(kind, par, names, x) for kind, par, names in net.conditions])

    def bordered_solve(x, P):
        A = jacobian(all_computed, x, period=circle)
        l = np.array([misclosure(net, o, x) for o in net.observations])
        N = A.T @ P @ A
        rhs = A.T @ P @ l
        # The datum conditions on the increments, built afresh at each linearisation point.
        B = datum_matrix(net, x, A, P) if free else np.zeros((u, 0))
        d = B.shape[1]
        border, border_rhs = B, np.zeros(d)
        if c:
            G = jacobian(condition_values, x)
            border = np.hstack([B, G.T])
            border_rhs = np.concatenate([border_rhs, -condition_values(x)])
        k = border.shape[1]
        K = np.block([[N, border], [border.T, np.zeros((k, k))]])
        solution = np.linalg.solve(K, np.concatenate([rhs, border_rhs]))
        return A, l, solution[:u], np.linalg.inv(K)[:u, :u], d

    # The iterations keep the weights of their first linearisation; the final adjustment
    # weighs again at the iterated coordinates and makes one more step from there, and its
    # cofactors and residuals belong to that last linearisation.
    P = weights(x)
    for _ in range(iterations):
        _, _, dx, _, _ = bordered_solve(x, P)
        x = x + dx
        if np.sum(dx ** 2) / u < 1e-24:
            break
    P = weights(x)
    A, l, dx, Qxx, d = bordered_solve(x, P)
    x = x + dx
    v = A @ dx - l
    r = n_obs - u + d + c
    s0 = math.sqrt(v @ P @ v / r) if r > 0 else 0.0
    # Redundancy numbers r_i = Qvv_ii / Qll_ii with Qvv = Qll - A Qxx A' and Qll = P^-1: the
    # share of an observation's variance left in its residual, so that |v_i| / sqrt(r_i Qll_ii)
    # is its residual over the residual's own standard deviation. Without correlations this is
    # (Qvv P)_ii; with them (Qvv P)_ii would mix in the neighbours' weights.
    Qll = np.linalg.inv(P)
    redundancy_numbers = 1.0 - np.einsum("ij,jk,ik->i", A, Qxx, A) / np.diag(Qll)
    # Normalised residuals w_i = |v_i| / sqrt(r_i Qll_ii): the residual over its own a priori
    # standard deviation; undefined for an observation no other one controls.
    normalized = [abs(v[i]) / math.sqrt(r_i * Qll[i, i]) if r_i > 1e-6 else None
                  for i, r_i in enumerate(redundancy_numbers)]
    return x, v, Qxx, s0, r, redundancy_numbers, normalized, nullity(A, P)


def nullity(A, P):
    """The dimension of the null space of the weighted design matrix, by its singular values."""
    singular = np.linalg.svd(np.linalg.cholesky(P).T @ A, compute_uv=False)
    rank = int(np.sum(singular > 1e-9 * singular[0])) if len(singular) else 0
    return A.shape[1] - rank


def given_cofactors(net, x):
    """The covariance matrix of the observations from the "q" records: row k from the diagonal
    to the right, mirrored, converted from the units as entered to gon and m. The observations
    without a row keep their own variance on the diagonal. From the groups: the correlations of
    that matrix scaled by the standard deviations of the observations."""
    n = len(net.observations)
    s = np.array([sigma(net, o, x) for o in net.observations])
    factor = np.array([net.gon_per_unit if o["type"] in ANGLE_TYPES else 1.0 for o in net.observations])
    Q = np.zeros((n, n))
    for k, row in enumerate(net.covariance_rows):
        for j, value in enumerate(row):
            Q[k, k + j] = Q[k + j, k] = value * factor[k] * factor[k + j]
    for k in range(len(net.covariance_rows), n):
        Q[k, k] = s[k] ** 2
    if not net.covariance_from_groups:
        return Q
    d = np.sqrt(np.diag(Q))
    return (Q / np.outer(d, d)) * np.outer(s, s)


def sigma_scale(net):
    used = {o["type"] for o in net.observations}
    smallest = min((net.groups[t][0] for t in used if net.groups[t][0] != 0.0), default=1.0)
    t = smallest
    while t > 1.0:
        t *= 0.1
    while t < 1.0:
        t *= 10.0
    return t / smallest


def report(path, options):
    partial = "-ft" in options
    free = partial or "-f" in options
    net = read(path, free, partial)
    x, v, Qxx, s0, r, redundancy_numbers, normalized, null_dimension = adjust(net, free)
    option = " -ft" if partial else " -f" if free else ""
    if "--nullity" in options:
        option += " --nullity"
    print("# /usr/bin/python3 tools/independent_adjustment.py %s%s" % (path, option))
    print("sigma_scale %.17g" % sigma_scale(net))
    print("s0 %.17g" % s0)
    print("redundancy %d" % r)
    for index, (table, name, k) in enumerate(net.unknowns):
        print("unknown %d %s %s %d %.17g" % (index, table, name, k, x[index]))
    for row, value in enumerate(v):
        print("residual %d %.17g" % (row, value))
    for row, value in enumerate(redundancy_numbers):
        print("redundancy_number %d %.17g" % (row, value))
    for row, value in enumerate(normalized):
        if value is not None:
            print("normalized_residual %d %.17g" % (row, value))
    for i in range(len(x)):
        for j in range(i, len(x)):
            print("qxx %d %d %.17g" % (i, j, Qxx[i, j]))
    if "--nullity" in options:
        print("nullity %d" % null_dimension)


def main():
    if sys.argv[1] == "--batch":
        # One network per line of standard input, "<path> [options]": the outputs follow one
        # another, each beginning with its "#" line, so that many small networks share one
        # start of Python and numpy.
        for line in sys.stdin:
            words = line.split()
            if words:
                report(words[0], words[1:])
        return
    report(sys.argv[1], sys.argv[2:])


if __name__ == "__main__":
    main()
