// The built-in catalogue of reference systems: citation sources, ellipsoids, zone systems and
// datum shifts, looked up by name. The map overlay uses it to turn Gauss-Krueger coordinates
// on the Bessel ellipsoid into WGS84 geographic coordinates.
//
// Lifecycle: empty at start; prepare_reference_systems fills it, release_reference_systems empties
// it. Preparing again starts from an empty catalogue (no duplicate rows, no overflow).
// Look-ups search the filled rows only, so nothing is found in an empty catalogue.
//
// Failures: a name or pair that is not in the catalogue ends the run with an unnumbered error
// (exit code 1): "Ellipsoid '%s' nicht gefunden.", "Zone '%s' nicht gefunden.",
// "Datums\xFC" "bergang '%s' nicht gefunden.", "Zone '%d'->'%d' nicht gefunden.".
#pragma once

#include "refsys/datum_shift.h"
#include "refsys/ellipsoid.h"
#include "refsys/projection.h"

namespace quavi {

inline constexpr int kCatalogueNameSize = 64;
inline constexpr int kMaxSources = 10;
inline constexpr int kMaxEllipsoids = 10;
inline constexpr int kMaxZones = 20;
inline constexpr int kMaxDatumShifts = 20;

struct CatalogueEllipsoid {
  char name[kCatalogueNameSize];
  int source;  // index into `sources`
  EllipsoidParameters parameters;
};

struct CatalogueZone {
  char short_name[kCatalogueNameSize];
  char name[kCatalogueNameSize];  // ISO 8859-1
  ProjectionParameters parameters;
};

struct CatalogueDatumShift {
  char name[kCatalogueNameSize];
  int from;    // ellipsoid index of the source frame
  int to;      // ellipsoid index of the target frame
  int source;  // index into `sources`
  DatumShift shift;
};

struct ReferenceCatalogue {
  const char* sources[kMaxSources];  // static texts, ISO 8859-1
  int source_count;
  CatalogueEllipsoid ellipsoids[kMaxEllipsoids];
  int ellipsoid_count;
  CatalogueZone zones[kMaxZones];
  int zone_count;
  CatalogueDatumShift datum_shifts[kMaxDatumShifts];
  int datum_shift_count;
};

void prepare_reference_systems();
void release_reference_systems();

// The process-wide catalogue, for reading rows by the indices the look-ups return.
const ReferenceCatalogue& reference_catalogue();

// Index of the row whose name equals `name` exactly (case-sensitive); the first if several.
int find_ellipsoid(const char* name);
int find_zone(const char* short_name);
int find_datum_shift(const char* name);
// The shift from ellipsoid `from` to ellipsoid `to`: "NIL" when they are equal, otherwise the
// first row with these indices.
int find_datum_shift_between(int from, int to);

}  // namespace quavi
