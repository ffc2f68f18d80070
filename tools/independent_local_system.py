#!/usr/bin/python3
"""Independent adjustment of a small network with a local system, in numpy only.

A building is surveyed in a local frame ("Bau"): its corners 10 to 13 and the control points
1 to 3 are observed as local coordinates (Re, Ho, hoe), and from a set-up on corner 10 with
directions, zenith angles and horizontal distances, all in the local frame. Map-frame
distances and height differences from control point 1 tie the corners to the map. The local
system's transformation (tx, ty, tz, rx, ry, rz, m) is unknown; a network point
X = (east, north, height) maps into the local frame as x = (1/m)·R·(X − t), R = Rx(rx)·Ry(ry)·Rz(rz)
with the rows

    (c2·c3, −c2·s3, s2)
    (c1·s3 + s1·s2·c3, c1·c3 − s1·s2·s3, −s1·c2)
    (s1·s3 − c1·s2·c3, s1·c3 + c1·s2·s3, c1·c2).

With --write EXAMPLES DATA the script writes the two input files: EXAMPLES/lokal_bau.mka with
the local coordinates in the local frame (the example network), and DATA/lokal_bau_karte.mka
whose local frame is the map itself (the transformation starts at the identity). The frames differ by a shift and a turn
about the vertical only, so the directions, zenith angles, distances and height differences
read the same in both, and the coordinates of the corners turn as a whole. Without --write it
adjusts both files' data by Gauss-Newton with its own Jacobian (five-point differences of
its own model) and prints the adjusted map coordinates, s0 and the
standard deviations of the map points.
"""
import sys

import numpy as np

RHO = np.pi / 200.0

# Truth: map coordinates (north, east, height).
CONTROL = {1: (5000.000, 2000.000, 250.000), 2: (5130.000, 2010.000, 251.500), 3: (5060.000, 2140.000, 249.200)}
CORNERS = {10: (5040.120, 2050.310, 252.100), 11: (5072.480, 2058.870, 252.300),
           12: (5065.050, 2087.140, 258.950), 13: (5032.690, 2078.580, 258.700)}
# Local frame A from the map: shift and turn about the vertical, no scale.
T_TRUE = np.array([2040.0, 5030.0, 240.0, 0.0, 0.0, 37.5 * RHO, 1.0])

SIG_COORD, SIG_H, SIG_V, SIG_S, SIG_h = 0.003, 0.0005, 0.0010, 0.002, 0.002


def rotation(o, p, k):
    s1, c1, s2, c2, s3, c3 = np.sin(o), np.cos(o), np.sin(p), np.cos(p), np.sin(k), np.cos(k)
    return np.array([[c2 * c3, -c2 * s3, s2],
                     [c1 * s3 + s1 * s2 * c3, c1 * c3 - s1 * s2 * s3, -s1 * c2],
                     [s1 * s3 - c1 * s2 * c3, s1 * c3 + c1 * s2 * s3, c1 * c2]])


def to_local(t, X):
    return rotation(t[3], t[4], t[5]) @ (X - t[:3]) / t[6]


def enu(nnh):
    return np.array([nnh[1], nnh[0], nnh[2]])


def bearing_gon(a, b):
    t = np.arctan2(b[0] - a[0], b[1] - a[1])
    return (t % (2 * np.pi)) / RHO


# Observations: (kind, frame, names, sigma). frame "L" local, "M" map.
LOCAL_POINTS = [1, 2, 3, 10, 11, 12, 13]
SETUP_TARGETS = [11, 12, 13, 1]
MAP_TARGETS = [10, 11, 12, 13]


def observation_list():
    obs = []
    for p in SETUP_TARGETS:
        obs += [("H", p), ("V", p), ("S", p)]
    for p in LOCAL_POINTS:
        obs += [("Re", p), ("Ho", p), ("hoe", p)]
    for p in MAP_TARGETS:
        obs += [("Smap", p), ("hmap", p)]
    return obs


SIGMA = {"H": SIG_H, "V": SIG_V, "S": SIG_S, "Re": SIG_COORD, "Ho": SIG_COORD, "hoe": SIG_COORD,
         "Smap": SIG_S, "hmap": SIG_h}


def model(u, t_given=None):
    """Computed observations for the unknowns u = corners (N, E, H)·4, t (7), orientation."""
    pts = {k: enu(v) for k, v in CONTROL.items()}
    for i, k in enumerate(sorted(CORNERS)):
        pts[k] = np.array([u[3 * i + 1], u[3 * i], u[3 * i + 2]])
    t = u[12:19]
    o = u[19]
    loc = {k: to_local(t, X) for k, X in pts.items()}
    out = []
    for kind, p in observation_list():
        if kind in ("H", "V", "S"):
            a, b = loc[10], loc[p]
            s = np.hypot(b[0] - a[0], b[1] - a[1])
            if kind == "H":
                out.append(bearing_gon(a, b) - o)
            elif kind == "V":
                out.append(np.arctan2(s, b[2] - a[2]) / RHO)
            else:
                out.append(s)
        elif kind in ("Re", "Ho", "hoe"):
            out.append(loc[p][("Re", "Ho", "hoe").index(kind)])
        elif kind == "Smap":
            a, b = pts[1], pts[p]
            out.append(np.hypot(b[0] - a[0], b[1] - a[1]))
        else:
            out.append(pts[p][2] - pts[1][2])
    return np.array(out)


def truth_vector(t):
    u = []
    for k in sorted(CORNERS):
        u += list(CORNERS[k])
    return np.array(u + list(t) + [0.0])


def simulate():
    """Observed values in frame A (local) and frame B (map), the same noise in both."""
    rng = np.random.default_rng(20261213)
    obs = observation_list()
    u_a = truth_vector(T_TRUE)
    u_a[19] = 0.0
    l_a = model(u_a)
    noise = np.array([rng.normal(0.0, SIGMA[k]) for k, _ in obs])
    l_a = np.round(l_a + noise, 5)
    # Frame B: the local coordinates turned back into the map, their noise turned with them;
    # everything else reads the same.
    l_b = l_a.copy()
    R = rotation(*T_TRUE[3:6])
    for p in LOCAL_POINTS:
        idx = [obs.index((k, p)) for k in ("Re", "Ho", "hoe")]
        X = R.T @ l_a[idx] * T_TRUE[6] + T_TRUE[:3]
        l_b[idx] = X
    # The directions: in the map frame the bearing differs by rz, the orientation takes it.
    # The turned coordinates keep nine decimals, so that both files hold the same data.
    return l_a, np.round(l_b, 9)


# Five-point differences (differences of the model against its value at u, so that the
# branch of the directions is that of u): coordinates, translations and the orientation in
# millimetres, rotations in microradians, the scale by 1e-7.
STEPS = [1e-3] * 12 + [1e-3] * 3 + [1e-6] * 3 + [1e-7] + [1e-3]


def adjust(l, u0):
    obs = observation_list()
    sig = np.array([SIGMA[k] for k, _ in obs])
    P = np.diag(1.0 / sig ** 2)
    u = u0.copy()
    for _ in range(20):
        f0 = model(u)
        w = l - f0
        for i, (k, _) in enumerate(obs):
            if k == "H":
                w[i] = (w[i] + 200.0) % 400.0 - 200.0
        A = np.zeros((len(obs), len(u)))
        for j in range(len(u)):
            h = STEPS[j]
            f = []
            for k in (2, 1, -1, -2):
                uk = u.copy()
                uk[j] += k * h
                d = model(uk) - f0
                for i, (kind, _) in enumerate(obs):
                    if kind == "H":
                        d[i] = (d[i] + 200.0) % 400.0 - 200.0
                f.append(d)
            A[:, j] = (-f[0] + 8 * f[1] - 8 * f[2] + f[3]) / (12 * h)
        N = A.T @ P @ A
        dx = np.linalg.solve(N, A.T @ P @ w)
        u = u + dx
        if np.max(np.abs(dx)) < 1e-12:
            break
    f0 = model(u)
    v = f0 - l
    for i, (k, _) in enumerate(obs):
        if k == "H":
            v[i] = (v[i] + 200.0) % 400.0 - 200.0
    r = len(obs) - len(u)
    s0 = np.sqrt(v @ P @ v / r)
    Q = np.linalg.inv(N)
    return u, s0, s0 * np.sqrt(np.diag(Q)), r


def fmt_gon(radians):
    return "%.6f" % (radians / RHO)


def write_file(path, l, t_start, ori_start, title, decimals):
    obs = observation_list()
    val = dict(zip(obs, l))
    lines = ["; %s" % title,
             'Projekt = "Gebaeudeaufnahme im lokalen System"',
             "ZielweitenTyp = Standardabweichung",
             ".Unbekannte"]
    for k, (n, e, h) in CONTROL.items():
        lines.append("P %d 00 %.3f %.3f" % (k, n, e))
        lines.append("H %d 0 %.3f" % (k, h))
    # Approximate corners: the truth rounded to decimetres.
    for k, (n, e, h) in CORNERS.items():
        lines.append("P %d 11 %.1f %.1f" % (k, n, e))
        lines.append("H %d 1 %.1f" % (k, h))
    lines.append("T Bau 1111111 %.3f %.3f %.3f %s %s %s %.6f" % (
        t_start[0], t_start[1], t_start[2], fmt_gon(t_start[3]), fmt_gon(t_start[4]), fmt_gon(t_start[5]),
        t_start[6]))
    lines.append(".End")
    lines.append(".Beobachtungen")
    lines += ["s H %.4f" % SIG_H, "s V %.4f" % SIG_V, "s S %.3f" % SIG_S, "s h %.3f" % SIG_h,
              "s Re %.3f" % SIG_COORD, "s Ho %.3f" % SIG_COORD, "s hoe %.3f" % SIG_COORD]
    lines.append("; im Kartensystem: Strecken und Hoehenunterschiede von Festpunkt 1")
    lines.append("S 1 00 0.0 0.0")
    for p in MAP_TARGETS:
        lines.append("M %d S %.5f" % (p, val[("Smap", p)]))
        lines.append("M %d h %.5f" % (p, val[("hmap", p)]))
    lines.append("; im lokalen System Bau")
    lines.append("y Bau")
    lines.append("S 10 10 %.4f 0.0" % ori_start)
    for p in SETUP_TARGETS:
        lines.append("M %d H %.5f" % (p, val[("H", p)] % 400.0))
        lines.append("M %d V %.5f" % (p, val[("V", p)]))
        lines.append("M %d S %.5f" % (p, val[("S", p)]))
    for p in LOCAL_POINTS:
        for k in ("Re", "Ho", "hoe"):
            lines.append("%s %d %.*f" % (k, p, decimals, val[(k, p)]))
    lines.append("y global")
    lines.append(".End")
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(lines) + "\n")


def start_vector(t_start, ori):
    u = []
    for k in sorted(CORNERS):
        n, e, h = CORNERS[k]
        u += [round(n, 1), round(e, 1), round(h, 1)]
    return np.array(u + list(t_start) + [ori])


def main():
    l_a, l_b = simulate()
    # Frame A starts from a rough transformation; frame B from the identity.
    t_a = np.array([2040.5, 5029.5, 240.2, 0.0, 0.0, 37.0 * RHO, 1.0])
    t_b = np.array([0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0])
    if len(sys.argv) == 4 and sys.argv[1] == "--write":
        write_file(sys.argv[2] + "/lokal_bau.mka", l_a, t_a, 0.0,
                   "Gebaeude im lokalen System, Festpunkte 1 bis 3 im Kartensystem", 5)
        write_file(sys.argv[3] + "/lokal_bau_karte.mka", l_b, t_b, 0.0,
                   "Dasselbe Gebaeude, lokale Koordinaten schon im Kartensystem", 9)
        return
    np.set_printoptions(precision=10)
    for name, l, t0 in (("lokal_bau", l_a, t_a), ("lokal_bau_karte", l_b, t_b)):
        u, s0, sd, r = adjust(l, start_vector(t0, 0.0))
        print("%s: r %d s0 %.12f" % (name, r, s0))
        print("  point  north  east  height (m), their standard deviations (mm)")
        for i, k in enumerate(sorted(CORNERS)):
            print("  {%d, %.7f, %.7f, %.7f, %.5f, %.5f, %.5f}," % (
                k, u[3 * i], u[3 * i + 1], u[3 * i + 2], 1000 * sd[3 * i], 1000 * sd[3 * i + 1], 1000 * sd[3 * i + 2]))
        print("  t", u[12:15], "rot gon", u[15:18] / RHO, "m", u[18], "ori", u[19])


if __name__ == "__main__":
    main()
