#!/bin/sh
# Regenerates tm_reference.txt, the transverse Mercator reference values of the refsys tests,
# with PROJ's `proj` (Debian package proj-bin), an implementation independent of ours.
# Run from this folder: sh make_tm_reference.sh > tm_reference.txt
set -e

# Geographic test points (longitude offset from the central meridian [deg], latitude [deg]):
# latitudes 47 to 55, offsets up to 2 degrees either side, one point on the meridian.
POINTS='-2.0 47.0
-1.4321987 48.1234567
-0.75 49.5
0.0 50.4444444
0.3333333 51.0
1.1 52.2222222
1.6543210 53.75
2.0 55.0'

# block <label> <ellipsoid> <projection> <zone> <central meridian> <mirror> <proj arguments...>
# With mirror 1 the points are reflected (offset -> -offset, latitude -> 102 - latitude), so
# that the two zones of a kind do not see the same offsets at the same latitudes.
block() {
  label=$1 ellipsoid=$2 projection=$3 zone=$4 meridian=$5 mirror=$6
  shift 6
  echo "# $label: proj -f %.5f $*"
  echo "$POINTS" | awk -v m="$meridian" -v r="$mirror" '{
      if (r == 1) { $1 = -$1; $2 = 102 - $2 }
      printf "%.7f %.7f\n", m + $1, $2 }' > points.tmp
  proj -f %.5f "$@" points.tmp > projected.tmp
  paste -d ' ' points.tmp projected.tmp |
    awk -v e="$ellipsoid" -v p="$projection" -v z="$zone" '{ print e, p, z, $2, $1, $3, $4 }'
  rm -f points.tmp projected.tmp
}

echo "# Transverse Mercator reference values from PROJ $(proj 2>&1 | head -1 | cut -d' ' -f2 | tr -d ,)."
echo "# Made by make_tm_reference.sh; each block's exact command is in the comment above it,"
echo "# fed with the lines 'longitude latitude' of the block's points (decimal degrees)."
echo "# Columns: ellipsoid, zone system, zone, latitude [deg], longitude [deg],"
echo "# Rechtswert [m] (zone number in the millions), Hochwert [m]."
block "Gauss-Krueger zone 3, Bessel" Bessel GK 3 9 0 \
  +proj=tmerc +ellps=bessel +lon_0=9 +k_0=1 +x_0=3500000 +y_0=0
block "Gauss-Krueger zone 4, Bessel" Bessel GK 4 12 1 \
  +proj=tmerc +ellps=bessel +lon_0=12 +k_0=1 +x_0=4500000 +y_0=0
block "UTM zone 32, GRS80" GRS80 UTM 32 9 0 \
  +proj=tmerc +ellps=GRS80 +lon_0=9 +k_0=0.9996 +x_0=32500000 +y_0=0
block "UTM zone 33, WGS84" WGS84 UTM 33 15 1 \
  +proj=tmerc +ellps=WGS84 +lon_0=15 +k_0=0.9996 +x_0=33500000 +y_0=0
