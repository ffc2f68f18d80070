#!/usr/bin/python3
"""Writes the example networks under examples/ from chosen true coordinates.

Observations are computed from the true coordinates and disturbed by normally distributed
noise of their a-priori standard deviation (fixed seed), then rounded to the digits a field
book holds (0.1 mgon, 0.1 mm). The approximate coordinates of the new points are the true ones
moved by a few decimetres, so that the adjustment has to iterate.

Run from the repository root: /usr/bin/python3 tools/make_examples.py
"""
import math
import random

RHO = math.pi / 200.0
rng = random.Random(20261212)

# north (Hochwert), east (Rechtswert), height
TRUE = {
    "1": (5000.000, 2000.000, 251.200),
    "2": (5020.000, 2900.000, 248.700),
    "3": (5600.000, 2450.000, 262.350),
    "4": (4420.000, 2380.000, 240.100),
    "5": (5450.000, 1700.000, 258.800),
    "6": (4600.000, 3100.000, 244.450),
}
FIXED = ["1", "2"]
NEW = ["3", "4", "5", "6"]
SHIFT = {"3": (0.31, -0.22, 0.05), "4": (-0.18, 0.27, -0.04), "5": (0.25, 0.19, 0.03), "6": (-0.29, -0.21, -0.06)}

SIGMA_DIR = 0.0005  # gon
SIGMA_DIST_A = 0.002  # m
SIGMA_DIST_B = 2e-6  # m per m
SIGMA_ZEN = 0.0010  # gon
SIGMA_H_A = 0.0002  # m
SIGMA_H_B = 0.001  # m per sqrt(km)

STATIONS = {
    "1": ["2", "3", "4", "5"],
    "2": ["1", "3", "4", "6"],
    "3": ["5", "1", "2", "6"],
    "4": ["1", "2", "6", "5"],
    "5": ["3", "1", "4"],
    "6": ["2", "4", "3"],
}
ORIENTATION = {"1": 12.3456, "2": 101.2222, "3": 250.5000, "4": 333.0001, "5": 77.7777, "6": 5.4321}
INSTRUMENT = {k: 1.500 + 0.05 * i for i, k in enumerate(sorted(TRUE))}
TARGET = 1.60


def bearing(a, b):
    dx = TRUE[b][0] - TRUE[a][0]
    dy = TRUE[b][1] - TRUE[a][1]
    t = math.atan2(dy, dx)
    if t < 0:
        t += 2 * math.pi
    return t / RHO


def horizontal(a, b):
    return math.hypot(TRUE[b][0] - TRUE[a][0], TRUE[b][1] - TRUE[a][1])


def noisy(value, sigma):
    return value + rng.gauss(0.0, sigma)


def approx(name, k):
    value = TRUE[name][k]
    return value + SHIFT[name][k] if name in SHIFT else value


def point_lines(flags_new, datum_section=False, heights=False):
    lines = []
    for name in sorted(TRUE):
        fixed = name in FIXED
        flags = "00" if fixed else flags_new
        lines.append("P %s %s %10.4f %10.4f" % (name, flags, approx(name, 0), approx(name, 1)))
    if heights:
        for name in sorted(TRUE):
            flags = "0" if name in FIXED else "1"
            lines.append("H %s %s %9.4f" % (name, flags, approx(name, 2)))
    return lines


def direction_lines(with_distances, with_zenith=False):
    lines = []
    for station, targets in STATIONS.items():
        i = INSTRUMENT[station] if with_zenith else 0.0
        lines.append("S %s 10 0.0 %.3f" % (station, i) if with_zenith else "S %s 1 0.0" % station)
        for target in targets:
            direction = (bearing(station, target) - ORIENTATION[station]) % 400.0
            lines.append("M %-3s H %10.4f" % (target, noisy(direction, SIGMA_DIR)))
            s = horizontal(station, target)
            if with_zenith:
                dh = TRUE[target][2] + TARGET - TRUE[station][2] - i
                zenith = math.atan2(s, dh) / RHO
                slope = math.hypot(s, dh)
                lines.append("M %-3s V %10.4f" % (target, noisy(zenith, SIGMA_ZEN)))
                lines.append("M %-3s D %10.4f" % (target, noisy(slope, SIGMA_DIST_A + SIGMA_DIST_B * slope)))
            elif with_distances and station < target:
                lines.append("M %-3s S %10.4f" % (target, noisy(s, SIGMA_DIST_A + SIGMA_DIST_B * s)))
    return lines


def write(path, lines):
    with open(path, "w", encoding="latin-1") as out:
        out.write("\n".join(lines) + "\n")


def network_2d(path, free):
    lines = [
        "; Lagenetz mit Richtungen und Strecken" + (" als freies Netz (Aufruf mit -f)" if free else ", Festpunkte 1 und 2"),
        'Projekt = "Beispielnetz Lage%s"' % (" frei" if free else ""),
        ".Datumspunkte" if free else ".Unbekannte",
    ]
    lines += point_lines("11")
    lines += [".End", ".Beobachtungen",
              "s H %.4f" % SIGMA_DIR,
              "s S %.3f %.6f" % (SIGMA_DIST_A, SIGMA_DIST_B)]
    lines += direction_lines(True)
    lines += [".End"]
    write(path, lines)


def network_levelling(path):
    lines = ["; Nivellementnetz: Hoehenunterschiede, Festpunkte 1 und 2",
             'Projekt = "Beispielnetz Hoehe"',
             "ZielweitenTyp = km",
             ".Unbekannte"]
    for name in sorted(TRUE):
        flags = "0" if name in FIXED else "1"
        lines.append("H %s %s %9.4f" % (name, flags, approx(name, 2)))
    lines += [".End", ".Beobachtungen", "s h %.4f %.4f" % (SIGMA_H_A, SIGMA_H_B)]
    lines.append("S 1 0 0.0")
    sections = [("1", "3"), ("3", "5"), ("5", "1"), ("1", "4"), ("4", "2"), ("2", "6"), ("6", "4"), ("2", "3"), ("3", "6")]
    for a, b in sections:
        lines.append("S %s 0 0.0" % a)
        km = horizontal(a, b) / 1000.0
        dh = TRUE[b][2] - TRUE[a][2]
        # In the "km" model the individual field carries the length of the line in km.
        lines.append("M %-3s h %9.4f %.3f" % (b, noisy(dh, SIGMA_H_A + SIGMA_H_B * math.sqrt(km)), km))
    lines[lines.index("S 1 0 0.0")] = "; je Linie ein Standpunkt auf ihrem Anfangspunkt"
    lines += [".End"]
    write(path, lines)


def network_3d(path):
    lines = ["; 3D-Netz: Richtungen, Zenitwinkel und Schraegstrecken, Festpunkte 1 und 2",
             'Projekt = "Beispielnetz 3D"',
             "t = %.2f" % TARGET,
             ".Unbekannte"]
    lines += point_lines("11", heights=True)
    lines += [".End", ".Beobachtungen",
              "s H %.4f" % SIGMA_DIR,
              "s V %.4f" % SIGMA_ZEN,
              "s D %.3f %.6f" % (SIGMA_DIST_A, SIGMA_DIST_B)]
    lines += direction_lines(False, with_zenith=True)
    lines += [".End"]
    write(path, lines)


def network_condition(path):
    lines = ["; Lagenetz mit einer Bedingung: die Strecke 3-4 ist bekannt",
             'Projekt = "Beispielnetz Bedingung"',
             ".Unbekannte"]
    lines += point_lines("11")
    lines.append("p S34 0 %.4f" % horizontal("3", "4"))
    lines += [".End", ".Beobachtungen",
              "s H %.4f" % SIGMA_DIR,
              "s S %.3f %.6f" % (SIGMA_DIST_A, SIGMA_DIST_B)]
    lines += direction_lines(True)
    lines += [".End", ".Bedingungsgleichungen", "B E S34 3 4", ".End"]
    write(path, lines)


# --- shapes: a façade plane, a dome and a manhole ring measured polar from two set-ups, in a
# site frame whose origin lies at the object (the plane's values are then of order 0.1, which
# the fixed steps of their numerical partials need).
SHAPE_STATIONS = {"1": (0.000, 0.000, 0.000), "2": (0.000, 20.000, 0.500)}
SHAPE_INSTRUMENT = {"1": 1.520, "2": 1.480}
SHAPE_ORIENTATION = {"1": 17.4321, "2": 283.1234}
SHAPE_SIGMA = {"H": 0.0003, "V": 0.0005, "D": (0.001, 1e-6), "shape": 0.001}


def shape_points():
    """True points (north, east, height) on the wall north = 12, on the dome (centre north 20,
    east 10, height 8, radius 3, upper half) and on the ring (centre north 5, east 10, r 0.4)."""
    points = {}
    for i, (e, h) in enumerate([(2.5, 0.8), (6.0, 5.5), (11.0, 1.2), (15.5, 4.7), (17.8, 2.3)]):
        points["F%d" % (i + 1)] = (12.0, e, h)
    for i, (azimuth, elevation) in enumerate([(170, 20), (200, 55), (230, 15), (260, 35), (140, 40), (200, 90)]):
        a, b = azimuth * RHO, elevation * RHO
        points["K%d" % (i + 1)] = (20.0 + 3.0 * math.cos(b) * math.cos(a), 10.0 + 3.0 * math.cos(b) * math.sin(a),
                                   8.0 + 3.0 * math.sin(b))
    for i, azimuth in enumerate([10, 110, 190, 320]):
        a = azimuth * RHO
        points["R%d" % (i + 1)] = (5.0 + 0.4 * math.cos(a), 10.0 + 0.4 * math.sin(a), 0.05)
    return points


def network_shapes(path):
    points = shape_points()
    lines = ["; Formen: Fassadenebene, Kuppel und Schachtring, polar von zwei Festpunkten gemessen",
             'Projekt = "Beispiel Formen"',
             "t = 0.00",
             ".Unbekannte"]
    for name, (n, e, h) in SHAPE_STATIONS.items():
        lines += ["P %s 00 %9.4f %9.4f" % (name, n, e), "H %s 0 %8.4f" % (name, h)]
    for name, (n, e, h) in points.items():
        lines += ["P %-3s 11 %9.4f %9.4f" % (name, n + 0.03, e - 0.02), "H %-3s 1 %8.4f" % (name, h + 0.02)]
    lines += ["; Kuppelmitte KM, Ringmitte RM und die Parameter der Formen: Naeherungswerte",
              "P KM 11 20.1000 9.9000", "H KM 1 8.1000", "P RM 11 5.0200 9.9800",
              "p rK 1 2.95", "p rR 1 0.41", "p Wand 111 0.0010 0.0840 0.0010"]
    lines += [".End", ".Beobachtungen",
              "s H %.4f" % SHAPE_SIGMA["H"], "s V %.4f" % SHAPE_SIGMA["V"], "s D %.3f %.6f" % SHAPE_SIGMA["D"]]
    for station, (sn, se, sh) in SHAPE_STATIONS.items():
        i = SHAPE_INSTRUMENT[station]
        lines.append("S %s 10 0.0 %.3f" % (station, i))
        targets = [t for t in SHAPE_STATIONS if t != station] + list(points)
        for target in targets:
            tn, te, th = SHAPE_STATIONS.get(target) or points[target]
            dn, de, dh = tn - sn, te - se, th - sh - i
            s = math.hypot(dn, de)
            direction = (math.atan2(de, dn) / RHO - SHAPE_ORIENTATION[station]) % 400.0
            lines.append("M %-3s H %10.4f" % (target, noisy(direction, SHAPE_SIGMA["H"])))
            if target in points:
                slope = math.hypot(s, dh)
                a, b = SHAPE_SIGMA["D"]
                lines.append("M %-3s V %10.4f" % (target, noisy(math.atan2(s, dh) / RHO, SHAPE_SIGMA["V"])))
                lines.append("M %-3s D %10.4f" % (target, noisy(slope, a + b * slope)))
    lines += ["; die Punkte liegen auf ihren Formen (Abstand 0, je 1 mm)", "s Ebene %.3f" % SHAPE_SIGMA["shape"],
              "s Kugel %.3f" % SHAPE_SIGMA["shape"], "s Kreis %.3f" % SHAPE_SIGMA["shape"]]
    lines += ["Ebene Wand %s 0.0" % name for name in points if name.startswith("F")]
    lines += ["Kugel rK KM %s 0.0" % name for name in points if name.startswith("K")]
    lines += ["Kreis rR RM %s 0.0" % name for name in points if name.startswith("R")]
    lines += [".End"]
    write(path, lines)


if __name__ == "__main__":
    network_2d("examples/netz2d.mka", free=False)
    network_2d("examples/netz2d_frei.mka", free=True)
    network_levelling("examples/nivellement.mka")
    network_3d("examples/netz3d.mka")
    network_condition("examples/bedingung.mka")
    network_shapes("examples/formen.mka")
