#!/usr/bin/python3
"""Simulates an instrument calibration and adjusts its distance part independently.

Writes two input files from chosen true values:

  examples/kalibrierung.mka
      A calibration baseline of seven pillars with known coordinates: every pillar-to-pillar
      distance measured once by a distance meter whose additive constant k0 is 3 mm and whose
      scale km is 1 + 5 ppm (observed = (s - k0)/km), with normally distributed noise of
      0.3 mm (fixed seed) and rounded to 0.1 mm; and one set-up on the first pillar measured in
      both faces to six targets at different elevations, by a theodolite with a collimation
      error of 12 mgon and a trunnion-axis error of 25 mgon, directions with noise of 0.15 mgon
      and zenith angles with 0.3 mgon, rounded to 0.01 mgon.
  tests/runs/data/achsfehler_zwei_lagen.mka
      The same two-face set-up without noise, rounded to 1e-7 gon.

The theodolite is modelled as a telescope, not by the correction formulas: its trunnion axis
T = (cos kf, 0, -sin kf) is tilted by kf (x across the sight, y along the circle's zero, z up),
its line of sight makes the angle 90 deg - zf with T, and tilted by e about T it looks along
L = cos zf (cos e (0, 1, 0) + sin e (sin kf, 0, cos kf)) + sin zf T. For a target of bearing t
and zenith angle z the tilt e is found from L_z = cos z; the sight is then turned by
d = atan2(L_x, L_y) from the circle's zero, so the circle reads t + d - o; the vertical circle
reads 90 deg - e. In the second face zf and kf change sign, the circle reads 200 gon more and the
vertical circle 400 gon - the first-face reading.

The distance part is adjusted here by ordinary least squares in the linear form
observed = a s + b (a = 1/km, b = -k0/km), which has the same solution as the program's
Gauss-Newton in km and k0; the standard deviations follow by propagation through
km = 1/a, k0 = -b/a. Printed: k0, km, their cofactors' square roots (weights 1/0.0003^2) and
the true values.

Run from the repository root: /usr/bin/python3 tools/simulate_instrument_calibration.py
"""
import math

import numpy as np

RHO = math.pi / 200.0
rng = np.random.default_rng(20261213)

# --- the baseline ---------------------------------------------------------------------------------
K0_TRUE = 0.003
KM_TRUE = 1.000005
SIGMA_DIST = 0.0003
ORIGIN = (5000.000, 2000.000)
AZIMUTH = 57.3 * RHO
CHAINAGE = [0.0, 28.421, 75.963, 139.207, 219.688, 321.354, 449.512]
PILLARS = []
for i, c in enumerate(CHAINAGE):
    north = round(ORIGIN[0] + c * math.cos(AZIMUTH), 4)
    east = round(ORIGIN[1] + c * math.sin(AZIMUTH), 4)
    PILLARS.append(("B%d" % i, north, east))
PILLAR_HEIGHT = 250.000

# --- the theodolite ----------------------------------------------------------------------------------
ZF_TRUE = 0.012  # gon
KF_TRUE = 0.025  # gon
ORIENTATION = 12.3456  # gon, both faces
INSTRUMENT_HEIGHT = 1.5
SIGMA_DIR = 0.00015
SIGMA_ZEN = 0.0003
# target: bearing (gon), horizontal distance (m), zenith angle (gon) from the instrument
TARGETS = [(20.0, 40.0, 70.0), (85.0, 65.0, 85.0), (150.0, 90.0, 95.0), (215.0, 55.0, 108.0),
           (290.0, 120.0, 118.0), (350.0, 75.0, 128.0)]


def target_points():
    _, n0, e0 = PILLARS[0]
    points = []
    for k, (t, s, z) in enumerate(TARGETS):
        north = round(n0 + s * math.cos(t * RHO), 4)
        east = round(e0 + s * math.sin(t * RHO), 4)
        height = round(PILLAR_HEIGHT + INSTRUMENT_HEIGHT + s / math.tan(z * RHO), 4)
        points.append(("Z%d" % (k + 1), north, east, height))
    return points


def readings(zf_gon, kf_gon, bearing, zenith):
    """Circle and vertical-circle readings (gon) of a sight of that bearing and zenith angle."""
    zf, kf = zf_gon * RHO, kf_gon * RHO
    sin_e = (math.cos(zenith) + math.sin(zf) * math.sin(kf)) / (math.cos(zf) * math.cos(kf))
    e = math.asin(sin_e)
    T = np.array([math.cos(kf), 0.0, -math.sin(kf)])
    L = math.cos(zf) * (math.cos(e) * np.array([0.0, 1.0, 0.0])
                        + math.sin(e) * np.array([math.sin(kf), 0.0, math.cos(kf)])) + math.sin(zf) * T
    assert abs(L[2] - math.cos(zenith)) < 1e-14
    turn = math.atan2(L[0], L[1])
    return (bearing + turn) / RHO % 400.0, (math.pi / 2.0 - e) / RHO


def two_face_lines(points, noise, digits):
    """The observation lines of the two set-ups on B0 (faces I and II)."""
    _, n0, e0 = PILLARS[0]
    h0 = PILLAR_HEIGHT + INSTRUMENT_HEIGHT
    lines = []
    for face, (set_name, sign) in enumerate((("AXI", 1.0), ("AXII", -1.0))):
        lines.append("S B0 10 0.0 %.3f %s          ; %s. Lage" % (INSTRUMENT_HEIGHT, set_name, "I" * (face + 1)))
        for name, north, east, height in points:
            bearing = math.atan2(east - e0, north - n0) % (2.0 * math.pi)
            zenith = math.atan2(math.hypot(north - n0, east - e0), height - h0)
            circle, vertical = readings(sign * ZF_TRUE, sign * KF_TRUE, bearing, zenith)
            direction = (circle - ORIENTATION + (noise * rng.normal(0.0, SIGMA_DIR) if noise else 0.0)) % 400.0
            vertical += noise * rng.normal(0.0, SIGMA_ZEN) if noise else 0.0
            if face == 0:
                lines.append("M %s H  %.*f" % (name, digits, direction))
                lines.append("M %s V  %.*f" % (name, digits, vertical))
            else:
                # Entered as read in the second face: H2 takes the 200 gon off again, and a
                # zenith angle above 200 gon is turned back into the first face.
                lines.append("M %s H2 %.*f" % (name, digits, (direction + 200.0) % 400.0))
                lines.append("M %s V  %.*f" % (name, digits, 400.0 - vertical))
    return lines


def axis_records():
    return ["c AXI 11 0.0 0.0                ; Zielachsfehler, Kippachsfehler der I. Lage",
            "c AXII 11 0.0 0.0               ; dieselben in der II. Lage"]


def axis_ties():
    # Both faces see the same errors with opposite signs: zf_I + zf_II = 0, kf_I + kf_II = 0.
    return ["s dCollimationAxisError 0.00001", "s dTrunnionAxisError 0.00001",
            "dCollimationAxisError AXI AXII 0.0", "dTrunnionAxisError AXI AXII 0.0"]


def point_lines(points):
    out = ["P %s 00 %.4f %.4f" % (n, x, y) for n, x, y in PILLARS]
    out.append("H B0 0 %.4f" % PILLAR_HEIGHT)
    for n, x, y, h in points:
        out.append("P %s 00 %.4f %.4f" % (n, x, y))
        out.append("H %s 0 %.4f" % (n, h))
    return out


def baseline():
    """Observation lines of the baseline and the independent least-squares solution."""
    lines, s_true, observed = [], [], []
    for i in range(len(PILLARS) - 1):
        lines.append("S B%d 00 0.0" % i)
        for j in range(i + 1, len(PILLARS)):
            s = math.hypot(PILLARS[j][1] - PILLARS[i][1], PILLARS[j][2] - PILLARS[i][2])
            value = round((s - K0_TRUE) / KM_TRUE + rng.normal(0.0, SIGMA_DIST), 4)
            lines.append("M B%d S.EDM %.4f" % (j, value))
            s_true.append(s)
            observed.append(value)
    A = np.column_stack([np.array(s_true), np.ones(len(s_true))])
    y = np.array(observed)
    N = A.T @ A / SIGMA_DIST**2
    a, b = np.linalg.solve(N, A.T @ y / SIGMA_DIST**2)
    Qab = np.linalg.inv(N)
    km, k0 = 1.0 / a, -b / a
    J = np.array([[-1.0 / a**2, 0.0], [b / a**2, -1.0 / a]])  # d(km, k0)/d(a, b)
    Q = J @ Qab @ J.T
    v = A @ np.array([a, b]) - y
    return lines, km, k0, Q, float(v @ v) / SIGMA_DIST**2, len(y) - 2


def write(path, head, body):
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(head + body) + "\n")


def main():
    points = target_points()
    lines, km, k0, Q, vtpv, r = baseline()
    example = ["; Kalibrierung: Basislinie B0..B6 mit bekannten Pfeilerkoordinaten fuer Additionskonstante",
               "; und Massstab des Distanzmessers EDM, dazu ein Standpunkt auf B0 in zwei Lagen fuer",
               "; Zielachs- und Kippachsfehler des Theodoliten (tools/simulate_instrument_calibration.py)",
               'Projekt = "Instrumentenkalibrierung"',
               ".Unbekannte"] + point_lines(points) + [
               "a EDM 11 1.0 0.0                ; Massstab km, Additionskonstante k0"] + axis_records() + [
               ".End", ".Beobachtungen",
               "s S %.4f" % SIGMA_DIST, "s H %.5f" % SIGMA_DIR, "s H2 %.5f" % SIGMA_DIR, "s V %.4f" % SIGMA_ZEN] + \
        lines + two_face_lines(points, 1.0, 5) + axis_ties() + [".End"]
    write("examples/kalibrierung.mka", example, [])
    exact = ["; Ein Standpunkt in zwei Lagen, Zielachsfehler 12 mgon, Kippachsfehler 25 mgon, ohne",
             "; Rauschen (tools/simulate_instrument_calibration.py)",
             'Projekt = "Achsfehler aus zwei Lagen"',
             ".Unbekannte"] + point_lines(points) + axis_records() + [
             ".End", ".Beobachtungen",
             "s H %.5f" % SIGMA_DIR, "s H2 %.5f" % SIGMA_DIR, "s V %.4f" % SIGMA_ZEN] + \
        two_face_lines(points, 0.0, 7) + axis_ties() + [".End"]
    write("tests/runs/data/achsfehler_zwei_lagen.mka", exact, [])
    print("k0 %.10f sqrt_q %.10e true %.4f" % (k0, math.sqrt(Q[1, 1]), K0_TRUE))
    print("km %.12f sqrt_q %.10e true %.6f" % (km, math.sqrt(Q[0, 0]), KM_TRUE))
    print("baseline vtpv %.6f redundancy %d" % (vtpv, r))
    print("zf %.4f kf %.4f orientation %.4f" % (ZF_TRUE, KF_TRUE, ORIENTATION))


if __name__ == "__main__":
    main()
