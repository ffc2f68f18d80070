#!/usr/bin/python3
"""Whole-run checks of the 2D network plot, through the quavi executable.

  readers   every example network in EPS, SVG and HP-GL, opened by the tools people view them
            with: Ghostscript (no error output), rsvg-convert and xmllint --noout (no messages),
            hp2xx (no ignored, unknown or unexpected commands, no warnings);
  geometry  the SVG of examples/netz2d.mka against tools/independent_adjustment.py (numpy, none
            of the program's code): point symbols at the adjusted coordinates under one page
            mapping, ellipse semi-axes and directions from Qxx times the scale the legend bar
            states, the largest ellipse a tenth of the plot, change arrows pointing from the
            approximate towards the adjusted position;
  formats   EPS and SVG of the same run draw the same picture: as many lines, circles and
            ellipses, at the same places once each is mapped back into the network;
  odd       one point, points on one line, coordinates of 1e7 m, names with Latin-1 bytes and
            & < > ", an empty selection: each a file the readers accept, or a clear message; a
            fitted circle and a fitted ellipse with their residual files against feet derived
            by hand and by numpy, and their shapes and residual vectors on the page.

Usage: plot_checks.py <check> <quavi executable> <source folder>
Exit 77 (skipped) when a tool the check needs is not installed.
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

SKIP = 77
TOOLS = {"gs": "ghostscript", "rsvg-convert": "librsvg2-bin", "xmllint": "libxml2-utils", "hp2xx": "hp2xx"}


def need(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print("SKIPPED: not installed: " + ", ".join("%s (package %s)" % (t, TOOLS[t]) for t in missing))
        sys.exit(SKIP)


def run_quavi(exe, folder, input_name, options):
    result = subprocess.run([exe, input_name] + options, cwd=folder, capture_output=True)
    return result.returncode, result.stdout.decode("latin-1") + result.stderr.decode("latin-1")


def check_readers_on(path, kind, problems):
    """Opens one plot file with its reader; appends what the reader complains about."""
    out = path + ".png"
    if kind == "svg":
        r = subprocess.run(["xmllint", "--noout", path], capture_output=True)
        if r.returncode != 0 or r.stdout or r.stderr:
            problems.append("%s: xmllint: %s" % (path, (r.stdout + r.stderr).decode("latin-1")))
        r = subprocess.run(["rsvg-convert", path, "-o", out], capture_output=True)
        if r.returncode != 0 or r.stderr or not os.path.getsize(out):
            problems.append("%s: rsvg-convert: %s" % (path, r.stderr.decode("latin-1")))
    elif kind == "ps":
        r = subprocess.run(["gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m",
                            "-sOutputFile=" + out, path], capture_output=True)
        text = r.stdout.decode("latin-1")
        if r.returncode != 0 or r.stderr or "Error" in text or not os.path.exists(out):
            problems.append("%s: gs: %s%s" % (path, r.stderr.decode("latin-1"), text))
    elif kind == "hpgl":
        r = subprocess.run(["hp2xx", "-m", "png", "-f", out, path], capture_output=True)
        text = (r.stdout + r.stderr).decode("latin-1")
        bad = [line for line in text.splitlines()
               if re.search(r"warning|illegal|unknown|ignored: *[1-9]|Unexpected event\(s\): *[1-9]", line, re.I)]
        if r.returncode != 0 or "HPGL command(s) ignored: 0" not in text or bad:
            problems.append("%s: hp2xx: %s" % (path, "\n".join(bad) or text))


EXAMPLES = [("netz2d.mka", ["-a", "-i10", "-I,1e-20"]), ("netz2d_frei.mka", ["-a", "-i10", "-I,1e-20", "-f"]),
            ("netz2d_neu.mka", ["-n", "-a", "-i10", "-I,1e-20"]), ("netz3d.mka", ["-a", "-i10", "-I,1e-20"]),
            ("bedingung.mka", ["-a", "-i10", "-I,1e-20"]), ("netz2d.mka", [])]
FORMATS = [("svg", "svg"), ("ps", "ps"), ("hpgl", "hpgl")]


def plot_in_every_format(exe, folder, input_name, stem, options, what, problems):
    """Plots `input_name` into <stem>.svg, .ps and .hpgl and opens each with its reader; a run
    that fails or writes no plot is a problem named by `what` and the format."""
    for fmt, suffix in FORMATS:
        plot = "%s.%s" % (stem, suffix)
        code, text = run_quavi(exe, folder, input_name, options + ["-p" + plot, "-P" + fmt])
        if code != 0 or not os.path.exists(os.path.join(folder, plot)):
            problems.append("%s %s: exit %d\n%s" % (what, fmt, code, text))
            continue
        check_readers_on(os.path.join(folder, plot), fmt, problems)


def readers(exe, source):
    need("gs", "rsvg-convert", "xmllint", "hp2xx")
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        for n, (name, options) in enumerate(EXAMPLES):
            shutil.copy(os.path.join(source, "examples", name), folder)
            plot_in_every_format(exe, folder, name, "plot%d" % n, options, name, problems)
    return problems


# --- SVG and EPS parsing -------------------------------------------------------------------------

def svg_points(svg):
    """Point groups: id -> (x, y) of the symbol's centre (circle centre or polygon centroid)."""
    points = {}
    for m in re.finditer(r'<g id="pkt-(\d+)">\n(.*?)</g>', svg, re.S):
        body = m.group(2)
        c = re.search(r'cx="([-0-9.]+)"\s+cy="([-0-9.]+)"', body)
        if c:
            points[int(m.group(1))] = (float(c.group(1)), float(c.group(2)))
        else:
            xy = [tuple(map(float, p.split(","))) for p in re.search(r'points=" ([^"]*)"', body).group(1).split()]
            points[int(m.group(1))] = tuple(np.mean(np.array(xy), axis=0))
    return points


def svg_ellipses(svg):
    """Transformed ellipses: (cx, cy, rotation in degrees, rx, ry, filled)."""
    found = []
    for m in re.finditer(r'<g transform="translate\(([-0-9.]+),([-0-9.]+)\)">\n  <g transform="rotate\(([-0-9.]+)\)">'
                         r'(.*?)rx="([-0-9.]+)"\s+ry="([-0-9.]+)"', svg, re.S):
        found.append(tuple(float(m.group(k)) for k in (1, 2, 3, 5, 6)) + ("fill-opacity:0.3" in m.group(4),))
    return found


def svg_lines(svg):
    return [tuple(float(v) for v in m.groups())
            for m in re.finditer(r'<line [^>]*?x1="([-0-9.]+)"\s+y1="([-0-9.]+)"\s+x2="([-0-9.]+)"\s+y2="([-0-9.]+)"', svg)]


def svg_layer(svg, name):
    start = svg.index("<!-- %s -->" % name)
    end = svg.find("<!-- ", start + 5)
    return svg[start:end if end > 0 else len(svg)]


def eps_drawing(eps):
    """The drawing part of an EPS (after the prolog): lines, circles, ellipses in device units."""
    body = eps[eps.index("%%Page: 1 1"):]
    lines = [tuple(float(v) for v in m.groups())
             for m in re.finditer(r"([-0-9.]+) ([-0-9.]+) m ([-0-9.]+) ([-0-9.]+) L S\n", body)]
    circles = [tuple(float(v) for v in m.groups()) for m in re.finditer(r"([-0-9.]+) ([-0-9.]+) ([-0-9.]+) C[34]\n", body)]
    ellipses = [tuple(float(v) for v in m.groups())
                for m in re.finditer(r"N ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) Ellipse", body)]
    return lines, circles, ellipses


# --- the independent adjustment -----------------------------------------------------------------

def independent(source, path):
    tool = os.path.join(source, "tools", "independent_adjustment.py")
    text = subprocess.run([sys.executable, tool, path],
                          capture_output=True, check=True).stdout.decode()
    s0 = None
    unknowns = {}
    qxx = {}
    for line in text.splitlines():
        f = line.split()
        if f[0] == "s0":
            s0 = float(f[1])
        elif f[0] == "unknown" and f[2] == "P":
            unknowns[(f[3], int(f[4]))] = (int(f[1]), float(f[5]))
        elif f[0] == "qxx":
            qxx[(int(f[1]), int(f[2]))] = qxx[(int(f[2]), int(f[1]))] = float(f[3])
    return s0, unknowns, qxx


def input_points(path):
    """P records: name -> (north, east) as read."""
    points = {}
    for line in open(path, encoding="latin-1"):
        f = line.split()
        if len(f) >= 5 and f[0] == "P":
            points[f[1]] = (float(f[3]), float(f[4]))
    return points


def svg_names(svg):
    """Point group id -> the name written in it."""
    return {int(m.group(1)): m.group(2) for m in re.finditer(r'<g id="pkt-(\d+)">.*?>([^<>]*)</text>', svg, re.S)}


def geometry(exe, source):
    problems = []
    name = "netz2d.mka"
    # The example with two relative ellipses, between points 3 and 4 and between 5 and 6.
    relative = [("3", "4"), ("5", "6")]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, name)
        shutil.copy(os.path.join(source, "examples", name), path)
        with open(path, "a") as f:
            f.write(".Funktionen\n" + "".join("RelativeKonfidenzellipse = %s %s\n" % pair for pair in relative) + ".End\n")
        s0, unknowns, qxx = independent(source, path)
        given = input_points(path)
        code, text = run_quavi(exe, folder, name, ["-a", "-i10", "-I,1e-20", "-pnetz.svg", "-Psvg"])
        if code != 0:
            return ["quavi exit %d\n%s" % (code, text)]
        svg = open(os.path.join(folder, "netz.svg"), encoding="utf-8").read()
    adjusted = {}
    for point, (north, east) in given.items():
        n = unknowns.get((point, 0))
        e = unknowns.get((point, 1))
        adjusted[point] = (n[1] if n else north, e[1] if e else east)
    names = svg_names(svg)
    drawn = {names[i]: xy for i, xy in svg_points(svg).items()}
    if set(drawn) != set(given):
        return ["points drawn %s, points given %s" % (sorted(drawn), sorted(given))]
    # One page mapping for all points: x = (east - ox)·s, y = (top - north)·s; fitted by least
    # squares, then every point must lie on it.
    rows, rhs = [], []
    for p, (north, east) in adjusted.items():
        rows.append([east, 1.0, 0.0]); rhs.append(drawn[p][0])
        rows.append([-north, 0.0, 1.0]); rhs.append(drawn[p][1])
    (s, bx, by), *_ = np.linalg.lstsq(np.array(rows), np.array(rhs), rcond=None)
    page = 800.0
    tolerance = 1e-3 * page
    for p, (north, east) in adjusted.items():
        x, y = s * east + bx, -s * north + by
        if math.hypot(x - drawn[p][0], y - drawn[p][1]) > tolerance:
            problems.append("point %s at %s, expected (%.3f, %.3f)" % (p, drawn[p], x, y))
    if not s > 0:
        problems.append("scale %g" % s)
    # The legend's ellipse bar: its first line is 10^e metres of ellipse, e from the unit text.
    legend = svg_layer(svg, "legend")
    unit = re.search(r">\[([^\]]+)\] Ellipsen<", legend)
    units = {"1/1000 mm": -6, "1/100 mm": -5, "1/10 mm": -4, "mm": -3, "cm": -2, "dm": -1, "m": 0}
    bar = svg_lines(legend)[0]
    page_per_metre_of_ellipse = abs(bar[2] - bar[0]) / 10.0 ** units[unit.group(1)]
    # Ellipses from Qxx: the eigen decomposition of s0²·Q(north, east) of each point.
    ellipses = [e for e in svg_ellipses(svg_layer(svg, "Ellipsen")) if not e[5]]
    largest = 0.0
    expected = []
    for p, (north, east) in adjusted.items():
        if (p, 0) not in unknowns or (p, 1) not in unknowns:
            continue
        i, j = unknowns[(p, 0)][0], unknowns[(p, 1)][0]
        cov = s0 ** 2 * np.array([[qxx[(i, i)], qxx[(i, j)]], [qxx[(j, i)], qxx[(j, j)]]])
        values, vectors = np.linalg.eigh(cov)
        a, b = math.sqrt(values[1]), math.sqrt(values[0])
        azimuth = math.degrees(math.atan2(vectors[1, 1], vectors[0, 1]))  # east over north
        largest = max(largest, a)
        expected.append((p, s * east + bx, -s * north + by, a, b, azimuth))
    if len(ellipses) != len(expected):
        problems.append("%d ellipses drawn, %d expected" % (len(ellipses), len(expected)))
    for p, x, y, a, b, azimuth in expected:
        match = [e for e in ellipses if math.hypot(e[0] - x, e[1] - y) < tolerance]
        if len(match) != 1:
            problems.append("no ellipse at point %s" % p)
            continue
        cx, cy, rotation, rx, ry, _ = match[0]
        if abs(ry - a * page_per_metre_of_ellipse) > tolerance or abs(rx - b * page_per_metre_of_ellipse) > tolerance:
            problems.append("ellipse %s: rx %.3f ry %.3f, expected %.3f %.3f" %
                            (p, rx, ry, b * page_per_metre_of_ellipse, a * page_per_metre_of_ellipse))
        # The direction of an axis is defined up to 180 degrees; at 0.8 px on an axis of length
        # ry the angle may be off by 0.8/ry radians.
        difference = (rotation - azimuth + 90.0) % 180.0 - 90.0
        if abs(math.radians(difference)) * a * page_per_metre_of_ellipse > tolerance:
            problems.append("ellipse %s turned %.3f degrees, expected %.3f" % (p, rotation, azimuth))
    # Relative ellipses: Σ = s0²·F·Q·F' of the coordinate difference, filled, at the midpoint.
    filled = [e for e in svg_ellipses(svg_layer(svg, "relative Ellipsen")) if e[5]]
    if len(filled) != len(relative):
        problems.append("%d relative ellipses drawn, %d expected" % (len(filled), len(relative)))
    for first, second in relative:
        index = [unknowns[(p, k)][0] for p in (first, second) for k in (0, 1)]
        Q = np.array([[qxx[(i, j)] for j in index] for i in index])
        F = np.array([[-1.0, 0.0, 1.0, 0.0], [0.0, -1.0, 0.0, 1.0]])
        values, vectors = np.linalg.eigh(s0 ** 2 * F @ Q @ F.T)
        a, b = math.sqrt(values[1]), math.sqrt(values[0])
        azimuth = math.degrees(math.atan2(vectors[1, 1], vectors[0, 1]))
        north = 0.5 * (adjusted[first][0] + adjusted[second][0])
        east = 0.5 * (adjusted[first][1] + adjusted[second][1])
        x, y = s * east + bx, -s * north + by
        match = [e for e in filled if math.hypot(e[0] - x, e[1] - y) < tolerance]
        if len(match) != 1:
            problems.append("no relative ellipse at the middle of %s and %s" % (first, second))
            continue
        cx, cy, rotation, rx, ry, _ = match[0]
        difference = (rotation - azimuth + 90.0) % 180.0 - 90.0
        if (abs(ry - a * page_per_metre_of_ellipse) > tolerance or abs(rx - b * page_per_metre_of_ellipse) > tolerance
                or abs(math.radians(difference)) * a * page_per_metre_of_ellipse > tolerance):
            problems.append("relative ellipse %s-%s: rx %.3f ry %.3f turned %.3f, expected %.3f %.3f %.3f" %
                            (first, second, rx, ry, rotation, b * page_per_metre_of_ellipse,
                             a * page_per_metre_of_ellipse, azimuth))
    # The largest ellipse is a tenth of the larger side of the points' box.
    norths = [n for n, e in adjusted.values()]
    easts = [e for n, e in adjusted.values()]
    L = max(max(norths) - min(norths), max(easts) - min(easts))
    if abs(largest * page_per_metre_of_ellipse - 0.1 * L * s) > tolerance:
        problems.append("largest ellipse %.3f on the page, a tenth of the plot is %.3f" %
                        (largest * page_per_metre_of_ellipse, 0.1 * L * s))
    # Change arrows: the shaft from each point with unknowns points along adjusted - given.
    shafts = svg_lines(svg_layer(svg, "Klaffen"))
    for p, (north, east) in adjusted.items():
        if (p, 0) not in unknowns:
            continue
        x, y = s * east + bx, -s * north + by
        starts = [l for l in shafts if math.hypot(l[0] - x, l[1] - y) < tolerance]
        if not starts:
            problems.append("no change arrow at %s" % p)
            continue
        shaft = max(starts, key=lambda l: math.hypot(l[2] - l[0], l[3] - l[1]))
        d_east, d_north = east - given[p][1], north - given[p][0]
        page_dx, page_dy = shaft[2] - shaft[0], -(shaft[3] - shaft[1])
        cosine = (page_dx * d_east + page_dy * d_north) / (math.hypot(page_dx, page_dy) * math.hypot(d_east, d_north))
        if cosine < 0.9999:
            problems.append("change arrow at %s points %.5f off the change" % (p, cosine))
    return problems


def formats(exe, source):
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        name = "netz2d.mka"
        shutil.copy(os.path.join(source, "examples", name), folder)
        for fmt in ("svg", "ps", "hpgl"):
            code, text = run_quavi(exe, folder, name, ["-a", "-i10", "-I,1e-20", "-pnetz." + fmt, "-P" + fmt])
            if code != 0:
                return ["quavi %s exit %d\n%s" % (fmt, code, text)]
        svg = open(os.path.join(folder, "netz.svg"), encoding="utf-8").read()
        eps = open(os.path.join(folder, "netz.ps"), encoding="latin-1").read()
        hpgl = open(os.path.join(folder, "netz.hpgl"), encoding="latin-1").read()
    # HP-GL draws each ellipse as a closed path of 60 chords: as many as SVG has ellipses, of the
    # same shape (the ratio of the axes, from the path's distances to its centroid).
    paths = []
    for m in re.finditer(r"PU(-?\d+),(-?\d+);PD([-\d,]+);", hpgl):
        v = [int(t) for t in m.group(3).split(",")]
        if len(v) >= 2 * 40:
            xs, ys = np.array(v[0::2], float), np.array(v[1::2], float)
            d = np.hypot(xs - xs.mean(), ys - ys.mean())
            paths.append(d.min() / d.max())
    shapes = sorted(e[3] / e[4] if e[3] < e[4] else e[4] / e[3] for e in svg_ellipses(svg[svg.index("<!-- Ellipsen -->"):]))
    if len(paths) != len(shapes) or any(abs(a - b) > 0.01 for a, b in zip(sorted(paths), shapes)):
        problems.append("HP-GL ellipses %s, SVG ellipses %s" % (sorted(paths), shapes))
    # The network from its first layer on; legend and axes are laid out for each page.
    svg = svg[svg.index("<!-- Ellipsen -->"):]
    eps = eps[:eps.index("%%Page: 1 1") + 12] + eps[eps.index("\n% Ellipsen\n"):]
    lines, circles, ellipses = eps_drawing(eps)
    svg_line_list = svg_lines(svg)
    svg_circles = re.findall(r'<ellipse\n  style=[^/]*?\n    cx="([-0-9.]+)"\s+cy="([-0-9.]+)"\s+rx="([-0-9.]+)"', svg)
    if eps.count("Ellipse ") - 1 != len(ellipses) or svg.count("<polygon") != eps.count(" L S\n") - len(lines):
        problems.append("polygons or ellipses: EPS %d %d, SVG %d %d" % (eps.count(" L S\n") - len(lines),
                        eps.count("Ellipse ") - 1, svg.count("<polygon"), len(svg_ellipses(svg))))
    svg_ellipse_list = svg_ellipses(svg)
    for what, a, b in (("lines", len(lines), len(svg_line_list)), ("circles", len(circles), len(svg_circles)),
                       ("ellipses", len(ellipses), len(svg_ellipse_list))):
        if a != b:
            problems.append("%s: EPS %d, SVG %d" % (what, a, b))
    # Both map the network with x = (east - ox)·s; SVG's y runs down. Each is brought back to
    # the page of the other by the ratio of their scales, found from the circles (the symbols).
    e_circ = np.array([(float(x), float(y)) for x, y, r in circles])
    s_circ = np.array([(float(x), float(y)) for x, y, r in svg_circles])
    if len(e_circ) < 2 or len(e_circ) != len(s_circ):
        return problems + ["too few symbols to compare"]
    ratio = (np.ptp(s_circ[:, 0]) / np.ptp(e_circ[:, 0]))
    def to_svg(x, y):
        return ((x - e_circ[0, 0]) * ratio + s_circ[0, 0], -(y - e_circ[0, 1]) * ratio + s_circ[0, 1])
    tolerance = 1e-3 * 800.0
    for x, y in e_circ:
        u, v = to_svg(x, y)
        if np.min(np.hypot(s_circ[:, 0] - u, s_circ[:, 1] - v)) > tolerance:
            problems.append("EPS symbol at (%.2f, %.2f) has no SVG symbol" % (x, y))
    svg_ends = np.array([(l[0], l[1], l[2], l[3]) for l in svg_line_list])
    for x1, y1, x2, y2 in lines:
        u1, v1 = to_svg(x1, y1)
        u2, v2 = to_svg(x2, y2)
        d = np.hypot(svg_ends[:, 0] - u1, svg_ends[:, 1] - v1) + np.hypot(svg_ends[:, 2] - u2, svg_ends[:, 3] - v2)
        if np.min(d) > 2 * tolerance:
            problems.append("EPS line (%.2f, %.2f)-(%.2f, %.2f) has no SVG line" % (x1, y1, x2, y2))
    for x, y, rx, ry, angle in ellipses:
        u, v = to_svg(x, y)
        match = [e for e in svg_ellipse_list if math.hypot(e[0] - u, e[1] - v) < tolerance]
        if not any(abs(e[3] - rx * ratio) < tolerance and abs(e[4] - ry * ratio) < tolerance and
                   abs((e[2] - angle + 90.0) % 180.0 - 90.0) < 1e-3 for e in match):
            problems.append("EPS ellipse at (%.2f, %.2f) has no SVG ellipse" % (x, y))
    return problems


ODD = [
    ("one_point", "P 1 00 5000.0 2000.0\n", []),
    ("one_line", "P 1 00 5000.0 2000.0\nP 2 00 5000.0 2100.0\nP 3 00 5000.0 2350.5\n", []),
    ("far_away", "P 1 00 10000000.0 10000000.0\nP 2 00 10000150.0 10000230.0\nP 3 00 10000090.0 10000010.0\n", []),
    ("names", "P M\xfcller&Co 00 5000.0 2000.0\nP <A>\"1\" 00 5100.0 2100.0\nP \xc4\xd6\xdc\xdf 00 5050.0 2200.0\n", []),
]


def odd(exe, source):
    need("gs", "rsvg-convert", "xmllint", "hp2xx")
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        for tag, points, options in ODD:
            path = os.path.join(folder, tag + ".mka")
            with open(path, "wb") as f:
                # One observation: a run without any ends before the outputs.
                first = points.split()[1]
                f.write((".Unbekannte\n" + points + ".End\nHo %s %s\n" % (first, points.split()[3])).encode("latin-1"))
            plot_in_every_format(exe, folder, tag + ".mka", tag, options, tag, problems)
        # The names come through: as references in SVG, as octal bytes of a Latin-1 font in EPS.
        svg = open(os.path.join(folder, "names.svg"), encoding="utf-8").read()
        for shown in ("M&#252;ller&amp;Co", "&lt;A&gt;&quot;1&quot;", "&#196;&#214;&#220;&#223;"):
            if ">%s</text>" % shown not in svg:
                problems.append("SVG lacks the name %s" % shown)
        eps = open(os.path.join(folder, "names.ps"), encoding="latin-1").read()
        for shown in ("(M\\374ller&Co)", "(<A>\"1\")", "(\\304\\326\\334\\337)"):
            if shown not in eps:
                problems.append("EPS lacks the name %s" % shown)
        # A selection around no point: a warning naming the file, and no file.
        path = os.path.join(folder, "empty.mka")
        with open(path, "w") as f:
            f.write(".Unbekannte\nP 1 00 0.0 0.0\nP 2 00 0.0 10.0\nP 3 00 10.0 0.0\nP 4 00 100.0 100.0\n.End\nHo 1 0.0\n"
                    ".Plot\nSelection = 1 2 3\n.End\n")
        code, text = run_quavi(exe, folder, "empty.mka", ["-pempty.svg", "-Psvg"])
        if code != 0 or "W0205" not in text or "'empty.svg'" not in text or os.path.exists(os.path.join(folder, "empty.svg")):
            problems.append("empty selection: exit %d\n%s" % (code, text))
        # With the border the three corners are drawn, point 4 is not.
        with open(path, "a") as f:
            f.write(".Plot\nSelectionWithBorder = true\n.End\n")
        code, text = run_quavi(exe, folder, "empty.mka", ["-pborder.svg", "-Psvg"])
        if code != 0:
            problems.append("selection with border: exit %d\n%s" % (code, text))
        else:
            names = sorted(svg_names(open(os.path.join(folder, "border.svg"), encoding="utf-8").read()).values())
            if names != ["1", "2", "3"]:
                problems.append("selection with border drew %s" % names)
        # The overlay: Gauss-Krueger coordinates give a file that ends with the map's position;
        # local coordinates, which lie in no zone, end the run with message 204.
        code, text = run_quavi(exe, folder, "far_away.mka", ["-pfar.ovl", "-Povl"])
        overlay = open(os.path.join(folder, "far.ovl"), encoding="latin-1").read() if code == 0 else ""
        if code != 0 or not overlay.startswith("[Symbol 1]\n") or not overlay.endswith("RefOn=0\n"):
            problems.append("overlay of far_away: exit %d\n%s" % (code, text))
        code, text = run_quavi(exe, folder, "one_line.mka", ["-pline.ovl", "-Povl"])
        if code != 204 or "E0204 : Plot-Koordinaten 2000.000, " not in text:
            problems.append("overlay of local coordinates: exit %d\n%s" % (code, text))
        # A fitted circle (radius 10 m around C; A on it, B 0.2 m outside, D 0.1 m inside): its
        # residual file with direction (gon) and radial residual by hand, and in the SVG a
        # circle around C's symbol through A's.
        path = os.path.join(folder, "kreis.mka")
        with open(path, "w") as f:
            f.write(".Unbekannte\nP C 11 100.0 100.0\nP A 00 110.0 100.0\nP B 00 100.0 110.2\nP D 00 90.1 100.0\n"
                    "p R 1 10.0\n.End\ns Kreis 0.001\nKreis R C A 0.0\nKreis R C B 0.0\nKreis R C D 0.0\n")
        plot_in_every_format(exe, folder, "kreis.mka", "kreis", [], "circle", problems)
        residuals = open(os.path.join(folder, "quavi.kreis_C_R.residuum")).read()
        if residuals != "A 0.000000 0.000000\nB 100.000000 0.200000\nD 200.000000 -0.100000\n":
            problems.append("circle residual file:\n" + residuals)
        svg = open(os.path.join(folder, "kreis.svg"), encoding="utf-8").read()
        names = svg_names(svg)
        centres = {names[i]: xy for i, xy in svg_points(svg).items()}
        circle = re.search(r'cx="([-0-9.]+)"\s+cy="([-0-9.]+)"\s+rx="([-0-9.]+)"', svg_layer(svg, "Kreise"))
        cx, cy, r = (float(v) for v in circle.groups())
        on_circle = math.hypot(centres["A"][0] - centres["C"][0], centres["A"][1] - centres["C"][1])
        if math.hypot(cx - centres["C"][0], cy - centres["C"][1]) > 0.8 or abs(r - on_circle) > 0.8:
            problems.append("circle at (%.2f, %.2f) radius %.2f; C at %s, A %.2f from it" % (cx, cy, r, centres["C"], on_circle))
        problems += fitted_ellipse(exe, folder)
        # Measurement line A-E with foot point F: the abscissa dotted from A to F, the ordinate
        # dotted from F to Q, the tape Q-R with the pattern "        |    ": a tick across the
        # line at 9/13 of the way from Q.
        path = os.path.join(folder, "linie.mka")
        with open(path, "w") as f:
            f.write(".Unbekannte\nP A 00 100.0 100.0\nP E 00 100.0 150.0\nP F 00 100.0 120.0\nP Q 00 108.0 120.0\n"
                    "P R 00 108.0 140.0\np m 0 1.0\n.End\nL L1 A E m\nFusspunkt = F\nAbszisse 20.0\nOrdinate Q 8.0\n"
                    "Messband Q R 20.0\n")
        plot_in_every_format(exe, folder, "linie.mka", "linie", [], "measurement line", problems)
        svg = open(os.path.join(folder, "linie.svg"), encoding="utf-8").read()
        names = svg_names(svg)
        at = {names[i]: xy for i, xy in svg_points(svg).items()}
        lines = svg_lines(svg_layer(svg, "Messungslinien"))
        def on_segment(l, p, q):
            return all(min(p[k], q[k]) - 0.8 <= v <= max(p[k], q[k]) + 0.8 for k, v in ((0, l[0]), (1, l[1]), (0, l[2]), (1, l[3])))
        abscissa = [l for l in lines if on_segment(l, at["A"], at["F"])]
        ordinate = [l for l in lines if on_segment(l, at["F"], at["Q"])]
        tick_x = at["Q"][0] + 9.0 / 13.0 * (at["R"][0] - at["Q"][0])
        ticks = [l for l in lines if abs(l[0] - tick_x) < 0.8 and abs(l[2] - tick_x) < 0.8 and abs(l[1] - l[3]) > 1.0]
        if len(abscissa) < 5 or len(ordinate) < 3 or len(ticks) != 1:
            problems.append("measurement line: %d abscissa dots, %d ordinate dots, %d ticks at x %.2f" %
                            (len(abscissa), len(ordinate), len(ticks), tick_x))
        # A photo at point 1 whose camera looks at azimuth 50 gon (rotation given as
        # azimuth/tilt/swing, tilt 100 gon: level): its direction line runs north-east, as far
        # east as north.
        path = os.path.join(folder, "foto.mka")
        with open(path, "w") as f:
            f.write("RotationsMatrixTyp = AzimuthTiltSwing\n.Unbekannte\nP 1 00 100.0 100.0\nP 2 00 200.0 150.0\n"
                    "C cam 000000000000 0.1 0 0 0 0 0 0 0 0 0 0 0\np rot 000 50.0 100.0 0.0\n.End\nI 1 cam rot\nHo 1 100.0\n")
        plot_in_every_format(exe, folder, "foto.mka", "foto", [], "photo", problems)
        svg = open(os.path.join(folder, "foto.svg"), encoding="utf-8").read()
        direction = svg_lines(svg_layer(svg, "Fotos"))
        if not direction or not (direction[0][2] - direction[0][0] > 5.0 and
                                 abs((direction[0][2] - direction[0][0]) + (direction[0][3] - direction[0][1])) < 0.8):
            problems.append("photo direction %s, expected north-east" % (direction[:1],))
        # A triangle selects the point strictly inside it, not its corners.
        path = os.path.join(folder, "inside.mka")
        with open(path, "w") as f:
            f.write(".Unbekannte\nP 1 00 0.0 0.0\nP 2 00 0.0 10.0\nP 3 00 10.0 0.0\nP 4 00 100.0 100.0\n"
                    "P 5 00 2.0 2.0\n.End\nHo 1 0.0\n.Plot\nSelection = 1 2 3\n.End\n")
        code, text = run_quavi(exe, folder, "inside.mka", ["-pinside.svg", "-Psvg"])
        drawn_names = sorted(svg_names(open(os.path.join(folder, "inside.svg"), encoding="utf-8").read()).values()) \
            if code == 0 else []
        if drawn_names != ["5"]:
            problems.append("selection inside a triangle drew %s (exit %d)" % (drawn_names, code))
        # A symbol size outside 0 to 100 % of the plot: warning 207 and the default size.
        code, text = run_quavi(exe, folder, "one_line.mka", ["-psize.svg", "-Psvg", "-Y-5"])
        if code != 0 or "W0207" not in text:
            problems.append("symbol size -5 %%: exit %d\n%s" % (code, text))
        else:
            check_readers_on(os.path.join(folder, "size.svg"), "svg", problems)
        # An unknown format: fatal 66.
        code, text = run_quavi(exe, folder, "one_point.mka", ["-px.plt", "-Pdxf"])
        if code != 66 or "E0066 : Plot-Format 'dxf' unbekannt." not in text:
            problems.append("format dxf: exit %d\n%s" % (code, text))
    return problems


def ellipse_foot(a, b, u, v):
    """Nearest point (parameter angle t) of the ellipse (a·cos t, b·sin t) to (u, v): the best of
    400,000 points of the ellipse, refined by Newton steps on ½·d/dt of the squared distance."""
    t = np.linspace(0.0, 2.0 * math.pi, 400000, endpoint=False)
    t = float(t[np.argmin((a * np.cos(t) - u) ** 2 + (b * np.sin(t) - v) ** 2)])
    for _ in range(20):
        c, s = math.cos(t), math.sin(t)
        g = -(a * c - u) * a * s + (b * s - v) * b * c
        dg = a * a * s * s - (a * c - u) * a * c + b * b * c * c - (b * s - v) * b * s
        t -= g / dg
    return t


def fitted_ellipse(exe, folder):
    """An ellipse a = 6, b = 3, rotated by 30 gon, around C and five points given in its frame:
    A at the end of the a axis, B 0.5 outside it, D 0.2 inside the end of the b axis, G and H
    off the axes. The residual file against the feet computed here; the SVG ellipse, semi-axes
    and residual vectors under the page mapping of the point symbols; ScaleResiduum doubling
    the vectors."""
    problems = []
    a, b, theta = 6.0, 3.0, 30.0 * math.pi / 200.0
    c, s = math.cos(theta), math.sin(theta)
    frame = {"A": (6.0, 0.0), "B": (6.5, 0.0), "D": (0.0, 2.8), "G": (4.0, 3.0), "H": (-1.0, -3.5)}
    text = ".Unbekannte\nP C 11 100.0 100.0\n"
    for name, (u, v) in frame.items():  # (east, north) = (u·cos θ + v·sin θ, −u·sin θ + v·cos θ)
        text += "P %s 00 %.10f %.10f\n" % (name, 100.0 - u * s + v * c, 100.0 + u * c + v * s)
    text += "p E 111 6.0 3.0 30.0\n.End\ns Ellipse 0.001\n" + "".join("Ellipse E C %s 0.0\n" % n for n in frame)
    with open(os.path.join(folder, "ellipse.mka"), "w") as f:
        f.write(text)
    with open(os.path.join(folder, "ellipse2.mka"), "w") as f:
        f.write(text + ".Plot\nScaleResiduum = 2.0\n.End\n")
    # An ellipse without area (b = 0, a segment) has no normal: still files the readers accept,
    # and numbers in the residual file.
    with open(os.path.join(folder, "segment.mka"), "w") as f:
        f.write(text.replace("p E 111 6.0 3.0 30.0", "p E 111 6.0 0.0 30.0"))
    plot_in_every_format(exe, folder, "segment.mka", "segment", [], "ellipse without area", problems)
    residuals = open(os.path.join(folder, "quavi.ellipse_C_E.residuum")).read()
    if re.search("nan|inf", residuals, re.I) or len(residuals.splitlines()) != len(frame):
        problems.append("residual file of an ellipse without area:\n" + residuals)
    plot_in_every_format(exe, folder, "ellipse.mka", "ellipse", [], "ellipse", problems)
    if problems:
        return problems
    # Expected per point: foot (east, north), direction of the foot and azimuth of the outward
    # normal (u/a², v/b²) there in gon, signed distance.
    points = input_points(os.path.join(folder, "ellipse.mka"))
    gon = lambda de, dn: math.atan2(de, dn) * 200.0 / math.pi % 400.0
    expected = {}
    for name in frame:
        de, dn = points[name][1] - 100.0, points[name][0] - 100.0
        u, v = de * c - dn * s, de * s + dn * c
        t = ellipse_foot(a, b, u, v)
        fu, fv = a * math.cos(t), b * math.sin(t)
        d = math.hypot(fu - u, fv - v) * (-1.0 if (u / a) ** 2 + (v / b) ** 2 < 1.0 else 1.0)
        foot = (fu * c + fv * s, -fu * s + fv * c)
        nu, nv = fu / a ** 2, fv / b ** 2
        expected[name] = (foot, gon(*foot), gon(nu * c + nv * s, -nu * s + nv * c), d)
    # By hand: B's foot is the a axis' end, its normal along that axis (100 + 30 gon); D's the
    # b axis' end, normal 30 gon.
    for name, direction, normal, d in (("B", 130.0, 130.0, 0.5), ("D", 30.0, 30.0, -0.2)):
        e = expected[name]
        if abs(e[1] - direction) > 1e-6 or abs(e[2] - normal) > 1e-6 or abs(e[3] - d) > 1e-9:
            problems.append("independent feet disagree with the hand values for %s: %s" % (name, e))
    lines = open(os.path.join(folder, "quavi.ellipse_C_E.residuum")).read().splitlines()
    got = [line.split() for line in lines]
    if [g[0] for g in got] != list(frame) or any(len(g) != 4 for g in got):
        return problems + ["ellipse residual file:\n" + "\n".join(lines)]
    for g in got:
        e = expected[g[0]]
        direction, normal, d = (float(x) for x in g[1:])
        # The angles only where the foot is defined well (A lies on the ellipse: any normal is
        # its own, but the foot is the point itself).
        if abs(d - e[3]) > 2e-6 or abs((direction - e[1] + 200.0) % 400.0 - 200.0) > 2e-5 or \
                abs((normal - e[2] + 200.0) % 400.0 - 200.0) > 2e-5:
            problems.append("ellipse residual %s: got %s, expected %.6f %.6f %.6f" % (g[0], g[1:], e[1], e[2], e[3]))
    # The page: x = x0 + k·east, y = y0 − k·north, from the symbols of C and A.
    def page_vectors(stem):
        svg = open(os.path.join(folder, stem + ".svg"), encoding="utf-8").read()
        names = svg_names(svg)
        at = {names[i]: xy for i, xy in svg_points(svg).items()}
        k = math.hypot(at["A"][0] - at["C"][0], at["A"][1] - at["C"][1]) / 6.0
        layer = svg[svg.rindex("<!-- Ellipsen -->"):]
        layer = layer[:layer.find("<!-- ", 5) if layer.find("<!-- ", 5) > 0 else len(layer)]
        return svg, at, k, layer
    svg, at, k, layer = page_vectors("ellipse")
    page = lambda east, north: (at["C"][0] + k * (east - 100.0), at["C"][1] - k * (north - 100.0))
    for name in frame:
        want = page(points[name][1], points[name][0])
        if math.hypot(at[name][0] - want[0], at[name][1] - want[1]) > 0.8:
            problems.append("ellipse page mapping: %s at %s, expected %s" % (name, at[name], want))
    shapes = svg_ellipses(layer)
    if len(shapes) != 1:
        return problems + ["%d ellipses in the fitted ellipse layer" % len(shapes)]
    cx, cy, rotation, rx, ry, filled = shapes[0]
    # Unrotated, ry is the page's vertical; the a axis lies at azimuth 130 gon = 117 degrees.
    if math.hypot(cx - at["C"][0], cy - at["C"][1]) > 0.8 or abs(rotation - 117.0) > 1e-3 or \
            abs(ry - 6.0 * k) > 0.01 * ry or abs(rx - 3.0 * k) > 0.01 * rx or filled:
        problems.append("fitted ellipse %s; C at %s, %.3f per metre" % (shapes[0], at["C"], k))
    for label in ("A(E)=6.0000", "B(E)=3.0000"):
        if ">%s</text>" % label not in layer:
            problems.append("fitted ellipse layer lacks the text %s" % label)
    drawn = svg_lines(layer)
    axis_ends = [page(100.0 + r * math.sin(az), 100.0 + r * math.cos(az))
                 for r, az in ((6.0, 130.0 * math.pi / 200.0), (3.0, 30.0 * math.pi / 200.0))]
    for end in axis_ends:
        if not any(math.hypot(l[0] - cx, l[1] - cy) < 0.8 and math.hypot(l[2] - end[0], l[3] - end[1]) < 0.8
                   for l in drawn):
            problems.append("fitted ellipse: no semi-axis from the centre to %s among %s" % (end, drawn))

    # Each residual from its foot along ±normal (outwards when outside), as long as the
    # distance times one factor for all points.
    def residual_lengths(layer, at_foot):
        lengths = {}
        for name in ("B", "D", "G", "H"):
            foot, _, normal, d = expected[name]
            start = at_foot(*foot)
            hit = [l for l in svg_lines(layer) if math.hypot(l[0] - start[0], l[1] - start[1]) < 0.8 and
                   math.hypot(l[2] - l[0], l[3] - l[1]) > 2.0]
            if len(hit) != 1:
                problems.append("residual of %s: %d lines from its foot %s" % (name, len(hit), start))
                continue
            l = hit[0]
            length = math.hypot(l[2] - l[0], l[3] - l[1])
            want = (math.copysign(1.0, d) * math.sin(normal * math.pi / 200.0),
                    -math.copysign(1.0, d) * math.cos(normal * math.pi / 200.0))
            if ((l[2] - l[0]) * want[0] + (l[3] - l[1]) * want[1]) / length < 0.9999:
                problems.append("residual of %s drawn towards %s, normal %.4f gon" % (name, l, normal))
            lengths[name] = length / abs(d)
        return lengths
    lengths = residual_lengths(layer, lambda e, n: page(100.0 + e, 100.0 + n))
    if lengths and max(lengths.values()) > 1.001 * min(lengths.values()):
        problems.append("residual lengths per metre differ: %s" % lengths)
    code, output = run_quavi(exe, folder, "ellipse2.mka", ["-pellipse2.svg", "-Psvg"])
    if code != 0:
        return problems + ["ellipse with ScaleResiduum 2: exit %d\n%s" % (code, output)]
    _, at2, k2, layer2 = page_vectors("ellipse2")
    doubled = residual_lengths(layer2, lambda e, n: (at2["C"][0] + k2 * e, at2["C"][1] - k2 * n))
    for name in lengths:
        if name in doubled and abs(doubled[name] / k2 - 2.0 * lengths[name] / k) > 1e-3 * lengths[name] / k:
            problems.append("ScaleResiduum 2: %s %.4f per metre of the page, before %.4f" %
                            (name, doubled[name] / k2, lengths[name] / k))
    return problems


def main():
    check, exe, source = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    problems = {"readers": readers, "geometry": geometry, "formats": formats, "odd": odd}[check](exe, source)
    for p in problems:
        print(p)
    print("%s: %d problem(s)" % (check, len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
