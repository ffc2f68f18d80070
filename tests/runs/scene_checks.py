#!/usr/bin/python3
"""Whole-run checks of the 3D scene (option -3), through the quavi executable.

  readers   every example network's scene: each file read by Coin (tests/scene/vrml_reader, a
            strict VRML 2.0 reader that fails on any read error or warning) and decoded as
            strict UTF-8; the table of contents and the points' layer rendered by view3dscene
            under Xvfb to a PNG without a word on its output;
  geometry  examples/netz3d.mka against tools/independent_adjustment.py (numpy, none of the
            program's code): spheres, boxes and labels at the adjusted coordinates in the
            scene's frame (x = Rechtswert·s0, y = height·s2, z = -Hochwert·s1, moved by -M, M the
            middle of the points' box), also under a ".VRML" Scale of 2 3 5; each ellipsoid's
            rotation and size giving R·diag(size²)·R' = F²·s0²·Qxx of its point, and the axis
            lines giving the same matrix as the sum of their outer products;
  shapes    examples/formen.mka: each sphere residual vector starts on the sphere of the report's
            centre and radius and points along the ray from the centre, each plane vector starts
            on the report's plane and points along its normal; both of the length F·e, e the
            distance the report's coordinates give;
  names     point names with Latin-1 letters, '"' and '\\' read back from the VRML strings (UTF-8,
            backslash escapes) as the names the input gave;
  template  a missing template (219) or a malformed one (218: not VRML 2.0, no %SWITCHES, a
            binary file) ends the run with its message, and no file of a scene is left: an
            earlier table of contents stays as it was.

Usage: scene_checks.py <check> <quavi executable> <source folder> <vrml_reader or "">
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
F = 1000.0  # the residual factor without -Y
S = 10.0    # the symbol size without -Y


# The reader links Coin, which keeps a few objects to the end of the process; in the sanitizer
# build the leak check would report those as the reader's failure, though they are Coin's own.
READER_ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")


def need_reader(reader):
    if not reader or not os.path.exists(reader):
        print("SKIPPED: Coin not installed (package libcoin-dev): no VRML reader was built")
        sys.exit(SKIP)


def run_quavi(exe, folder, args):
    r = subprocess.run([exe] + args, cwd=folder, capture_output=True)
    return r.returncode, r.stdout.decode("latin-1") + r.stderr.decode("latin-1")


def scene_run(exe, source, folder, example, options, template=True):
    if template:
        shutil.copy(os.path.join(source, "examples", "control.skel"), folder)
    if not os.path.exists(os.path.join(folder, example)):
        shutil.copy(os.path.join(source, "examples", example), folder)
    code, text = run_quavi(exe, folder, [example, "-a", "-oout.erg"] + options)
    if code != 0:
        raise SystemExit("FAIL %s %s: exit %d\n%s" % (example, options, code, text))
    return text


def wrl_files(folder):
    return sorted(f for f in os.listdir(folder) if f.endswith(".wrl"))


def numbers(text):
    return [float(v) for v in text.split()]


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8")  # strict: the header promises UTF-8


def instances(text, proto):
    """The instance lines of one prototype: dicts of their fields as number lists or strings."""
    found = []
    for line in text.splitlines():
        if not line.startswith(proto + " {"):
            continue
        body = line[len(proto) + 2:line.rindex("}")]
        fields = {}
        for m in re.finditer(r'(\w+)\s+((?:"(?:[^"\\]|\\.)*")|(?:[-0-9.e ]+))', body):
            value = m.group(2)
            fields[m.group(1)] = value if value.startswith('"') else numbers(value)
        found.append(fields)
    return found


def line_sets(text):
    """Each indexed line set: (translation, vertices, segments)."""
    sets = []
    for m in re.finditer(r"translation ([^\n]+)\n  children\[\nShape \{.*?point \[\n(.*?)    \]\}\n    coordIndex \[\n(.*?)\]", text, re.S):
        translation = np.array(numbers(m.group(1)))
        vertices = np.array([numbers(l) for l in m.group(2).strip().splitlines()])
        segments = [tuple(int(v) for v in l.split()[:2]) for l in m.group(3).strip().splitlines()]
        sets.append((translation, vertices, segments))
    return sets


def independent(source, path, *args):
    out = subprocess.run(["/usr/bin/python3", os.path.join(source, "tools", "independent_adjustment.py"), path]
                         + list(args), capture_output=True, text=True, check=True).stdout
    s0, unknowns, qxx = None, {}, {}
    for line in out.splitlines():
        f = line.split()
        if f[0] == "s0":
            s0 = float(f[1])
        elif f[0] == "unknown":
            unknowns[(f[2], f[3], int(f[4]))] = (int(f[1]), float(f[5]))
        elif f[0] == "qxx":
            qxx[(int(f[1]), int(f[2]))] = qxx[(int(f[2]), int(f[1]))] = float(f[3])
    return s0, unknowns, qxx


def given_points(path):
    """(east, north, height) of the input's points and heights as read."""
    points = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            w = line.split()
            if len(w) >= 5 and w[0] == "P":
                points.setdefault(w[1], [0.0, 0.0, 0.0])[:2] = [float(w[4]), float(w[3])]
            elif len(w) >= 4 and w[0] == "H":
                points.setdefault(w[1], [0.0, 0.0, 0.0])[2] = float(w[3])
    return points


def check_readers(exe, source, reader):
    need_reader(reader)
    have_viewer = shutil.which("view3dscene") and shutil.which("xvfb-run")
    problems = []
    examples = sorted(f for f in os.listdir(os.path.join(source, "examples")) if f.endswith(".mka"))
    # netz2d_neu.mka has new points without coordinates: approximate values first (-n). A
    # symbol size 0 and a residual factor "nan" give way to their defaults (warning 221).
    variants = {"formen.mka": [["-R", "-tw,t,m"], ["-tb,t"], []], "netz3d.mka": [[], ["-tw"], ["-Y1,0,nan"]], "netz2d_neu.mka": [["-n"]]}
    count = rendered = 0
    for example in examples:
        for options in variants.get(example, [[]]):
            with tempfile.TemporaryDirectory() as folder:
                scene_run(exe, source, folder, example, ["-3"] + options)
                files = wrl_files(folder)
                if "toc.wrl" not in files or "kachsen.wrl" not in files:
                    problems.append("%s %s: no table of contents or axes layer" % (example, options))
                r = subprocess.run([reader] + files, cwd=folder, capture_output=True, text=True, env=READER_ENV)
                if r.returncode != 0:
                    problems.append("%s %s: Coin: %s" % (example, options, r.stdout + r.stderr))
                for name in files:
                    try:
                        read(os.path.join(folder, name))
                    except UnicodeDecodeError as e:
                        problems.append("%s: %s not UTF-8: %s" % (example, name, e))
                count += len(files)
                if example == "netz2d.mka":
                    # No point has a height: the axes layer has its header and prototype only,
                    # and no layer of points is written.
                    axes = read(os.path.join(folder, "kachsen.wrl"))
                    if "Quader {pos" in axes or "gk3d.wrl" in files or "pktnr.wrl" in files:
                        problems.append("netz2d.mka: point layers without a point that has a height")
                if have_viewer:
                    for name in ("toc.wrl", "gk3d.wrl", "konfellipsoide.wrl", "ebenen.wrl"):
                        if name not in files:
                            continue
                        png = os.path.join(folder, name + ".png")
                        # view3dscene writes its warnings into a log under the configuration
                        # folder: a fresh one per file, so that each log tells of one file only.
                        home = os.path.join(folder, "home-" + name)
                        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
                        r = subprocess.run(["xvfb-run", "-a", "view3dscene", name, "--screenshot", "0", png],
                                           cwd=folder, capture_output=True, text=True, timeout=120, env=env)
                        log = ""
                        for directory, _, logs in os.walk(home):
                            for l in logs:
                                if l.endswith(".log"):
                                    log += open(os.path.join(directory, l), errors="replace").read()
                        # One warning is the viewer's own, about its start-up order, on every run.
                        warnings = [l for l in log.splitlines() if re.search(r"warning|error", l, re.I)
                                    and "ApplicationConfig" not in l]
                        if "Loaded \"%s\"" % name not in log:
                            warnings.append("no log of loading it")
                        if (r.returncode != 0 or r.stdout.strip() or r.stderr.strip() or warnings
                                or not os.path.exists(png) or not os.path.getsize(png)):
                            problems.append("%s %s: view3dscene %s: %s%s" % (example, options, name, r.stdout + r.stderr,
                                                                             "\n".join(warnings)))
                        rendered += 1
    if not have_viewer:
        print("note: view3dscene or xvfb-run not installed (packages view3dscene, xvfb): not rendered")
    print("%d files read, %d rendered" % (count, rendered))
    return problems


def frame_position(c, centre, scale):
    """The VRML position of (east, north, height) after the layer's translation."""
    return np.array([(c[0] - centre[0]) * scale[0], (c[2] - centre[2]) * scale[2], -(c[1] - centre[1]) * scale[1]])


def check_geometry(exe, source, reader):
    problems = []
    example = os.path.join(source, "examples", "netz3d.mka")
    s0, unknowns, qxx = independent(source, example)
    points = given_points(example)
    index = {}
    for name, c in points.items():
        idx = [-1, -1, -1]
        for comp, (table, k) in enumerate((("P", 1), ("P", 0), ("H", 0))):  # east, north, height
            if (table, name, k) in unknowns:
                idx[comp], c[comp] = unknowns[(table, name, k)]
        index[name] = idx
    coords = np.array(list(points.values()))
    centre = (coords.min(axis=0) + coords.max(axis=0)) / 2

    for scale in ([1.0, 1.0, 1.0], [2.0, 3.0, 5.0]):
        with tempfile.TemporaryDirectory() as folder:
            text = open(example, encoding="latin-1").read()
            if scale != [1.0, 1.0, 1.0]:
                text += ".VRML\nScale = %g %g %g\n.End\n" % tuple(scale)
            else:
                # A user's VRML model of point 3, in network coordinates as the scene's frame.
                text = ".Modell File=m.tpl Output=modell.wrl Typ=VRML\n" + text
                with open(os.path.join(folder, "m.tpl"), "w") as f:
                    f.write("#VRML V2.0 utf8\nTransform { translation $(P(3).re) $(H(3).hoe) -$(P(3).ho) "
                            "children [ Shape { geometry Sphere { radius 20 } } ] }\n")
            with open(os.path.join(folder, "netz3d.mka"), "w", encoding="latin-1") as f:
                f.write(text)
            # Iterated until the increments vanish, as the independent adjustment is.
            scene_run(exe, source, folder, "netz3d.mka", ["-3", "-i10", "-I,1e-20"])
            expected = {n: frame_position(c, centre, scale) for n, c in points.items()}
            # The layers' translation is -M in the frame: adding it gives the positions above.
            gk3d = read(os.path.join(folder, "gk3d.wrl"))
            shift = np.array(numbers(re.search(r"  translation ([^\n]+)\n", gk3d).group(1)))
            if np.abs(shift - frame_position([0, 0, 0], centre, scale)).max() > 1e-5:
                problems.append("scale %s: translation %s is not -M" % (scale, shift))
            seen = [np.array(i["pos"]) + shift for i in instances(gk3d, "Kugel") + instances(gk3d, "Quader")]
            labels = instances(read(os.path.join(folder, "pktnr.wrl")), "Punktnummer")
            # 0.01 mm of the coordinates, scaled, and the 1e-6 of "%lf".
            tol = 1e-5 * max(scale) + 2e-6
            for name, want in expected.items():
                if not any(np.abs(p - want).max() < tol for p in seen):
                    problems.append("scale %s: point %s not at %s" % (scale, name, want))
                lab = [l for l in labels if l["string"] == '"%s"' % name]
                raised = want + np.array([0.0, 2 * S * scale[2], 0.0])
                if len(lab) != 1 or np.abs(np.array(lab[0]["pos"]) + shift - raised).max() > tol:
                    problems.append("scale %s: label %s: %s, want %s" % (scale, name, lab, raised))
            if scale != [1.0, 1.0, 1.0]:
                continue
            # The model is a layer of the table of contents, moved by -M like the others.
            toc = read(os.path.join(folder, "toc.wrl"))
            model = re.search(r'string "Modell \(0\)".*?', toc, re.S)
            moved = re.search(r'translation ([-0-9. ]+) children \[Inline\{url \["modell.wrl"\]\}\]', toc)
            sphere = re.search(r"translation ([-0-9. ]+) children", read(os.path.join(folder, "modell.wrl")))
            if not model or not moved or not sphere:
                problems.append("model layer missing from the table of contents")
            elif np.abs(np.array(numbers(sphere.group(1))) + np.array(numbers(moved.group(1))) - expected["3"]).max() > tol:
                problems.append("model of point 3 at %s + %s, want %s" % (sphere.group(1), moved.group(1), expected["3"]))
            # Ellipsoids: R·diag(size - 0.0001)²·R' against F²·s0²·Qxx mapped into the frame.
            to_frame = np.array([[1.0, 0.0, 0.0], [0.0, 0.0, 1.0], [0.0, -1.0, 0.0]])  # (E, N, H) -> (x, y, z)
            ellipsoids = instances(read(os.path.join(folder, "konfellipsoide.wrl")), "Ellipsoid")
            axes_sets = line_sets(read(os.path.join(folder, "konfellachs.wrl")))
            if len(ellipsoids) != len(points) or len(axes_sets) != 1:
                problems.append("%d ellipsoids, %d axis sets for %d points" % (len(ellipsoids), len(axes_sets), len(points)))
                continue
            _, vertices, segments = axes_sets[0]
            checked = 0
            for name, idx in index.items():
                cov = np.array([[qxx[(i, j)] if i >= 0 and j >= 0 else 0.0 for j in idx] for i in idx]) * s0 ** 2
                want = F ** 2 * to_frame @ cov @ to_frame.T
                e = [i for i in ellipsoids if np.abs(np.array(i["pos"]) + shift - expected[name]).max() < 1e-5 + 2e-6]
                if len(e) != 1:
                    problems.append("ellipsoid of %s: %d found" % (name, len(e)))
                    continue
                axis, angle = np.array(e[0]["rot"][:3]), e[0]["rot"][3]
                k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
                R = np.eye(3) + math.sin(angle) * k + (1 - math.cos(angle)) * k @ k  # Rodrigues
                size = np.array(e[0]["size"]) - 0.0001
                got = R @ np.diag(size ** 2) @ R.T
                # "%lf" of sizes of metres and of unit rotation axes: 1e-5 of the largest term
                tol_cov = 1e-5 * np.abs(want).max() + 1e-5
                if np.abs(got - want).max() > tol_cov:
                    problems.append("ellipsoid of %s:\n%s\nwant\n%s" % (name, got, want))
                # The axis lines from the point: the sum of their outer products is the same.
                start = [i for i, v in enumerate(vertices) if np.abs(v + shift - expected[name]).max() < 1e-5 + 2e-6]
                ends = [vertices[b] - vertices[a] for a, b in segments if a in start]
                if len(ends) != 3:
                    problems.append("axes of %s: %d lines" % (name, len(ends)))
                    continue
                got = sum(np.outer(d, d) for d in ends)
                if np.abs(got - want).max() > tol_cov:
                    problems.append("axes of %s:\n%s\nwant\n%s" % (name, got, want))
                checked += 1
            print("%d ellipsoids and axis sets checked (largest semi-axis %.3f m at F = %g)"
                  % (checked, math.sqrt(max(np.linalg.eigvalsh(F ** 2 * s0 ** 2 * np.array(
                      [[qxx[(i, j)] for j in idx] for i in idx])).max() for idx in index.values() if min(idx) >= 0)), F))
    return problems


def report_points(path):
    """Adjusted (east, north, height) of every point in the report."""
    points, part = {}, None
    for line in open(path, encoding="latin-1"):
        if line.startswith(";Punktnummer") and "Hoch/X" in line:
            part = "P"
        elif line.startswith(";Punktnummer") and "Hoehe" in line:
            part = "H"
        elif line.startswith(";"):
            part = None if not line.startswith(";   ") else part
        elif part and line.strip():
            w = line.split()
            if part == "P" and len(w) >= 3:
                points.setdefault(w[0], [0.0, 0.0, 0.0])[:2] = [float(w[2]), float(w[1])]
            elif part == "H" and len(w) >= 2:
                points.setdefault(w[0], [0.0, 0.0, 0.0])[2] = float(w[1])
    return points


def check_shapes(exe, source, reader):
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        scene_run(exe, source, folder, "formen.mka", ["-3"])
        report = open(os.path.join(folder, "out.erg"), encoding="latin-1").read()
        pts = report_points(os.path.join(folder, "out.erg"))
        radius = float(re.search(r"\n +rK \[m\] +([-0-9.]+)", report).group(1))
        plane = numbers(re.search(r"\n +Wand +\[m\] +([-0-9. ]+)\n", report).group(1))
        n, d = np.array(plane[:3]), plane[3]
        to_frame = np.array([[1.0, 0.0, 0.0], [0.0, 0.0, 1.0], [0.0, -1.0, 0.0]])
        C = to_frame @ np.array(pts["KM"])

        sets = line_sets(read(os.path.join(folder, "kugel-abstaende-world.wrl")))
        if len(sets) != 1 or len(sets[0][2]) != 6:
            problems.append("sphere: %d vector sets" % len(sets))
        else:
            shift, vertices, segments = sets[0]
            for (a, b), name in zip(segments, ["K1", "K2", "K3", "K4", "K5", "K6"]):
                Q, R = vertices[a] + shift - to_frame @ np.zeros(3), vertices[b]
                Q = vertices[a]
                P = to_frame @ np.array(pts[name])
                u = (P - C) / np.linalg.norm(P - C)
                e = np.linalg.norm(P - C) - radius
                # report: 0.1 mm in position, 1e-6 m in radius
                if abs(np.linalg.norm(Q - C) - radius) > 2e-4:
                    problems.append("sphere %s: start %.6f from the centre, radius %.6f" % (name, np.linalg.norm(Q - C), radius))
                v = R - Q
                if np.linalg.norm(np.cross(v / np.linalg.norm(v), u)) > 1e-3 or np.dot(v, u) * e < 0:
                    problems.append("sphere %s: vector %s not along the ray %s" % (name, v, u))
                if abs(np.linalg.norm(v) - F * abs(e)) > F * 2e-4:
                    problems.append("sphere %s: length %.4f, want F·e = %.4f" % (name, np.linalg.norm(v), F * e))
        sets = line_sets(read(os.path.join(folder, "ebene-abstaende-world.wrl")))
        nv = to_frame @ n
        if len(sets) != 1 or len(sets[0][2]) != 5:
            problems.append("plane: %d vector sets" % len(sets))
        else:
            shift, vertices, segments = sets[0]
            for (a, b), name in zip(segments, ["F1", "F2", "F3", "F4", "F5"]):
                Q, R = vertices[a], vertices[b]
                P = to_frame @ np.array(pts[name])
                delta = np.dot(n, pts[name]) - d  # the observed distance is 0
                if abs(np.dot(nv, Q) - d) > 1e-4:
                    problems.append("plane %s: start %.6f off the plane" % (name, np.dot(nv, Q) - d))
                v = R - Q
                if np.linalg.norm(np.cross(v / np.linalg.norm(v), nv)) > 1e-3:
                    problems.append("plane %s: vector %s not along the normal %s" % (name, v, nv))
                # From the foot point to P + F·e·n: (1 + F)·delta along n.
                if abs(np.dot(v, nv) - (1 + F) * delta) > F * 2e-4:
                    problems.append("plane %s: %.4f along n, want (1 + F)·delta = %.4f" % (name, np.dot(v, nv), (1 + F) * delta))
        print("sphere and plane vectors checked")
    return problems


def check_names(exe, source, reader):
    need_reader(reader)
    problems = []
    names = {"3": "M\xfchle\"3\"", "4": "Stra\xdfe\\4", "5": "\xc4\xd6\xdc\xe4\xf6\xfc\xdf"}
    with tempfile.TemporaryDirectory() as folder:
        text = open(os.path.join(source, "examples", "netz3d.mka"), encoding="latin-1").read()
        for old, new in names.items():
            text = re.sub(r"(?m)^(P|H|S|M) %s " % old, lambda m: "%s %s " % (m.group(1), new), text)
        with open(os.path.join(folder, "namen.mka"), "w", encoding="latin-1") as f:
            f.write(text)
        scene_run(exe, source, folder, "namen.mka", ["-3"])
        r = subprocess.run([reader] + wrl_files(folder), cwd=folder, capture_output=True, text=True, env=READER_ENV)
        if r.returncode != 0:
            problems.append("Coin: " + r.stdout + r.stderr)
        labels = instances(read(os.path.join(folder, "pktnr.wrl")), "Punktnummer")
        got = set()
        for l in labels:
            # VRML strings: UTF-8 between quotes, \" and \\ the escaped quote and backslash
            got.add(re.sub(r"\\(.)", r"\1", l["string"][1:-1]))
        for new in names.values():
            if new not in got:
                problems.append("name %r not read back from %s" % (new, sorted(got)))
    print("names read back")
    return problems


def check_template(exe, source, reader):
    problems = []
    cases = {
        "missing": (None, 219, "weder im Arbeitsordner noch neben"),
        "not_vrml": ("#VRML V1.0 ascii\n%SWITCHES\n", 218, "'#VRML V2.0 utf8'"),
        "no_switches": ("#VRML V2.0 utf8\n%SENSOREN\n%ROUTES\n", 218, "%SWITCHES fehlt"),
        "binary": ("#VRML V2.0 utf8\n%SWITCHES\n\0\1\2\n", 218, "Nullbyte"),
    }
    for case, (content, code, words) in cases.items():
        with tempfile.TemporaryDirectory() as folder:
            shutil.copy(os.path.join(source, "examples", "netz3d.mka"), folder)
            if content is not None:
                with open(os.path.join(folder, "control.skel"), "w", encoding="latin-1") as f:
                    f.write(content)
            with open(os.path.join(folder, "toc.wrl"), "w") as f:
                f.write("an earlier scene\n")
            got, text = run_quavi(exe, folder, ["netz3d.mka", "-a", "-oout.erg", "-3", "-R"])
            left = sorted(f for f in os.listdir(folder) if f not in ("netz3d.mka", "control.skel", "out.erg", "quavi.err", "toc.wrl"))
            if got != code or ("E%04d" % code) not in text or words not in text:
                problems.append("%s: exit %d, want %d with '%s':\n%s" % (case, got, code, words, text[-400:]))
            if left:
                problems.append("%s: files left: %s" % (case, left))
            if open(os.path.join(folder, "toc.wrl")).read() != "an earlier scene\n":
                problems.append("%s: the earlier table of contents was changed" % case)
    # A scene written into another folder: its layers go beside the table of contents, whose
    # links name them without a folder, and the working folder gets no layer.
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "szene"))
        scene_run(exe, source, folder, "formen.mka", ["-3szene/toc.wrl"])
        inside = wrl_files(os.path.join(folder, "szene"))
        if wrl_files(folder) or "toc.wrl" not in inside or "kachsen.wrl" not in inside:
            problems.append("scene in a folder: working folder %s, scene folder %s" % (wrl_files(folder), inside))
        toc = read(os.path.join(folder, "szene", "toc.wrl"))
        for url in sorted(set(re.findall(r'"([^"/]+\.wrl)"', toc))):
            if url not in inside:
                problems.append("scene in a folder: the table of contents links %s, which is not beside it" % url)
    print("%d template cases" % len(cases))
    return problems


def main():
    check, exe, source, reader = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3], sys.argv[4]
    reader = os.path.abspath(reader) if reader else ""
    checks = {"readers": check_readers, "geometry": check_geometry, "shapes": check_shapes,
              "names": check_names, "template": check_template}
    problems = checks[check](exe, source, reader)
    for p in problems:
        print("FAIL " + p)
    if problems:
        sys.exit(1)
    print("all checks hold")


if __name__ == "__main__":
    main()
