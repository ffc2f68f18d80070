// The row an observation equation or a condition function fills, and what the equations read:
// the network tables, the few settings, and where the accuracy models note that they follow
// the coordinates. An equation computes; the caller stores the row: the assembly puts the
// entries of an observation into the design matrix A (u × n, stored transposed) at
// (unknown, row) and those of a condition into the condition matrix A2 at (row, unknown).
#pragma once

#include <vector>

namespace quavi {

struct NetworkTables;

// What the equations take from the run: its tables and settings, handed in so that no equation
// reads a process-wide object.
struct EquationContext {
  NetworkTables& tables;  // the records of the network
  double earth_radius;    // metres, the "Erdradius" setting
  // Raised by the accuracy models that depend on a length (sigma_models.h), which tells the
  // weight assembly to rebuild the weights in every iteration; nullptr when nobody asks.
  bool* sigmas_depend_on_coordinates = nullptr;
  // The "RotationsMatrixTyp" setting (rotation.h): how the photos' three angles make their
  // rotation matrix.
  int rotation_matrix_type = 0;
};

// One row of the linearised system: ∂(computed)/∂(unknown) for the unknowns the row touches,
// in the order they were first entered, the misclosure (observed − computed, in the unit of
// the observed value) and the a-priori standard deviation in the same unit (conditions leave
// it 0). Entries for unknown index -1 (a value that is given) are dropped.
//
// The caller clears the row before each observation; the entries keep their storage, so one
// row serves a whole assembly pass without allocating per observation.
struct EquationRow {
  struct Entry {
    int unknown;
    double value;
  };

  double misclosure = 0.0;
  double sigma = 0.0;

  void clear();
  // Enters the partial of `unknown`; a later value for the same unknown replaces the earlier
  // one, as a write into the matrix would.
  void set(int unknown, double value);
  // Adds to the partial of `unknown`: for equations whose names may repeat a point (the
  // vertex shared by the two lines of an angle, a corner listed twice), whose contributions
  // must be summed.
  void add(int unknown, double value);
  // The entry of `unknown`, 0 when the row has none.
  double value(int unknown) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  Entry* find(int unknown);
  std::vector<Entry> entries_;
};

}  // namespace quavi
