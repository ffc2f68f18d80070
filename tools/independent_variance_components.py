#!/usr/bin/python3
"""An independent estimate of the variance components of the observation groups, for checking
the program's -V.

Each group g (observations of one type code, as tools/independent_adjustment.py groups them)
has the accuracy model of its 's' line, sigma_i = f(a, b, c; length), in which every model the
program knows is homogeneous of degree one in (a, b, c): a + b*L for distances, a + b*sqrt(km)
for height differences, sqrt(a^2 + (b/s)^2) for directions. After a least-squares adjustment
(tools/independent_adjustment.py, weights 1/sigma_i^2) the group's variance factor is

    f_g = sum_g (v_i^2 / sigma_i^2) / sum_g r_i,       r_i the redundancy numbers,

the estimate of the factor by which the group's a priori variances are too small or too large
(Foerstner's simplified estimate). A group is tested with T = f_g against F(n_g, inf) at the
error probability alpha, T = 1/f_g against F(inf, n_g) when f_g < 1. A group that fails gets
its model scaled: (a, b, c) := sqrt(f_g) * (a, b, c), so that every sigma_i of the group is
multiplied by the same factor and the model keeps its form. The adjustment is repeated until
every group passes.

The F quantiles with an infinite second degree of freedom are chi-square quantiles divided by
n, found by bisection on the closed form of the chi-square survival function. The program takes
10000 for the infinite degree of freedom; the output gives each T with its quantile, so that a
decision close to the quantile can be seen.

Output (stdout):
  pass <k> group <code> n <n_g> sum_r <sum r_i> factor <f_g> T <T> quantile <q> <passed|failed>
  group <code> <a> <b> <c>          the final accuracy model of every group with observations
  s0 <a posteriori standard deviation of unit weight of the last adjustment>
  unknown <index> <table> <name> <component> <adjusted value>

Usage: /usr/bin/python3 tools/independent_variance_components.py <network.mka> [alpha in %]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import independent_adjustment as ia  # noqa: E402


def chi_square_survival(n, x):
    h = 0.5 * x
    total = 0.0
    if n % 2 == 0:
        term = 1.0
        for k in range(n // 2):
            total += term
            term *= h / (k + 1)
        return math.exp(-h) * total
    term = math.sqrt(x)
    for k in range((n - 1) // 2):
        total += term
        term *= x / (2 * k + 3)
    return math.erfc(math.sqrt(h)) + math.sqrt(2.0 / math.pi) * math.exp(-h) * total


def chi_square_upper_quantile(n, alpha):
    """x with P(chi2_n > x) = alpha."""
    low, high = 0.0, 10000.0
    for _ in range(300):
        mid = 0.5 * (low + high)
        if chi_square_survival(n, mid) > alpha:
            low = mid
        else:
            high = mid
    return 0.5 * (low + high)


def f_test(factor, n, alpha):
    """(T, quantile, passed) of a group variance factor against 1."""
    if factor >= 1.0:
        return factor, chi_square_upper_quantile(n, alpha) / n, factor < chi_square_upper_quantile(n, alpha) / n
    T = 1.0 / factor
    quantile = n / chi_square_upper_quantile(n, 1.0 - alpha)
    return T, quantile, T < quantile


def main():
    path = sys.argv[1]
    alpha = float(sys.argv[2]) / 100.0 if len(sys.argv) > 2 else 0.05
    net = ia.read(path, False)
    codes = []
    for o in net.observations:
        if o["type"] not in codes:
            codes.append(o["type"])
    for k in range(1, 11):
        net_values = list(net.values)
        x, v, _, s0, _, redundancy_numbers, _, _ = ia.adjust(net, False)
        net.values = net_values  # every pass starts from the values as read
        failed = {}
        for code in codes:
            rows = [i for i, o in enumerate(net.observations) if o["type"] == code]
            weighted = sum((v[i] / ia.sigma(net, net.observations[i], x)) ** 2 for i in rows)
            sum_r = sum(max(redundancy_numbers[i], 0.0) for i in rows)
            if sum_r == 0.0 or weighted == 0.0:
                continue
            factor = weighted / sum_r
            T, quantile, passed = f_test(factor, len(rows), alpha)
            print("pass %d group %s n %d sum_r %.12g factor %.12g T %.12g quantile %.6g %s"
                  % (k, code, len(rows), sum_r, factor, T, quantile, "passed" if passed else "failed"))
            if not passed:
                failed[code] = math.sqrt(factor)
        if not failed:
            break
        for code, scale in failed.items():
            net.groups[code] = [c * scale for c in net.groups[code]]
    for code in codes:
        print("group %s %.17g %.17g %.17g" % (code, *net.groups[code]))
    print("s0 %.17g" % s0)
    for index, (table, name, component) in enumerate(net.unknowns):
        print("unknown %d %s %s %d %.17g" % (index, table, name, component, x[index]))


if __name__ == "__main__":
    main()
