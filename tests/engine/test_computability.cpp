// Rows the adjustment cannot use end the run with message 160 on the observation's input line,
// whatever the observation type: the small network of network_fixture.h with one observation
// (line 5, the direction from A to D) corrupted after its equation ran. And a solution that is not
// finite is never added to the unknowns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/assembly.h"
#include "engine/matrix_set.h"
#include "engine/solution.h"
#include "network_fixture.h"

namespace quavi::testing {
namespace {

constexpr int kFaultLine = 5;

enum class Fault { none, nan_partial, infinite_partial, nan_misclosure, infinite_misclosure, zero_sigma,
                   underflowing_sigma, infinite_sigma, nan_sigma };
Fault g_fault = Fault::none;

// The fixture's equation, then the fault on the observation of line kFaultLine.
void faulty_equation(const EquationContext& context, const ObservationRecord& r, EquationRow& row) {
  test_equations(context.tables.KLASS.record.type)(context, r, row);
  if (r.line != kFaultLine) return;
  const double inf = std::numeric_limits<double>::infinity();
  switch (g_fault) {
    case Fault::nan_partial: row.set(0, std::nan("")); break;
    case Fault::infinite_partial: row.set(1, -inf); break;
    case Fault::nan_misclosure: row.misclosure = std::nan(""); break;
    case Fault::infinite_misclosure: row.misclosure = inf; break;
    case Fault::zero_sigma: row.sigma = 0.0; break;
    case Fault::underflowing_sigma: row.sigma = 1e-200; break;  // its scaled square is below any double
    case Fault::infinite_sigma: row.sigma = inf; break;
    case Fault::nan_sigma: row.sigma = std::nan(""); break;
    case Fault::none: break;
  }
}
ObservationEquation faulty_lookup(int) { return faulty_equation; }

struct FaultCase {
  const char* name;
  Fault fault;
  const char* reason;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Computability : public NetworkTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    run().equation_lookup = faulty_lookup;
    load(kVariant, network_observations(true));
  }
  void TearDown() override {
    g_fault = Fault::none;
    NetworkTest::TearDown();
  }
  static constexpr Variant kVariant = {"fixed", {{false, false}, {false, true}, {true, true}, {true, true}}, {0, 0, 0, 0}};
};

TEST_P(Computability, EndsWithMessage160OnTheObservationsLine) {
  const FaultCase& c = GetParam();
  g_fault = c.fault;
  int code = 0;
  try {
    build_a_matrix(run(), false, true);
  } catch (const RunEnd& end) {
    code = end.exit_code;
  }
  EXPECT_EQ(code, 160) << c.name;
  const std::string text = error_text();
  EXPECT_NE(text.find(std::string("E0160 : Beobachtung ist nicht berechenbar: ") + c.reason), std::string::npos)
      << text;
  EXPECT_NE(text.find(" in Zeile    5 "), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Computability,
    ::testing::Values(FaultCase{"NaN partial", Fault::nan_partial, "Ableitung nicht endlich"},
                      FaultCase{"infinite partial", Fault::infinite_partial, "Ableitung nicht endlich"},
                      FaultCase{"NaN misclosure", Fault::nan_misclosure, "Widerspruch nicht endlich"},
                      FaultCase{"infinite misclosure", Fault::infinite_misclosure, "Widerspruch nicht endlich"},
                      FaultCase{"zero sigma", Fault::zero_sigma, "Standardabweichung a priori ist 0"},
                      FaultCase{"sigma 1e-200", Fault::underflowing_sigma, "Standardabweichung a priori ist 0 oder zu klein"},
                      FaultCase{"infinite sigma", Fault::infinite_sigma, "Standardabweichung a priori inf ergibt kein Gewicht"},
                      FaultCase{"NaN sigma", Fault::nan_sigma, "Standardabweichung a priori nan ergibt kein Gewicht"}));

// A NaN in x̂ stops the run with message 2 before a single unknown changes.
TEST_F(Computability, ANonFiniteSolutionChangesNoUnknown) {
  build_a_matrix(run(), false, true);
  solve_network(run());
  const std::vector<double> before = coordinates();
  SPARSE& x = run().matrices.xdach;
  x.s_set(x, x.rows - 1, 0, std::nan(""));
  int code = 0;
  try {
    apply_corrections(run());
  } catch (const RunEnd& end) {
    code = end.exit_code;
  }
  EXPECT_EQ(code, 2);
  EXPECT_EQ(coordinates(), before);
  EXPECT_NE(error_text().find("nicht endlich bei Unbekannter Nr."), std::string::npos) << error_text();
}

}  // namespace
}  // namespace quavi::testing
