#!/usr/bin/python3
"""An independent least-squares adjustment of small networks with eccentric directions, GNSS
ranges with a receiver clock, zenith angles with an index error and height differences with an
additive constant.

Reads the part of the input language such a network uses: points "P name flags north east",
heights "H name flags height", 3D points "K name flags X Y Z", parameters "p name flags v1 ...",
set-ups "S point flags orientation [instrument-height [axis-error-set]]", axis-error sets
"c name flags zf [kf [hidx]]", distance-meter sets "a name flags km [k0]", group accuracies
"s group a", the settings "t", "Traegerwellenlaenge" and "ZielweitenTyp", observations from the
current set-up "M target type[.set] value [sigma]" of the types H, S, V and h, and the typed
lines "Hexz target eccentricity angles value [sigma]" and "pr P Q N B value [sigma]". Section
keywords and comments are skipped; angles are in gon.

The computed values are the textbook ones, written from the geometry and not from any program:
  H     direction: bearing(station -> target) - orientation
  Hexz  direction to the target displaced by the eccentricity vector e = (east, north, up) of a
        3D point, turned about the east axis by alpha and then about the north axis by beta
        (the parameter's first two values): bearing(station -> target + R_N(beta) R_E(alpha) e)
        - orientation
  S     horizontal distance (no distance-meter set)
  V     zenith angle atan2(s, dh) read on a circle whose index is off: the index error of the
        set-up's axis-error set is the correction that turns the reading into the zenith angle,
        so the reading is atan2(s, dh) - index (collimation and trunnion errors held at 0),
        dh = H_target - H_station + t - i
  h     (dh - k0)/km of the observation's distance-meter set
  pr    |Q - P| - N lambda - B, lambda the "Traegerwellenlaenge" when the line is read
Accuracies: the group's constant a (or the observation's own sigma); the standard deviation of
an unknown is s0 sqrt(Qxx) with Qxx the inverse normal matrix at the solution. The Jacobian is taken by
central differences, the normal equations solved with numpy, Gauss-Newton iterated until the
increments vanish.

Output (stdout), one item per line, unknowns in input order:
  point <name> <north> <east>           2D points with an unknown
  height <name> <height>
  point3d <name> <X> <Y> <Z>
  parameter <name> <component> <value>
  sigma parameter <name> <component> <s0 sqrt(Qxx), the parameter's unit>
  orientation <set-up number, from 0> <gon>
  axis <set> <component> <gon>
  edm <set> <component> <value>
  redundancy <n - u>
  s0 <a posteriori standard deviation of unit weight>
  residual <row> <v = computed - observed, observation units>

Usage: /usr/bin/python3 tools/independent_eccentric_range.py tests/runs/data/exzentrisch.mka
"""
import math
import sys

import numpy as np

RHO = math.pi / 200.0  # radians per gon
STEPS = {"P": 1e-4, "H": 1e-4, "K": 1e-2, "p": 1e-6, "S": 1e-6, "c": 1e-6, "a": 1e-6}


def flagged(flags, k):
    return k < len(flags) and flags[k] == "1"


class Network:
    def __init__(self):
        self.values = {}  # (kind, name) -> list of values
        self.unknowns = []  # (kind, name, component)
        self.setups = []  # {"point", "axes"} with ("S", number) in values
        self.groups = {}
        self.observations = []
        self.settings = {"t": 0.0, "Traegerwellenlaenge": 1.0}

    def record(self, kind, name, flags, numbers):
        self.values[(kind, name)] = numbers
        for k in range(len(numbers)):
            if flagged(flags, k):
                self.unknowns.append((kind, name, k))

    def read(self, path):
        for raw in open(path, encoding="latin-1"):
            text = raw.split(";")[0].strip()
            if not text or text.startswith("."):
                continue
            if "=" in text:
                key, value = [w.strip().strip('"') for w in text.split("=", 1)]
                if key in self.settings:
                    self.settings[key] = float(value)
                continue
            w = text.split()
            if w[0] in ("P", "H", "K", "p", "c", "a"):
                self.record(w[0], w[1], w[2], [float(x) for x in w[3:]])
            elif w[0] == "s":
                self.groups[w[1]] = float(w[2])
            elif w[0] == "S":
                number = len(self.setups)
                orientation = float(w[3])
                instrument = float(w[4]) if len(w) > 4 else 0.0
                self.record("S", number, w[2], [orientation, instrument])
                self.setups.append({"point": w[1], "axes": w[5] if len(w) > 5 else None})
            elif w[0] == "M":
                kind, _, dm = w[2].partition(".")
                numbers = [float(x) for x in w[3:]]
                self.observations.append({"type": kind, "setup": len(self.setups) - 1, "names": [w[1]],
                                          "set": dm or None, "value": numbers[0],
                                          "sigma": numbers[1] if len(numbers) > 1 else 0.0,
                                          "t": self.settings["t"]})
            elif w[0] in ("Hexz", "pr"):
                count = 3 if w[0] == "Hexz" else 4
                numbers = [float(x) for x in w[1 + count:]]
                self.observations.append({"type": w[0], "setup": len(self.setups) - 1, "names": w[1:1 + count],
                                          "value": numbers[0], "sigma": numbers[1] if len(numbers) > 1 else 0.0,
                                          "wavelength": self.settings["Traegerwellenlaenge"]})

    def state(self, x):
        values = {key: list(v) for key, v in self.values.items()}
        for (kind, name, k), value in zip(self.unknowns, x):
            values[(kind, name)][k] = value
        return values

    def start(self):
        return np.array([self.values[(kind, name)][k] for kind, name, k in self.unknowns])


def bearing_gon(dn, de):
    return (math.atan2(de, dn) / RHO) % 400.0


def rotation_east(angle):
    """About the east axis, vectors (east, north, up): north turns towards up."""
    c, s = math.cos(angle), math.sin(angle)
    return np.array([[1.0, 0.0, 0.0], [0.0, c, s], [0.0, -s, c]])


def rotation_north(angle):
    """About the north axis: east turns towards down."""
    c, s = math.cos(angle), math.sin(angle)
    return np.array([[c, 0.0, -s], [0.0, 1.0, 0.0], [s, 0.0, c]])


def computed(net, o, v):
    t = o["type"]
    if t == "pr":
        P, Q, N, B = o["names"]
        p, q = np.array(v[("K", P)][:3]), np.array(v[("K", Q)][:3])
        return float(np.linalg.norm(q - p)) - v[("p", N)][0] * o["wavelength"] - v[("p", B)][0]
    setup = net.setups[o["setup"]]
    orientation, instrument = v[("S", o["setup"])][:2]
    station = v[("P", setup["point"])] if ("P", setup["point"]) in v else None
    target = o["names"][0]
    if t in ("H", "S", "Hexz"):
        dn = v[("P", target)][0] - station[0]
        de = v[("P", target)][1] - station[1]
        if t == "Hexz":
            e = np.array(v[("K", o["names"][1])][:3])
            alpha, beta = (a * RHO for a in v[("p", o["names"][2])][:2])
            d_east, d_north, _ = rotation_north(beta) @ rotation_east(alpha) @ e
            dn, de = dn + d_north, de + d_east
        if t == "S":
            return math.hypot(dn, de)
        return bearing_gon(dn, de) - orientation
    dh = v[("H", target)][0] - v[("H", setup["point"])][0] + o["t"] - instrument
    if t == "V":
        s = math.hypot(v[("P", target)][0] - station[0], v[("P", target)][1] - station[1])
        index = v[("c", setup["axes"])][2] if setup["axes"] else 0.0
        return math.atan2(s, dh) / RHO - index
    if t == "h":
        km, k0 = 1.0, 0.0
        if o["set"]:
            edm = v[("a", o["set"])]
            km = edm[0]
            k0 = edm[1] if len(edm) > 1 else 0.0
        return (dh - k0) / km
    raise ValueError("type " + t)


def main(path):
    net = Network()
    net.read(path)
    obs = net.observations
    angles = {"H", "Hexz"}

    def values(x):
        v = net.state(x)
        return np.array([computed(net, o, v) for o in obs])

    def misclosures(x):
        d = np.array([o["value"] for o in obs]) - values(x)
        for i, o in enumerate(obs):
            if o["type"] in angles:
                d[i] = (d[i] + 200.0) % 400.0 - 200.0
        return d

    sigma = np.array([o["sigma"] if o["sigma"] > 0.0 else net.groups[o["type"]] for o in obs])
    P = np.diag(1.0 / sigma**2)

    def jacobian(x):
        J = np.zeros((len(obs), len(x)))
        for j, (kind, _, _) in enumerate(net.unknowns):
            h = STEPS[kind]
            up, down = x.copy(), x.copy()
            up[j] += h
            down[j] -= h
            # Differences of misclosures, so that a direction crossing north stays continuous.
            J[:, j] = -(misclosures(up) - misclosures(down)) / (2.0 * h)
        return J

    x = net.start()
    for _ in range(50):
        J = jacobian(x)
        dx = np.linalg.solve(J.T @ P @ J, J.T @ P @ misclosures(x))
        x = x + dx
        if np.max(np.abs(dx)) < 1e-13:
            break
    v = -misclosures(x)
    state = net.state(x)
    redundancy = len(obs) - len(x)
    s0 = math.sqrt(float(v @ P @ v) / redundancy)
    J = jacobian(x)
    Qxx = np.linalg.inv(J.T @ P @ J)
    done = set()
    for kind, name, k in net.unknowns:
        if (kind, name) in done:
            continue
        done.add((kind, name))
        value = state[(kind, name)]
        if kind == "P":
            print("point %s %.10f %.10f" % (name, value[0], value[1]))
        elif kind == "H":
            print("height %s %.10f" % (name, value[0]))
        elif kind == "K":
            print("point3d %s %.10f %.10f %.10f" % (name, value[0], value[1], value[2]))
    for j, (kind, name, k) in enumerate(net.unknowns):
        value = state[(kind, name)][k]
        if kind == "p":
            print("parameter %s %d %.12f" % (name, k, value))
            print("sigma parameter %s %d %.10g" % (name, k, s0 * math.sqrt(Qxx[j, j])))
        elif kind == "S" and k == 0:
            print("orientation %d %.12f" % (name, value))
        elif kind == "c":
            print("axis %s %d %.12f" % (name, k, value))
        elif kind == "a":
            print("edm %s %d %.12f" % (name, k, value))
    print("redundancy %d" % redundancy)
    print("s0 %.10g" % s0)
    for row, value in enumerate(v):
        print("residual %d %.10g" % (row, value))


if __name__ == "__main__":
    main(sys.argv[1])
