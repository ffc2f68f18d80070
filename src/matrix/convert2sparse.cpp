// The bridge from the `SPARSE` normal matrix to SuiteSparse: compressed columns, AMD ordering,
// LDL' factorisation and the triangular solves.
#include "matrix/convert2sparse.h"

#include <cmath>
#include <climits>
#include <type_traits>

extern "C" {
#include <amd.h>
#include <ldl.h>
}

#include "base/eps.h"
#include "base/messages.h"
#include "base/timer.h"
#include "matrix/pattern_plot.h"

namespace quavi {

static_assert(std::is_same_v<SuiteSparse_long, int64_t>, "SuiteSparse_long must be the 64-bit index");

namespace {

constexpr const char* kConvertSource = "..\\AMD\\convert2sparse";

// Percentage of warning 129; its divisor floor(u²/2) - u is not positive for u <= 2, where
// the factor is the whole matrix anyway.
double fill_percent(int64_t nonzeros, int64_t u) {
  int64_t divisor = u * u / 2 - u;
  if (divisor <= 0) return 100.0;
  return 100.0 * static_cast<double>(nonzeros) / static_cast<double>(divisor);
}

int printed_count(int64_t count) { return count > INT_MAX ? INT_MAX : static_cast<int>(count); }

}  // namespace

void MATRIX_S_to_sparse(const SPARSE& N, int32_t size, std::vector<int64_t>& Ap, std::vector<int64_t>& Ai,
                        std::vector<double>& Ax, double threshold) {
  if (N.kind != S_SYMMETRIC && N.kind != S_SYMSPARSE)
    matrix_operation_undefined("MATRIX_S_to_sparse", N.kind, kConvertSource, __LINE__);
  // Every element (i,j), i <= j, of the stored triangle goes into columns j and i. Walking
  // the rows in ascending order appends to each column in ascending row order.
  auto for_each_upper = [&](auto f) {
    for (int32_t i = 0; i < size && i < N.rows; ++i) {
      if (N.kind == S_SYMMETRIC) {
        const double* row = dense_row(N, i);
        for (int32_t q = 0; q < size - i; ++q)
          if (std::fabs(row[q]) > threshold) f(i, i + q, row[q]);
      } else {
        const SparseEntry* e = sparse_entries(N, i);
        for (int32_t q = 0; q < N.row_table[i].count; ++q)
          if (e[q].column < size && std::fabs(e[q].value) > threshold) f(i, e[q].column, e[q].value);
      }
    }
  };
  Ap.assign(static_cast<std::size_t>(size) + 1, 0);
  for_each_upper([&](int32_t i, int32_t j, double) {
    ++Ap[static_cast<std::size_t>(j) + 1];
    if (i != j) ++Ap[static_cast<std::size_t>(i) + 1];
  });
  for (int32_t j = 0; j < size; ++j) Ap[static_cast<std::size_t>(j) + 1] += Ap[static_cast<std::size_t>(j)];
  Ai.assign(static_cast<std::size_t>(Ap[static_cast<std::size_t>(size)]), 0);
  Ax.assign(Ai.size(), 0.0);
  std::vector<int64_t> next(Ap.begin(), Ap.end() - 1);
  for_each_upper([&](int32_t i, int32_t j, double v) {
    auto put = [&](int32_t column, int32_t row) {
      int64_t& k = next[static_cast<std::size_t>(column)];
      Ai[static_cast<std::size_t>(k)] = row;
      Ax[static_cast<std::size_t>(k)] = v;
      ++k;
    };
    // Column i receives its rows >= i only after the rows < i that earlier rows put there.
    put(j, i);
    if (i != j) put(i, j);
  });
}

bool ldl_solve(const SPARSE& N, const SPARSE& n, SPARSE& x, bool debug, LdlStatistics* statistics) {
  Stopwatch total;
  LdlStatistics figures;
  const int64_t u = N.rows;
  std::vector<int64_t> Ap, Ai;
  std::vector<double> Ax;
  MATRIX_S_to_sparse(N, N.rows, Ap, Ai, Ax, eps());
  if (debug) write_pattern_plot("a_symbolic.txt", u, Ap.data(), Ai.data(), false);

  // N·x = n with the scales: (N.scale·N_stored)·x = n.scale·n_stored.
  std::vector<double> b(static_cast<std::size_t>(u));
  for (int32_t i = 0; i < N.rows; ++i) b[static_cast<std::size_t>(i)] = n.s_get(n, i, 0) * n.scale / N.scale;

  std::vector<int64_t> P(static_cast<std::size_t>(u) + 1), Pinv(static_cast<std::size_t>(u) + 1);
  double control[AMD_CONTROL], info[AMD_INFO];
  amd_l_defaults(control);
  Stopwatch watch;
  int64_t status = u > 0 ? amd_l_order(u, Ap.data(), Ai.data(), P.data(), control, info) : AMD_OK;
  figures.ordering_seconds = watch.lap_seconds();
  if (status != AMD_OK) {
    warning(128);
    add_inversion_seconds(total.lap_seconds());
    if (statistics) *statistics = figures;
    return false;
  }
  if (debug && u > 0) {
    amd_l_control(control);
    amd_l_info(info);
  }

  watch.start();
  std::vector<int64_t> Lp(static_cast<std::size_t>(u) + 1), Parent(static_cast<std::size_t>(u) + 1),
      Lnz(static_cast<std::size_t>(u) + 1), Flag(static_cast<std::size_t>(u) + 1),
      Pattern(static_cast<std::size_t>(u) + 1);
  ldl_l_symbolic(u, Ap.data(), Ai.data(), Lp.data(), Parent.data(), Lnz.data(), Flag.data(), P.data(), Pinv.data());
  if (debug) {
    // The permuted pattern, symmetrised: element (i,j) of N goes to (Pinv[i], Pinv[j]).
    std::vector<std::vector<int64_t>> columns(static_cast<std::size_t>(u));
    for (int64_t j = 0; j < u; ++j)
      for (int64_t k = Ap[static_cast<std::size_t>(j)]; k < Ap[static_cast<std::size_t>(j) + 1]; ++k)
        columns[static_cast<std::size_t>(Pinv[static_cast<std::size_t>(j)])].push_back(
            Pinv[static_cast<std::size_t>(Ai[static_cast<std::size_t>(k)])]);
    std::vector<int64_t> Cp(1, 0), Ci;
    for (auto& c : columns) {
      Ci.insert(Ci.end(), c.begin(), c.end());
      Cp.push_back(static_cast<int64_t>(Ci.size()));
    }
    write_pattern_plot("a_permuted_symbolic", u, Cp.data(), Ci.data(), true);
  }
  const int64_t lnz = Lp[static_cast<std::size_t>(u)];
  std::vector<int64_t> Li(static_cast<std::size_t>(lnz) + 1);
  std::vector<double> Lx(static_cast<std::size_t>(lnz) + 1), D(static_cast<std::size_t>(u) + 1),
      Y(static_cast<std::size_t>(u) + 1);
  int64_t d = u > 0 ? ldl_l_numeric(u, Ap.data(), Ai.data(), Ax.data(), Lp.data(), Parent.data(), Lnz.data(),
                                    Li.data(), Lx.data(), D.data(), Y.data(), Pattern.data(), Flag.data(), P.data(),
                                    Pinv.data())
                    : 0;
  if (d == u) {
    // The library stops only at an exactly zero pivot; a pivot that lost all but rounding
    // noise of its diagonal element means a singular N just as well.
    for (int64_t k = 0; k < u; ++k) {
      int64_t column = P[static_cast<std::size_t>(k)];
      double diagonal = 0.0;
      for (int64_t q = Ap[static_cast<std::size_t>(column)]; q < Ap[static_cast<std::size_t>(column) + 1]; ++q)
        if (Ai[static_cast<std::size_t>(q)] == column) diagonal = Ax[static_cast<std::size_t>(q)];
      if (!(std::fabs(D[static_cast<std::size_t>(k)]) > kLdlPivotShare * std::fabs(diagonal))) {
        d = k;
        break;
      }
    }
  }
  bool ok = d == u;
  if (!ok) {
    figures.zero_pivot = d;
    warning(130, printed_count(d), printed_count(d));
  } else {
    std::vector<double> solution(static_cast<std::size_t>(u) + 1);
    ldl_l_perm(u, Y.data(), b.data(), P.data());
    ldl_l_lsolve(u, Y.data(), Lp.data(), Li.data(), Lx.data());
    ldl_l_dsolve(u, Y.data(), D.data());
    ldl_l_ltsolve(u, Y.data(), Lp.data(), Li.data(), Lx.data());
    ldl_l_permt(u, solution.data(), Y.data(), P.data());
    s_define(x, S_FULL, N.rows, 1, 1.0);
    for (int32_t i = 0; i < N.rows; ++i) dense_row(x, i)[0] = solution[static_cast<std::size_t>(i)];
  }
  figures.factor_seconds = watch.lap_seconds();
  if (debug) write_pattern_plot("L_symbolic", u, Lp.data(), Li.data(), false);

  figures.nonzeros_l = lnz + u;
  figures.fill_percent = fill_percent(figures.nonzeros_l, u);
  warning(129, printed_count(figures.nonzeros_l), figures.fill_percent, figures.ordering_seconds,
          figures.factor_seconds);
  if (statistics) *statistics = figures;
  add_inversion_seconds(total.lap_seconds());
  return ok;
}

}  // namespace quavi
