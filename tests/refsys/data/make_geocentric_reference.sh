#!/bin/sh
# Regenerates the geocentric and datum-shift reference values of the refsys tests with PROJ's
# `cs2cs` (Debian package proj-bin), an implementation independent of ours.
# Run from this folder: sh make_geocentric_reference.sh
set -e
version=$(proj 2>&1 | head -1 | cut -d' ' -f2 | tr -d ,)

# Geographic -> geocentric on PROJ's named ellipsoids (+a/+b near a known ellipsoid are
# replaced by it anyway): bessel a = 6377397.155, 1/f = 299.1528128; GRS80 a = 6378137,
# 1/f = 298.257222101. The test builds the same ellipsoids. Points: latitude, longitude [deg],
# height [m]; longitudes beyond +-90 degrees and a height of 10 km included.
GEOGRAPHIC='47.0 7.0 0.0
48.1234567 11.5678013 -50.0
50.4444444 9.0 350.25
47.4211 10.9853 2962.0
55.0 14.0 10000.0
0.0 0.0 0.0
-33.8567 151.2153 58.0
64.1466 -21.9426 12.5
19.4326 -99.1332 2240.0
89.9 45.0 0.0'

geocentric() {
  name=$1
  shift
  echo "# $name: cs2cs -f %.6f $*"
  echo "$GEOGRAPHIC" | awk '{ print $2, $1, $3 }' > points.tmp
  cs2cs -f %.6f "$@" points.tmp | tr '\t' ' ' > cartesian.tmp
  paste -d ' ' points.tmp cartesian.tmp | awk -v e="$name" '{ print e, $2, $1, $3, $4, $5, $6 }'
  rm -f points.tmp cartesian.tmp
}

{
  echo "# Geocentric Cartesian reference values from PROJ $version."
  echo "# Made by make_geocentric_reference.sh; each block's exact command is in the comment"
  echo "# above it, fed with the lines 'longitude latitude height' of the points."
  echo "# Columns: ellipsoid, latitude [deg], longitude [deg], height [m], X, Y, Z [m]."
  geocentric Bessel +proj=longlat +ellps=bessel +to +proj=geocent +ellps=bessel
  geocentric GRS80 +proj=longlat +ellps=GRS80 +to +proj=geocent +ellps=GRS80
} > geocentric_reference.txt

# The map overlay chain: Gauss-Krueger on Bessel -> Cartesian (height 0) -> shift
# "Bessel-WGS84" -> WGS84 geographic. +towgs84 takes the rotations in arc seconds in the
# position-vector convention, which is our R = Rx Ry Rz, and the scale as (m - 1) in ppm.
GK3='3347908.58028 5208658.88145
3445679.44120 5484944.08034
3500000.00000 5589710.95983
3575160.83188 5788044.67730
3627963.67499 6098428.72261'
GK4='4594180.67650 5972508.80365
4500000.00000 5713306.06039
4377160.19767 5347003.52291'
TOWGS84=+towgs84=591.28,81.35,396.39,1.477,-0.0736,-1.458,9.8200964334

overlay() {
  points=$1 meridian=$2 easting=$3
  set -- +proj=tmerc +ellps=bessel +lon_0=$meridian +k_0=1 +x_0=$easting +y_0=0 $TOWGS84 \
    +to +proj=longlat +datum=WGS84
  echo "# cs2cs -f %.10f $*"
  echo "$points" > points.tmp
  cs2cs -f %.10f "$@" points.tmp | tr '\t' ' ' > geographic.tmp
  paste -d ' ' points.tmp geographic.tmp | awk '{ print $1, $2, $4, $3 }'
  rm -f points.tmp geographic.tmp
}

{
  echo "# Map overlay chain reference values from PROJ $version: Gauss-Krueger (Bessel)"
  echo "# to WGS84 degrees through the datum shift Bessel-WGS84."
  echo "# Made by make_geocentric_reference.sh; each block's exact command is in the comment"
  echo "# above it, fed with the lines 'Rechtswert Hochwert'."
  echo "# Columns: Rechtswert [m], Hochwert [m], WGS84 latitude [deg], longitude [deg]."
  overlay "$GK3" 9 3500000
  overlay "$GK4" 12 4500000
} > overlay_reference.txt
