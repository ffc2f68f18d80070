#!/usr/bin/python3
"""Whole runs of the XML export, checked with the tools its users read it with.

1. The example network netz2d, adjusted with iterations, exported in both forms: each file is
   well-formed for xmllint; read with xml.etree, the two forms carry the same values in the
   same order, number for number.
2. The adjusted coordinates, their standard deviations, the residuals and the redundancy
   numbers in the XML agree
   with the numpy adjustment of tools/independent_adjustment.py (tests/runs/data).
3. A network whose names hold &, <, >, " and Latin-1 letters: both forms are well-formed and
   every name, code and text arrives as written in the input file.
4. xsltproc with examples/xmlquavi.xsl gives the point table of the result report: the same
   names and numbers as printed in the report, within the report's rounding of the
   independent coordinates.

Usage: xml_export_check.py <quavi> <examples folder> <independent results folder> <work folder>
Exit 0 when every check holds; otherwise the failed checks are printed and the exit code is 1.
"""
import html.parser
import math
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

QUAVI, EXAMPLES, EXPECTED, WORK = sys.argv[1:5]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def run(folder, *arguments):
    env = {k: v for k, v in os.environ.items() if k not in ("QUAVIERR", "TMP", "TEMP")}
    result = subprocess.run([QUAVI] + list(arguments), cwd=folder, env=env, capture_output=True)
    check(result.returncode == 0, "quavi %s: exit %d" % (" ".join(arguments), result.returncode))
    return result


def well_formed(path):
    result = subprocess.run(["xmllint", "--noout", path], capture_output=True)
    check(result.returncode == 0 and result.stderr == b"", "xmllint %s: %s" % (path, result.stderr))


def parsed(path):
    """The root of a document; a document that does not parse ends the check."""
    try:
        return ET.parse(path).getroot()
    except (ET.ParseError, OSError) as error:
        print("FAILED: %s does not parse: %s" % (path, error))
        sys.exit(1)


# The value names that differ between the forms.
RENAMED = {"North": "N", "East": "E", "Up": "U"}


def canonical(name):
    if name in RENAMED:
        return RENAMED[name]
    if name[:1] in ("s", "d") and name[1:] in RENAMED:
        return name[0] + RENAMED[name[1:]]
    return name


def tokens(root):
    """(name, value) of every value of the unknowns, classes and observations in document
    order: attributes and leaf texts alike, so that both forms give the same list."""
    out = []
    for section in ("Unknowns", "ObservationClasses", "Observations"):
        for container in root.findall(section):
            for element in container.iter():
                if element is container:
                    continue
                for name, value in element.attrib.items():
                    out.append((canonical(name), value))
                if len(element) == 0 and element.text is not None and element.text.strip():
                    out.append((canonical(element.tag), element.text.strip()))
    return out


def same_value(a, b):
    try:
        x, y = float(a), float(b)
    except ValueError:
        return a == b
    return x == y or (math.isnan(x) and math.isnan(y))


def compare_forms(attribute_root, element_root, label):
    a, e = tokens(attribute_root), tokens(element_root)
    check(len(a) > 0, label + ": no values found")
    check(len(a) == len(e), "%s: %d values in the attribute form, %d in the element form" % (label, len(a), len(e)))
    numbers = 0
    for (name_a, value_a), (name_e, value_e) in zip(a, e):
        if not check(name_a == name_e and same_value(value_a, value_e),
                     "%s: %s=%r against %s=%r" % (label, name_a, value_a, name_e, value_e)):
            break
        try:
            float(value_a)
            numbers += 1
        except ValueError:
            pass
    for section in ("Options", "Statistics"):
        check(attribute_root.find(section).attrib == element_root.find(section).attrib, label + ": " + section)
    return numbers


def read_expected(name):
    e = {"unknown": {}, "residual": [], "redundancy_number": [], "q": {}}
    with open(os.path.join(EXPECTED, name + ".expected")) as f:
        for line in f:
            w = line.split()
            if not w or w[0].startswith("#"):
                continue
            if w[0] == "s0":
                e["s0"] = float(w[1])
            elif w[0] == "redundancy":
                e["redundancy"] = int(w[1])
            elif w[0] == "unknown":
                e["unknown"][(w[2], w[3], int(w[4]))] = (int(w[1]), float(w[5]))
            elif w[0] == "residual":
                e["residual"].append(float(w[2]))
            elif w[0] == "redundancy_number":
                e["redundancy_number"].append(float(w[2]))
            elif w[0] == "qxx":
                e["q"][(int(w[1]), int(w[2]))] = float(w[3])
    return e


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


# 1. and 2.: netz2d in both forms.
net = fresh(os.path.join(WORK, "netz2d"))
shutil.copy(os.path.join(EXAMPLES, "netz2d.mka"), net)
run(net, "netz2d.mka", "-a", "-i", "-v", "-onetz2d.erg", "-Xattribute.xml")
run(net, "netz2d.mka", "-a", "-i", "-v", "-Xelement.xml,,e")
for name in ("attribute.xml", "element.xml"):
    well_formed(os.path.join(net, name))
attribute_root = parsed(os.path.join(net, "attribute.xml"))
element_root = parsed(os.path.join(net, "element.xml"))
check(attribute_root.tag == "XMLquavi" and element_root.tag == "XMLquavie", "root elements")
numbers = compare_forms(attribute_root, element_root, "netz2d")
# 6 points with 2 values, 4 of them with 4 results, 6 set-ups with o, so, do, 33 observations
# with val, std, rd, std, nrd, r, nab, 2 groups with 5 numbers: far more than 200 numbers.
check(numbers > 200, "netz2d: only %d numbers compared" % numbers)

expected = read_expected("netz2d")
s0 = expected["s0"]
check(abs(float(attribute_root.find("Statistics").get("s0_aposterior_Post")) - s0) < 1e-6 * s0, "s0")
points = 0
for point in attribute_root.iter("CoordsGK"):
    name = point.get("Name")
    for component, label in ((0, "North"), (1, "East")):
        key = ("P", name, component)
        value = float(point.get(label))
        if key not in expected["unknown"]:
            continue
        index, adjusted = expected["unknown"][key]
        check(abs(value - adjusted) <= 1.5e-6, "point %s %s: %.6f, independent %.7f" % (name, label, value, adjusted))
        sigma = s0 * math.sqrt(expected["q"][(index, index)])
        results = point.find("resultsGK")
        check(results is not None and abs(float(results.get("s" + label)) - sigma) <= 1.5e-6,
              "point %s s%s against %.7f" % (name, label, sigma))
        points += 1
check(points == 8, "8 estimated coordinates expected, %d found" % points)
residuals = [float(o.find("obsresults").get("rd")) for o in attribute_root.find("Observations")]
check(len(residuals) == len(expected["residual"]), "observation count")
for row, (v, independent) in enumerate(zip(residuals, expected["residual"])):
    check(abs(v - independent) <= 2e-9, "residual %d: %.9f, independent %.10f" % (row, v, independent))
redundancies = [float(o.find("obsresults").get("r")) for o in attribute_root.find("Observations")]
check(len(redundancies) == len(expected["redundancy_number"]), "redundancy numbers")
for row, (r, independent) in enumerate(zip(redundancies, expected["redundancy_number"])):
    # r in percent with nine decimals
    check(abs(r - 100.0 * independent) <= 1e-6, "redundancy %d: %.9f %%, independent %.10f" % (row, r, independent))
check(abs(sum(redundancies) / 100.0 - expected["redundancy"]) < 1e-6, "redundancy numbers add up to n - u")

# Every example network, adjusted or only loaded, with data snooping and with L1 alone (whose
# export lists the functions): both forms well-formed and equal.
OPTION_SETS = (["-a", "-i"], [], ["-a", "-d"], ["-l"])
for example in sorted(f for f in os.listdir(EXAMPLES) if f.endswith(".mka")):
    folder = fresh(os.path.join(WORK, "all", example[:-4]))
    shutil.copy(os.path.join(EXAMPLES, example), folder)
    # A network without approximate coordinates needs them computed.
    approximate = ["-n"] if example == "netz2d_neu.mka" else []
    for k, options in enumerate(OPTION_SETS):
        label = "%s %s" % (example, " ".join(options + approximate))
        run(folder, example, "-v", *(options + approximate), "-X%d.xml" % k)
        run(folder, example, "-v", *(options + approximate), "-X%de.xml,,e" % k)
        for name in ("%d.xml" % k, "%de.xml" % k):
            well_formed(os.path.join(folder, name))
        root = parsed(os.path.join(folder, "%d.xml" % k))
        compare_forms(root, parsed(os.path.join(folder, "%de.xml" % k)), label)
        if not options:
            # Only loaded: no results of any unknown, no result line of any observation.
            results = [e.tag for e in root.iter() if e.tag.startswith("results") or e.tag == "obsresults"]
            check(results == [], "%s: results without an adjustment: %r" % (label, results[:3]))
            check(len(root.find("Observations")) > 0, label + ": observations")

# 3. Names with markup characters and Latin-1 letters.
names = fresh(os.path.join(WORK, "names"))
latin1 = (
    'Projekt = "M\xfchle & <S\xf6hne>"\n'
    'Bearbeiter = "J\xfcrgen \xc4\xdf"\n'
    ".Unbekannte\n"
    "P A&B 00 100.0 200.0\n"
    'P M\xfchle<1> 11 150.0 250.0 "K\xf6de&>"\n'
    'P C"x 00 200.0 100.0\n'
    ".End\n"
    ".Beobachtungen\n"
    "s S 0.002\n"
    "S A&B 0 0\n"
    "M M\xfchle<1> S 70.7107\n"
    'S C"x 0 0\n'
    "M M\xfchle<1> S 158.1139\n"
    ".End\n"
)
with open(os.path.join(names, "namen.mka"), "wb") as f:
    f.write(latin1.encode("latin-1"))
run(names, "namen.mka", "-a", "-v", "-Xa.xml")
run(names, "namen.mka", "-a", "-v", "-Xe.xml,,e")
roots = []
for name in ("a.xml", "e.xml"):
    well_formed(os.path.join(names, name))
    roots.append(parsed(os.path.join(names, name)))
compare_forms(roots[0], roots[1], "names")
written = ["A&B", "M\xfchle<1>", 'C"x']
check([p.get("Name") for p in roots[0].iter("CoordsGK")] == written, "point names, attribute form")
check([p.findtext("Name") for p in roots[1].iter("CoordsGK")] == written, "point names, element form")
check([p.get("pc") for p in roots[0].iter("CoordsGK")][1] == "K\xf6de&>", "point code, attribute form")
check([p.findtext("pc") for p in roots[1].iter("CoordsGK")][1] == "K\xf6de&>", "point code, element form")
for root in roots:
    check(root.find("Project").text.strip() == "M\xfchle & <S\xf6hne>", "project text")
    check(root.find("Project/Editor").text.strip() == "J\xfcrgen \xc4\xdf", "editor text")
# A style-sheet name far longer than a line, of characters that each become an entity.
sheet = "&" * 300 + ".xsl"
run(names, "namen.mka", "-a", "-v", "-Xlong.xml," + sheet)
well_formed(os.path.join(names, "long.xml"))
with open(os.path.join(names, "long.xml"), "rb") as f:
    check(('href="%s"' % ("&amp;" * 300 + ".xsl")).encode() in f.read(), "long style-sheet name")
targets = [o.get("TargetN") for o in roots[0].iter("HorizDistance")]
stations = [o.findtext("StationN") for o in roots[1].iter("HorizDistance")]
check(targets == ["M\xfchle<1>"] * 2, "observation targets %r" % targets)
check(stations == ["A&B", 'C"x'], "observation stations %r" % stations)


# 4. The style sheet's table against the report.
class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.cell, self.table = [], None, None

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.table = dict(attrs).get("id")
        if tag == "tr" and self.table == "lage":
            self.rows.append([])
        if tag == "td":
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "td":
            self.rows[-1].append(self.cell.strip())
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


page = subprocess.run(["xsltproc", "--novalid", os.path.join(EXAMPLES, "xmlquavi.xsl"),
                       os.path.join(net, "attribute.xml")], capture_output=True)
check(page.returncode == 0 and page.stderr == b"", "xsltproc: %s" % page.stderr)
cells = Cells()
cells.feed(page.stdout.decode("latin-1"))
table = [row for row in cells.rows if row]

report_rows = []
with open(os.path.join(net, "netz2d.erg"), encoding="latin-1") as f:
    lines = f.read().split("\n")
start = next(i for i, line in enumerate(lines) if line.startswith(";Punktnummer"))
for line in lines[start + 1:]:
    if line.startswith(";") or not line.strip():
        break
    w = line.split()
    # name, north, east, then for estimated points sx, sy, k, EPmax, Nr., dX, dY
    report_rows.append([w[0], w[1], w[2]] + ([w[3], w[4], w[8], w[9]] if len(w) >= 10 else ["", "", "", ""]))
check(len(table) == 6 and table == report_rows, "style sheet table %r\nreport %r" % (table, report_rows))
for row in table:
    for component, text in ((0, row[1]), (1, row[2])):
        key = ("P", row[0], component)
        if key in expected["unknown"]:
            check(abs(float(text) - expected["unknown"][key][1]) <= 0.5e-4 + 1e-9,
                  "table %s %d: %s" % (row[0], component, text))

for failure in failures:
    print("FAILED:", failure)
print("%d checks failed" % len(failures) if failures else "all checks hold")
sys.exit(1 if failures else 0)
