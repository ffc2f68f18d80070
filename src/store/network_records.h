// The record layouts of the network tables: one plain struct per table, field names as the
// rest of the program uses them. Ids are 32-bit signed, -1 = none; unknown indices are
// positions in the solution vector, -1 = not an unknown; flags are bytes 0 or 1; angles in gon
// unless a field says radians, lengths in metres. Fields ending in 0 are reference values: the
// values as read, kept next to the current values that the adjustment updates.
//
// Disk tables store these structs byte for byte, so they hold no pointers.
#pragma once

#include <type_traits>

#include "refsys/ellipsoid.h"
#include "refsys/projection.h"
#include "store/table.h"

namespace quavi {

using Flag = unsigned char;

// PUNKT: 2D point, keyed by its point name id.
struct PointRecord {
  int id;
  Flag fixed;  // all unknown flags of the input were "0"
  double north;  // Hochwert
  double east;   // Rechtswert
  int unknown[2];  // north, east
  Flag datum;
  double north0, east0;
  int code;  // PCODE id, -1 none
  Flag noprint;
};

// HOEHEN: height point, keyed by its point name id.
struct HeightRecord {
  int id;
  double height;
  double height2;  // optional second value of the input record, 0.0 when absent
  int unknown[2];  // height; the second entry is always -1
  Flag datum;
  double height0, height2_0;
  int code;
  Flag fixed;
  Flag noprint;
};

// PKTXY and the SPKTXY tables of local systems: 3D point, keyed by its point name id.
struct Point3dRecord {
  int id;
  double x, y, z;
  int unknown[3];
  Flag datum;  // always 0 in a local system
  double x0, y0, z0;
  int code;
  Flag noprint;
};

// STDPKTE: instrument set-up, keyed by its set-up number.
struct StationRecord {
  int point;  // name id of the station point
  double orientation;  // gon
  double instrument_height;
  int unknown[2];  // orientation, instrument height
  int system;       // local system name id, -1 global
  int axis_errors;  // ACHSFEHLER id, -1 none
  double orientation0, instrument_height0;
  Flag orientation_fixed;
};

// MWERT: observation, function record or deleted observation, keyed by its number.
struct ObservationRecord {
  int names[6];  // meaning by the type's name kinds
  Flag inactive;   // function record or deleted observation
  Flag deleted;    // read in a ".del" block
  Flag deletable;  // 0 inside ".notdeletable"
  int parameter_set;  // PAPPROX or PARAM id, -1 none
  int scale;          // PARAM id of the scale factor, -1 none
  int group;          // KLASS id
  int system;         // local system name id, -1 global
  int line;           // input line
  int eliminated;     // 0 while used, else the signed round of its removal
  double value;
  double sigma;  // individual a priori standard deviation, 0.0 = the group's
  double residual;
  double redundancy;           // -1.0 = undefined
  double normalized_residual;  // -1.0 = undefined
  double residual_sigma;
  double attribute;  // target height "t", or carrier wavelength for "pr"
  int tuple;         // tuple within the outlier groups, -1 none
};

// KLASS: observation group with its a priori accuracy model and its variance-component and
// test statistics, keyed by its group name id.
struct GroupRecord {
  int name;  // parameter name space
  int type;  // observation type index
  double sigma[3];   // a, b, c of the accuracy model
  double sigma0[3];  // as read
  // Variance-component work fields.
  double redundancy_sum;       // sum r
  double weighted_square_sum;  // sum p v^2
  double square_sum;           // sum v^2
  double abs_v_sqrt_p_sum;     // sum |v| sqrt(p)
  double sqrt_p_sum;           // sum sqrt(p)
  double p_sum;                // sum p
  int count;  // active observations
  int index;  // creation number
  double sigma_estimate;           // s1 = sqrt(sum v^2 / sum r)
  double sigma_estimate_weighted;  // s2 = sqrt(variance_factor) * sigma_prior
  double sigma_prior;              // a priori sigma of an observation of the group's mean weight
  double variance_factor;          // sum(p v^2) / sum r, p = 1/sigma^2: the factor of its a priori variances
  double test_value;               // T of the F test
  double f_quantile;
  Flag test_ok;
  double min_residual, max_residual;
  int eliminated;  // eliminated observations
  double mean_absolute_deviation;
  int sigma_model;    // 0 Standardabweichung, 1 km, 2 m, 3 Gewicht, 4 GewichtQuadrat
  int outlier_group;  // -1 none
};

// BKLASS: condition-function type.
struct ConditionTypeRecord {
  int name;
  int type;
};

// PARAM: general parameter with up to five values.
struct ParameterRecord {
  int name;
  int count;
  int unknown[5];
  double value[5];
  double value0[5];
  int kind;  // parameter kind: 0 default ... 11 scale factor
  Flag fixed;
};

// TRANS: coordinate transformation; rotations in radians.
struct TransformationRecord {
  int name;
  int unknown[12];
  double value[12];
  double value0[12];
  int kind;  // 0 similarity (7), 1 affine (12), 2 eight parameters (8)
};

// ELLI: ellipsoid and projection definition (point name space).
struct EllipsoidRecord {
  int name;
  int unknown[2];
  EllipsoidParameters ellipsoid;
  ProjectionParameters projection;
};

// CAM: camera (interior orientation): cx, cy, px0, py0, K1..K4, P1, P2, C1, C2.
struct CameraRecord {
  int name;
  int unknown[12];
  double value[12];
  double value0[12];
};

// FOTO: photo, keyed by its number.
struct PhotoRecord {
  int name;      // point name id of the projection centre
  int camera;    // CAM id
  int rotation;  // PARAM id of the rotation angles (radians)
};

// SYSTEM: local 3D system; its points live in their own table (see system_point_table).
struct SystemRecord {
  int name;         // point name space
  int point_table;  // handle of the system's point table, -1 none
};

// PAPPROX: distance-meter and refraction set: km scale, k0 additive constant, refraction.
struct DistanceMeterRecord {
  int name;
  int unknown[5];
  double value[5];
  double value0[5];
  int cyclic;  // ZYKLAP id, -1 none
  int use;     // 2 when an observation names the set
  int count;   // values read, at most 3
  Flag fixed;
};

// ACHSFEHLER: instrument axis errors zf, kf, hidx, TKmax, TKdir.
struct AxisErrorRecord {
  int name;
  int unknown[5];
  double value[5];
  double value0[5];
  int use;    // 1 named by a set-up, 2 five values
  int count;  // at most 5
  Flag fixed;
};

// ZYKLAP: cyclic distance errors: wavelength f, a1, b1, a2, b2, a3, b3.
struct CyclicErrorRecord {
  int name;
  int unknown[10];
  double value[10];
  double value0[10];
  int next;      // chained ZYKLAP set, -1 none
  Flag reduce;   // "ReduktionAufReststrecke" when read
  Flag nominal;  // "BezugAufSollstrecke" when read
  int use;
  int count;  // at most 7
  Flag fixed;
};

// MESSLINIE: measurement line, keyed by its number.
struct MeasurementLineRecord {
  int name;
  int start, end;  // point name ids
  int scale;       // PARAM id (kind 11)
  double length;   // offset added to every abscissa on the line
};

// Records travel as bytes between the buffers, the tree entries and the record files.
static_assert(std::is_trivially_copyable_v<PointRecord> && std::is_trivially_copyable_v<HeightRecord> &&
              std::is_trivially_copyable_v<Point3dRecord> && std::is_trivially_copyable_v<StationRecord> &&
              std::is_trivially_copyable_v<ObservationRecord> && std::is_trivially_copyable_v<GroupRecord> &&
              std::is_trivially_copyable_v<ParameterRecord> && std::is_trivially_copyable_v<TransformationRecord> &&
              std::is_trivially_copyable_v<EllipsoidRecord> && std::is_trivially_copyable_v<CameraRecord> &&
              std::is_trivially_copyable_v<CyclicErrorRecord> && std::is_trivially_copyable_v<SystemRecord>);

}  // namespace quavi
