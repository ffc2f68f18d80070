#!/usr/bin/python3
"""An independent bundle adjustment of image coordinates, for checking the program's camera
model; and the generator of the photogrammetric test and example networks.

Written with numpy from the camera model's formulas alone:

  d = P - O                      object point minus projection centre, (east, north, height)
  R = R(a1, a2, a3)              rotation matrix of the "RotationsMatrixTyp" in force:
      OmegaPhiKappa    R = R1(a1) R2(a2) R3(a3) with the elementary rotations
                       R1(a) = [[1,0,0],[0,c,-s],[0,s,c]], R2(a) = [[c,0,s],[0,1,0],[-s,0,c]],
                       R3(a) = [[c,-s,0],[s,c,0],[0,0,1]]
      AzimuthTiltSwing rows (-c1c3 - s1c2s3, c1s3 - s1c2c3, -s1s2),
                            (s1c3 - c1c2s3, -s1s3 - c1c2c3, -c1s2), (-s2s3, -s2c3, c2)
      AxisAngle        R = cos a3 I + (1 - cos a3) u u^T - sin a3 [u]x, the rotation by -a3
                       about u = (sin a1 sin a2, cos a1 sin a2, cos a2) ([u]x the cross-product
                       matrix of u), so that r12 = sin a3 u3 + (1 - cos a3) u1 u2
  q = R^T d                      the point in the camera's axes
  u = c q1/q3,  v = (c + cy) q2/q3
  r = sqrt(u^2 + v^2),  k = K1 r + K2 r^2 + K3 r^3 + K4 r^4
  x = px0 + u + k u + P1 (2u^2 + r^2) + 2 P2 u v - C1 u + C2 v
  y = py0 + v + k v + 2 P1 u v + P2 (2v^2 + r^2) + C2 v

The Jacobian comes from complex-step differentiation (exact to rounding); Gauss-Newton runs
until the increments vanish. Weights P = 1/sigma^2 from the groups ("s px SIGMA", "s py
SIGMA") or a sigma on the observation line.

Usage:
  /usr/bin/python3 tools/independent_bundle.py adjust FILE
      reads the part of the input language such a network uses: "P name flags north east",
      "H name flag height", "C name flags cx cy px0 py0 K1 K2 K3 K4 P1 P2 C1 C2",
      "p name flags a1 a2 a3" (rotation angles in gon), "I centre camera rotation",
      "s px|py sigma", "px point value [sigma]", "py point value [sigma]" and the
      "RotationsMatrixTyp" setting; flags are 0/1 per component (1 = unknown).
      Output (stdout), one item per line:
        s0 <a posteriori standard deviation of unit weight>
        redundancy <n - u>
        camera <component> <value> <sd>           unknown camera values
        rotation <name> <index 1..3> <gon> <sd gon>
        point <name> <east|north|height> <value> <sd>
  /usr/bin/python3 tools/independent_bundle.py make SEED NOISE [TYPE] > FILE
      writes a target field imaged by five photos from the true values below, with normal
      noise of NOISE (image units, mm) from numpy's generator with SEED (0 for exact
      observations, written with 12 decimals), start values off the true ones, and TYPE the
      rotation type (0, 1 or 2, default 0). Comment lines "; wahr C|R|P name values" give the
      true camera values, rotations (gon) and coordinates (east, north, height).
"""
import math
import sys

import numpy as np

RHO = math.pi / 200.0
TYPES = ["OmegaPhiKappa", "AzimuthTiltSwing", "AxisAngle"]
CAMERA_NAMES = ["cx", "cy", "px0", "py0", "K1", "K2", "K3", "K4", "P1", "P2", "C1", "C2"]


def rotation(kind, a):
    """R of the rotation type for angles a (3 values, or 3 arrays: R then has shape 3 x 3 x n)."""
    s1, s2, s3 = np.sin(a[0]), np.sin(a[1]), np.sin(a[2])
    c1, c2, c3 = np.cos(a[0]), np.cos(a[1]), np.cos(a[2])
    one, zero = np.ones_like(c1), np.zeros_like(c1)
    if kind == 1:
        return np.array([[-c1 * c3 - s1 * c2 * s3, c1 * s3 - s1 * c2 * c3, -s1 * s2],
                         [s1 * c3 - c1 * c2 * s3, -s1 * s3 - c1 * c2 * c3, -c1 * s2],
                         [-s2 * s3, -s2 * c3, c2]])
    if kind == 2:
        u = [s1 * s2, c1 * s2, c2]
        K = [[zero, -u[2], u[1]], [u[2], zero, -u[0]], [-u[1], u[0], zero]]
        return np.array([[c3 * (i == j) + (1 - c3) * u[i] * u[j] - s3 * K[i][j] for j in range(3)]
                         for i in range(3)])
    R1 = np.array([[one, zero, zero], [zero, c1, -s1], [zero, s1, c1]])
    R2 = np.array([[c2, zero, s2], [zero, one, zero], [-s2, zero, c2]])
    R3 = np.array([[c3, -s3, zero], [s3, c3, zero], [zero, zero, one]])
    return np.einsum("ij...,jk...->ik...", np.einsum("ij...,jk...->ik...", R1, R2), R3)


def image(kind, P, O, a, cam):
    """Image coordinates; P, O, a of 3 values and cam of 12, or each of those an array of n."""
    c, cy, px0, py0, K1, K2, K3, K4, P1, P2, C1, C2 = cam
    q = np.einsum("ji...,j...->i...", rotation(kind, a), P - O)  # R^T (P - O)
    u = c * q[0] / q[2]
    v = (c + cy) * q[1] / q[2]
    r = np.sqrt(u * u + v * v)
    k = K1 * r + K2 * r ** 2 + K3 * r ** 3 + K4 * r ** 4
    x = px0 + u + k * u + P1 * (2 * u * u + r * r) + 2 * P2 * u * v - C1 * u + C2 * v
    y = py0 + v + k * v + 2 * P1 * u * v + P2 * (2 * v * v + r * r) + C2 * v
    return x, y


# --- reading ---------------------------------------------------------------------------------

class Network:
    def __init__(self):
        self.kind = 0
        self.points = {}     # name -> [east, north, height]
        self.point_flags = {}  # name -> [east, north, height] unknown flags
        self.camera = {}     # name -> 12 values
        self.camera_flags = {}
        self.rotations = {}  # name -> 3 angles (radians)
        self.rotation_flags = {}
        self.sigma = {}
        self.observations = []  # (type, photo index, point, value, sigma or None)
        self.photos = []     # (centre, camera, rotation)


def flags_of(text, n):
    return [i < len(text) and text[i] == "1" for i in range(n)]


def read(path):
    net = Network()
    for raw in open(path, encoding="latin-1"):
        line = raw.split(";")[0].strip()
        w = line.split()
        if not w:
            continue
        if w[0] == "RotationsMatrixTyp" and len(w) >= 3:
            net.kind = TYPES.index(w[2].strip('"'))
        elif w[0] == "P":
            p = net.points.setdefault(w[1], [0.0, 0.0, 0.0])
            f = net.point_flags.setdefault(w[1], [False, False, False])
            p[1], p[0] = float(w[3]), float(w[4])
            fl = flags_of(w[2], 2)
            f[1], f[0] = fl[0], fl[1]
        elif w[0] == "H":
            net.points.setdefault(w[1], [0.0, 0.0, 0.0])[2] = float(w[3])
            net.point_flags.setdefault(w[1], [False, False, False])[2] = flags_of(w[2], 1)[0]
        elif w[0] == "C":
            net.camera[w[1]] = [float(v) for v in w[3:15]]
            net.camera_flags[w[1]] = flags_of(w[2], 12)
        elif w[0] == "p":
            net.rotations[w[1]] = [float(v) * RHO for v in w[3:6]]
            net.rotation_flags[w[1]] = flags_of(w[2], 3)
        elif w[0] == "I":
            net.photos.append((w[1], w[2], w[3]))
        elif w[0] == "s" and w[1] in ("px", "py"):
            net.sigma[w[1]] = float(w[2])
        elif w[0] in ("px", "py"):
            sigma = float(w[3]) if len(w) > 3 else None
            net.observations.append((w[0], len(net.photos) - 1, w[1], float(w[2]), sigma))
    return net


# --- the adjustment ----------------------------------------------------------------------------

def unknown_list(net):
    """(kind, name, component) of every unknown, in a fixed order."""
    u = []
    for name in sorted(net.camera):
        u += [("camera", name, i) for i in range(12) if net.camera_flags[name][i]]
    for name in sorted(net.rotations):
        u += [("rotation", name, i) for i in range(3) if net.rotation_flags[name][i]]
    for name in sorted(net.points):
        u += [("point", name, i) for i in range(3) if net.point_flags[name][i]]
    return u


def values(net, unknowns):
    store = {"camera": net.camera, "rotation": net.rotations, "point": net.points}
    return np.array([store[k][n][i] for k, n, i in unknowns], dtype=float)


def computed(net, unknowns, x):
    """The image coordinates of every observation for the unknowns x (complex allowed)."""
    store = {"camera": {k: np.array(v, dtype=complex) for k, v in net.camera.items()},
             "rotation": {k: np.array(v, dtype=complex) for k, v in net.rotations.items()},
             "point": {k: np.array(v, dtype=complex) for k, v in net.points.items()}}
    for (k, n, i), value in zip(unknowns, x):
        store[k][n][i] = value
    obs = net.observations
    P = np.array([store["point"][o[2]] for o in obs]).T
    O = np.array([store["point"][net.photos[o[1]][0]] for o in obs]).T
    a = np.array([store["rotation"][net.photos[o[1]][2]] for o in obs]).T
    cam = np.array([store["camera"][net.photos[o[1]][1]] for o in obs]).T
    x, y = image(net.kind, P, O, a, cam)
    return np.where(np.array([o[0] == "px" for o in obs]), x, y)


def adjust(path):
    net = read(path)
    unknowns = unknown_list(net)
    x = values(net, unknowns)
    l = np.array([o[3] for o in net.observations])
    sigma = np.array([o[4] if o[4] is not None else net.sigma[o[0]] for o in net.observations])
    P = 1.0 / sigma ** 2
    h = 1e-30
    for _ in range(100):
        f0 = computed(net, unknowns, x.astype(complex)).real
        A = np.empty((len(l), len(x)))
        for j in range(len(x)):
            xc = x.astype(complex)
            xc[j] += 1j * h
            A[:, j] = computed(net, unknowns, xc).imag / h
        N = A.T @ (P[:, None] * A)
        dx = np.linalg.solve(N, A.T @ (P * (l - f0)))
        x = x + dx
        if np.max(np.abs(dx) / np.maximum(np.abs(x), 1.0)) < 1e-15:
            break
    f0 = computed(net, unknowns, x.astype(complex)).real
    v = f0 - l
    redundancy = len(l) - len(x)
    s0 = math.sqrt(float(v @ (P * v)) / redundancy)
    Q = np.linalg.inv(N)
    print("s0 %.15e" % s0)
    print("redundancy %d" % redundancy)
    for j, (k, n, i) in enumerate(unknowns):
        sd = s0 * math.sqrt(Q[j, j])
        if k == "camera":
            print("camera %s %.15e %.15e" % (CAMERA_NAMES[i], x[j], sd))
        elif k == "rotation":
            print("rotation %s %d %.15e %.15e" % (n, i + 1, x[j] / RHO, sd / RHO))
        else:
            print("point %s %s %.15e %.15e" % (n, ("east", "north", "height")[i], x[j], sd))


# --- the generated network --------------------------------------------------------------------

# A target field on a wall (east -2..2 m, height 0..3 m, north 10 m) with targets standing out
# of it by up to 0.8 m; six of them are control points (held fixed), the others are new.
def targets():
    t = {}
    k = 0
    for row in range(4):
        for col in range(5):
            k += 1
            east = -2.0 + col * 1.0 + 0.07 * ((row * 3 + col) % 4)
            height = 0.2 + row * 0.9
            north = 10.0 - (0.8 if (row + col) % 3 == 0 else 0.25 * ((row + col) % 3))
            t["T%02d" % k] = (east, north, height)
    return t


CONTROL = ["T01", "T05", "T16", "T20", "T08", "T13"]
# Projection centres (east, north, height) and the roll of each photo about its viewing
# direction in gon; all look at the middle of the field.
STATIONS = [("F1", (-3.0, 4.0, 1.2), 0.0), ("F2", (0.0, 3.5, 1.8), 0.0), ("F3", (3.0, 4.0, 1.0), 0.0),
            ("F4", (-1.5, 4.5, 2.6), 100.0), ("F5", (1.5, 4.5, 0.3), 300.0)]
AIM = np.array([0.0, 9.7, 1.55])
# cx cy px0 py0 K1 K2 K3 K4 P1 P2 C1 C2 (mm); the unknowns are all but cy, K3, K4.
CAMERA = [35.0, 0.0, 0.12, -0.08, 2e-4, -1.0e-5, 0.0, 0.0, 1.2e-5, -2.0e-5, 1.0e-4, 5.0e-5]
CAMERA_FLAGS = "101111001111"
CAMERA_START = [35.3, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]


def look_at(centre, roll_gon):
    """R whose third column is the viewing direction, first column horizontal, turned by the
    roll about the viewing direction."""
    w = AIM - np.array(centre)
    w /= np.linalg.norm(w)
    right = np.cross(w, np.array([0.0, 0.0, 1.0]))
    right /= np.linalg.norm(right)
    up = np.cross(w, right)
    R = np.column_stack([right, up, w])
    a = roll_gon * RHO
    return R @ np.array([[math.cos(a), -math.sin(a), 0], [math.sin(a), math.cos(a), 0], [0, 0, 1]])


def angles_of(kind, R):
    """The three angles of the rotation type that give R."""
    if kind == 0:
        return [math.atan2(-R[1, 2], R[2, 2]), math.asin(R[0, 2]), math.atan2(-R[0, 1], R[0, 0])]
    if kind == 1:
        tilt = math.acos(R[2, 2])
        return [math.atan2(-R[0, 2], -R[1, 2]), tilt, math.atan2(-R[2, 0], -R[2, 1])]
    theta = math.acos(max(-1.0, min(1.0, (np.trace(R) - 1) / 2)))
    axis = np.array([R[1, 2] - R[2, 1], R[2, 0] - R[0, 2], R[0, 1] - R[1, 0]]) / (2 * math.sin(theta))
    return [math.atan2(axis[0], axis[1]), math.acos(axis[2]), theta]


def make(seed, noise, kind):
    rng = np.random.default_rng(seed)
    field = targets()
    digits = 12 if noise == 0 else 6
    out = []
    w = out.append
    w("; Kamerakalibrierung: Passpunktfeld mit %d Zielmarken, %d Fotos einer Kamera" % (len(field), len(STATIONS)))
    w("; erzeugt mit tools/independent_bundle.py make %d %g %d" % (seed, noise, kind))
    w('Projekt = "Kamerakalibrierung"')
    w("RotationsMatrixTyp = %s" % TYPES[kind])
    w(".Unbekannte")
    w("; Passpunkte (fest) und Neupunkte (Naeherungswerte um 2 cm verschoben)")
    for name, (e, n, h) in field.items():
        if name in CONTROL:
            w("P %s 00 %.4f %.4f" % (name, n, e))
            w("H %s 0 %.4f" % (name, h))
        else:
            w("P %s 11 %.4f %.4f" % (name, n + 0.02, e - 0.015))
            w("H %s 1 %.4f" % (name, h + 0.01))
    w("; Kamera: c, dc_y, Bildhauptpunkt, K1..K4, P1, P2, C1, C2 (mm)")
    w("C CAM %s %s" % (CAMERA_FLAGS, " ".join("%.6g" % v for v in CAMERA_START)))
    w("; Projektionszentren und Drehwinkel [gon] (Naeherungswerte)")
    rotations = {}
    for name, centre, roll in STATIONS:
        e, n, h = centre
        w("P %s 11 %.4f %.4f" % (name, n - 0.05, e + 0.04))
        w("H %s 1 %.4f" % (name, h + 0.03))
        a = angles_of(kind, look_at(centre, roll))
        rotations[name] = a
        w("p R%s 111 %.4f %.4f %.4f" % (name, a[0] / RHO + 0.4, a[1] / RHO - 0.3, a[2] / RHO + 0.5))
    w(".End")
    # The true values, for the tests that must get them back.
    w("; wahr C %s" % " ".join("%.12g" % v for v in CAMERA))
    for name, centre, roll in STATIONS:
        w("; wahr R R%s %s" % (name, " ".join("%.12f" % (v / RHO) for v in rotations[name])))
        w("; wahr P %s %s" % (name, " ".join("%.12f" % v for v in centre)))
    for name, P in field.items():
        if name not in CONTROL:
            w("; wahr P %s %s" % (name, " ".join("%.12f" % v for v in P)))
    w(".Beobachtungen")
    w("s px 0.002")
    w("s py 0.002")
    for name, centre, roll in STATIONS:
        w("I %s CAM R%s" % (name, name))
        for target, P in field.items():
            x, y = image(kind, np.array(P), np.array(centre), np.array(rotations[name]), np.array(CAMERA))
            if noise:
                x += rng.normal(0.0, noise)
                y += rng.normal(0.0, noise)
            w("px %s %.*f" % (target, digits, x))
            w("py %s %.*f" % (target, digits, y))
    w(".End")
    print("\n".join(out))


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "adjust":
        adjust(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "make":
        make(int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 0)
    else:
        print(__doc__)
        sys.exit(2)
