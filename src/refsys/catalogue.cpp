// The built-in catalogue: constant rows, and the process-wide tables built from them with
// their derived parameter blocks.
#include "refsys/catalogue.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/messages.h"

namespace quavi {

namespace {

// Citation texts; each row's source field indexes this array, so source 0 names the first text and
// source 1 the second, and reordering it changes every row's citation.
constexpr const char* kSources[] = {
    "unbekannt",
    "W. Torge: Geod\xE4sie. 3. Auflage, Walter de Gruyter, Berlin New York 2003",
};

// Only the two semi-axes are given; compute_ellipsoid_parameters derives the eccentricities and
// series coefficients from them when the catalogue is prepared.
struct EllipsoidRow {
  const char* name;
  double a;  // [m]
  double b;  // [m]
  int source;
};

// "MGI" (Austria) is the Bessel ellipsoid under the name of its datum.
constexpr EllipsoidRow kEllipsoidRows[] = {
    {"Bessel", 6377397.15508, 6356078.9629, 1},
    {"Hayford", 6378388.0, 6356911.94613, 1},
    {"GRS80", 6378137.0, 6356752.31414, 1},
    {"WGS84", 6378137.0, 6356752.31425, 1},
    {"Krassowski", 6378245.0, 6356863.01877, 1},
    {"MGI", 6377397.15508, 6356078.9629, 0},
};

// Width and offset stay in packed degrees here and are stored unconverted by set_projection.
struct ZoneRow {
  const char* short_name;
  const char* name;
  int kind;
  double width;  // [packed degrees]
  double false_easting;
  double scale;
  double offset;  // [packed degrees]
};

constexpr ZoneRow kZoneRows[] = {
    {"GK", "Gau\xDF-Kr\xFCger-Merdianstreifensystem", kGaussKruegerKind, 3.0, 500000.0, 1.0, 0.0},
    {"UTM", "UTM", kUtmKind, 6.0, 500000.0, 0.9996, 3.0},
};

// from and to are positions in kEllipsoidRows, so reordering that array changes which ellipsoids a
// shift joins.
struct DatumShiftRow {
  const char* name;
  int from;  // ellipsoid row
  int to;
  double t[3];         // [m]
  double r_arcsec[3];  // ["]
  double m;
  int source;
};

// These must match the positions of "Bessel" (0) and "WGS84" (3) in kEllipsoidRows.
constexpr int kBessel = 0;
constexpr int kWgs84 = 3;

// The reverse shift carries the reciprocal scale but simply negated translations and
// rotations, the usual first-order inverse: forth and back leave about 1 cm, the second-order
// terms (m - 1) * t and r x t of these parameters.
constexpr DatumShiftRow kDatumShiftRows[] = {
    {"NIL", kBessel, kBessel, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.0, 0},
    {"WGS84-Bessel", kWgs84, kBessel, {-591.28, -81.35, -396.39}, {-1.477, 0.0736, 1.458}, 0.99999018, 0},
    {"Bessel-WGS84", kBessel, kWgs84, {591.28, 81.35, 396.39}, {1.477, -0.0736, -1.458}, 1.0000098200964334, 0},
};

// find_datum_shift_between looks this name up for equal ellipsoids, so a row of this name must
// stay in kDatumShiftRows or that call ends the run.
constexpr const char* kNilShift = "NIL";

// These checks keep the fill loops in prepare_reference_systems inside the fixed arrays at compile
// time.
static_assert(std::size(kSources) <= kMaxSources);
static_assert(std::size(kEllipsoidRows) <= kMaxEllipsoids);
static_assert(std::size(kZoneRows) <= kMaxZones);
static_assert(std::size(kDatumShiftRows) <= kMaxDatumShifts);

// Zero-initialised, so all counts are 0 and every look-up fails until prepare_reference_systems
// runs.
ReferenceCatalogue catalogue{};

void copy_name(char (&target)[kCatalogueNameSize], const char* text) {
  // Names longer than kCatalogueNameSize - 1 characters are cut off, and the target always ends in
  // a terminator.
  std::snprintf(target, kCatalogueNameSize, "%s", text);
}

bool same_name(const char* stored, const char* wanted) { return std::strcmp(stored, wanted) == 0; }

}  // namespace

// Releasing first resets every count to 0, so the post-incremented indices start at 0 again and a
// second call rebuilds the same rows instead of appending.
void prepare_reference_systems() {
  release_reference_systems();
  for (const char* text : kSources) catalogue.sources[catalogue.source_count++] = text;

  for (const EllipsoidRow& row : kEllipsoidRows) {
    CatalogueEllipsoid& entry = catalogue.ellipsoids[catalogue.ellipsoid_count++];
    copy_name(entry.name, row.name);
    entry.source = row.source;
    compute_ellipsoid_parameters(row.a, row.b, entry.parameters);
  }

  for (const ZoneRow& row : kZoneRows) {
    CatalogueZone& entry = catalogue.zones[catalogue.zone_count++];
    copy_name(entry.short_name, row.short_name);
    copy_name(entry.name, row.name);
    set_projection(row.kind, row.width, row.false_easting, row.scale, row.offset, entry.parameters);
  }

  for (const DatumShiftRow& row : kDatumShiftRows) {
    CatalogueDatumShift& entry = catalogue.datum_shifts[catalogue.datum_shift_count++];
    copy_name(entry.name, row.name);
    entry.from = row.from;
    entry.to = row.to;
    entry.source = row.source;
    // Rotations pass in arc seconds; set_datum_shift turns them into radians and builds the
    // rotation matrix once here, so applying a shift needs no trigonometry.
    set_datum_shift(row.t[0], row.t[1], row.t[2], row.r_arcsec[0], row.r_arcsec[1], row.r_arcsec[2],
                  row.m, entry.shift);
  }
}

// Assigning a value-initialised catalogue clears every count, name and source pointer together.
void release_reference_systems() { catalogue = ReferenceCatalogue{}; }

const ReferenceCatalogue& reference_catalogue() { return catalogue; }

int find_ellipsoid(const char* name) {
  // A null name is searched as the empty string, which no row carries, so it ends the run with a
  // message naming ''.
  if (name == nullptr) name = "";
  for (int i = 0; i < catalogue.ellipsoid_count; ++i)
    if (same_name(catalogue.ellipsoids[i].name, name)) return i;
  error_unnumbered("Ellipsoid '%s' nicht gefunden.", name);
}

int find_zone(const char* short_name) {
  if (short_name == nullptr) short_name = "";
  for (int i = 0; i < catalogue.zone_count; ++i)
    if (same_name(catalogue.zones[i].short_name, short_name)) return i;
  error_unnumbered("Zone '%s' nicht gefunden.", short_name);
}

int find_datum_shift(const char* name) {
  if (name == nullptr) name = "";
  for (int i = 0; i < catalogue.datum_shift_count; ++i)
    if (same_name(catalogue.datum_shifts[i].name, name)) return i;
  error_unnumbered("Datums\xFC" "bergang '%s' nicht gefunden.", name);
}

// Compares ellipsoid row indices, not axes: (0, 3) finds "Bessel-WGS84" at index 2, but (0, 5)
// fails even though Bessel and MGI share their axes, because their indices differ and no row joins
// them.
int find_datum_shift_between(int from, int to) {
  if (from == to) return find_datum_shift(kNilShift);
  for (int i = 0; i < catalogue.datum_shift_count; ++i) {
    const CatalogueDatumShift& entry = catalogue.datum_shifts[i];
    if (entry.from == from && entry.to == to) return i;
  }
  error_unnumbered("Zone '%d'->'%d' nicht gefunden.", from, to);
}

}  // namespace quavi
