// The approximation's order of work over the work lists: direct values, rounds of
// constructions, fits, the closing count. Each step logs what it determined and counts it off
// the open unknowns.
#include "approx/approximate.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "approx/constructions.h"
#include "approx/fits.h"
#include "approx/work_lists.h"
#include "base/messages.h"
#include "base/timer.h"
#include "model/angle_wrap.h"
#include "model/geometry.h"

namespace quavi {

namespace {

double normalise(double gon) { return wrap_half_open(gon, kTurnGon); }

// Candidates tried for a resection: the first few known targets of a set-up. Beyond them a
// station that saw many known points is oriented by connection directions anyway.
constexpr std::size_t kResectionCandidates = 8;

class Approximation {
 public:
  Approximation(NetworkTables& tables, const ApproximationOptions& options)
      : tables_(tables), options_(options), lists_(build_work_lists(tables)), open_(tables.counters.unknowns) {}

  int run() {
    Stopwatch watch;
    // Unknowns whose input value is given (the fixed points of a free network) have theirs.
    for (const PlaneNode& p : lists_.points)
      if (p.known) open_ -= (p.unknown[0] != -1) + (p.unknown[1] != -1);
    for (const HeightNode& h : lists_.heights)
      if (h.known) open_ -= h.unknown != -1;
    direct_values();
    constructions();
    fit_shapes_and_transformations(tables_, lists_, open_);
    log_message(38, watch.lap_seconds(), open_);
    if (open_ != 0) list_open();
    write_back(tables_, lists_);
    return open_;
  }

 private:
  PlaneNode& point(int i) { return lists_.points[static_cast<std::size_t>(i)]; }
  HeightNode& height(int i) { return lists_.heights[static_cast<std::size_t>(i)]; }
  Setup& setup(int i) { return lists_.setups[static_cast<std::size_t>(i)]; }
  int point_count() const { return static_cast<int>(lists_.points.size()); }
  std::string point_name(int i) { return name_of(tables_, point(i).id); }
  std::string height_name(int i) { return name_of(tables_, height(i).id); }

  // --- setting values ---------------------------------------------------------------------

  void set_point(int i, double north, double east) {
    PlaneNode& p = point(i);
    if (p.unknown[0] != -1) p.north = north;
    if (p.unknown[1] != -1) p.east = east;
    log_message(44, p.north_read - p.north, p.east_read - p.east);
    p.known = p.determined = true;
    open_ -= (p.unknown[0] != -1) + (p.unknown[1] != -1);
  }

  void set_height(int i, double value) {
    HeightNode& h = height(i);
    h.height = value;
    log_message(45, h.height_read - h.height);
    h.known = h.determined = true;
    --open_;
  }

  void set_orientation(int i, double value) {
    Setup& s = setup(i);
    s.orientation = value;
    log_message(50, s.orientation_read - s.orientation);
    s.oriented = s.determined = true;
    --open_;
  }

  // --- direct values ----------------------------------------------------------------------

  void direct_values() {
    for (int i = 0; i < point_count(); ++i) {
      PlaneNode& p = point(i);
      if (p.known) continue;
      const Link* north = nullptr;
      const Link* east = nullptr;
      for (const Link& l : p.direct) {
        if (l.code == code_north && !north) north = &l;
        if (l.code == code_east && !east) east = &l;
      }
      if (!north || !east) continue;
      log_message(34, open_, point_name(i).c_str());
      set_point(i, north->value, east->value);
    }
    for (int i = 0; i < static_cast<int>(lists_.heights.size()); ++i) {
      HeightNode& h = height(i);
      if (h.known || h.direct.empty()) continue;
      log_message(139, open_, height_name(i).c_str());
      set_height(i, h.direct.front().value);
    }
  }

  // --- orientations -----------------------------------------------------------------------

  // From a set-up on P that is oriented, every set-up on a neighbour Q that measured back to P
  // gets o_Q = o_P + r_PQ + 200 − r_QP, and the search goes on from Q. No coordinates needed.
  void orient_reciprocal(int start) {
    std::vector<int> stack{start};
    while (!stack.empty()) {
      const int p = stack.back();
      stack.pop_back();
      for (const Neighbour& n : point(p).neighbours) {
        for (const Link& forward : n.links) {
          if (forward.code != code_direction || !setup(forward.setup).oriented) continue;
          const Neighbour* back = find_neighbour(point(n.node).neighbours, p);
          if (!back) continue;
          for (const Link& backward : back->links) {
            Setup& s = setup(backward.setup);
            if (backward.code != code_direction || s.oriented || s.unknown == -1) continue;
            const double o = normalise(setup(forward.setup).orientation + forward.value + 200.0 - backward.value);
            log_message(119, open_, point_name(n.node).c_str(), s.number, point_name(p).c_str());
            set_orientation(backward.setup, o);
            stack.push_back(n.node);
          }
        }
      }
    }
  }

  // Every set-up on the known point P that is not oriented takes its orientation from its
  // first direction to a known point: o = bearing(P→Q) − r.
  void orient_connection(int p) {
    PlaneNode& from = point(p);
    for (int s : from.setups) {
      if (setup(s).oriented || setup(s).unknown == -1) continue;
      bool done = false;
      for (const Neighbour& n : from.neighbours) {
        if (done) break;
        const PlaneNode& to = point(n.node);
        if (!to.known) continue;
        for (const Link& l : n.links) {
          if (l.code != code_direction || l.setup != s) continue;
          double t, distance;
          if (!bearing_distance(from.north, from.east, to.north, to.east, t, distance)) {
            log_message(24);
            continue;
          }
          log_message(48, open_, point_name(p).c_str(), setup(s).number, point_name(n.node).c_str());
          set_orientation(s, normalise(t - l.value));
          done = true;
          break;
        }
      }
    }
  }

  // --- heights ------------------------------------------------------------------------------

  // The rise from the set-up's point to its target for one observation pair, when the links
  // of the entry allow one: a levelled height difference, else a zenith angle with a slope or
  // a horizontal distance. `at_start` is set when the observation was made on the entry's
  // own point. Message 190 or 191 says which.
  struct Rise {
    double value;
    bool at_start;
    int message;
  };

  bool rise_of(const Neighbour& entry, Rise& rise) {
    for (const Link& l : entry.links) {
      if (l.code % code_at_neighbour != code_levelled % code_at_neighbour) continue;
      rise = {levelled_height(0.0, setup(l.setup).instrument_height, l.value, l.target_height),
              l.code == code_levelled, 190};
      return true;
    }
    const Link* slope = nullptr;
    const Link* horizontal = nullptr;
    for (const Link& l : entry.links) {
      if ((l.code == code_slope || l.code == code_slope + code_at_neighbour) && !slope) slope = &l;
      if ((l.code == code_distance || l.code == code_distance + code_at_neighbour) && !horizontal) horizontal = &l;
    }
    for (const Link& z : entry.links) {
      if (z.code % code_at_neighbour != code_zenith % code_at_neighbour) continue;
      const double i = setup(z.setup).instrument_height;
      if (slope)
        rise = {height_over_zenith(0.0, i, slope->value, z.value, z.target_height), z.code == code_zenith, 191};
      else if (horizontal)
        rise = {height_over_zenith_horizontal(0.0, i, horizontal->value, z.value, z.target_height),
                z.code == code_zenith, 191};
      else
        continue;
      return true;
    }
    return false;
  }

  // The height Q from its known neighbour P, when their observations give one.
  bool height_from(int p, int q) {
    const Neighbour* entry = find_neighbour(height(p).neighbours, q);
    Rise rise;
    if (!entry || !rise_of(*entry, rise)) return false;
    log_message(rise.message, open_, height_name(q).c_str(), height_name(p).c_str());
    set_height(q, height(p).height + (rise.at_start ? rise.value : -rise.value));
    return true;
  }

  // Spreads known heights over the height graph, breadth first.
  void heights_round() {
    std::vector<int> queue;
    for (int i = 0; i < static_cast<int>(lists_.heights.size()); ++i)
      if (height(i).known) queue.push_back(i);
    for (std::size_t k = 0; k < queue.size(); ++k) {
      const int p = queue[k];
      for (std::size_t n = 0; n < height(p).neighbours.size(); ++n) {
        const int q = height(p).neighbours[n].node;
        if (!height(q).known && height_from(p, q)) queue.push_back(q);
      }
    }
  }

  // --- polar points -------------------------------------------------------------------------

  const Link* oriented_direction(const Neighbour& n) {
    for (const Link& l : n.links)
      if (l.code == code_direction && setup(l.setup).oriented) return &l;
    return nullptr;
  }

  static const Link* first_link(const Neighbour& n, int code) {
    for (const Link& l : n.links)
      if (l.code == code || l.code == code + code_at_neighbour) return &l;
    return nullptr;
  }

  // Every new neighbour Q of the known point P with an oriented direction and a horizontal
  // distance (or a slope distance with a zenith angle measured at P) becomes P plus the polar
  // step; its height follows when P's height is known. Returns the last point found (with
  // 'p' the first), -1 for none.
  int polar(int p) {
    int last = -1;
    for (std::size_t k = 0; k < point(p).neighbours.size(); ++k) {
      const Neighbour& n = point(p).neighbours[k];
      const int q = n.node;
      if (point(q).known) continue;
      const Link* direction = oriented_direction(n);
      if (!direction && first_link(n, code_direction)) {
        orient_connection(p);
        direction = oriented_direction(n);
      }
      if (!direction) continue;
      const Link* horizontal = first_link(n, code_distance);
      const Link* slope = first_link(n, code_slope);
      const Link* zenith = nullptr;
      for (const Link& l : n.links)
        if (l.code == code_zenith && !zenith) zenith = &l;
      if (!horizontal && !(slope && zenith)) continue;
      const double t = normalise(direction->value + setup(direction->setup).orientation);
      log_message(49, open_, point_name(q).c_str(), point_name(p).c_str());
      double north, east;
      if (horizontal)
        polar_2d(point(p).north, point(p).east, t, horizontal->value, north, east);
      else
        polar_2d_zenith(point(p).north, point(p).east, t, slope->value, zenith->value, north, east);
      set_point(q, north, east);
      const int hp = point(p).height, hq = point(q).height;
      if (hp >= 0 && hq >= 0 && height(hp).known && !height(hq).known) height_from(hp, hq);
      orient_connection(q);
      if (options_.polar_chains) return q;
      last = q;
    }
    return last;
  }

  // --- intersections -------------------------------------------------------------------------

  // Constructions that failed, by their points, so that a failing figure is logged once.
  std::set<std::vector<int>> failed_;

  bool try_once(std::vector<int> key) { return failed_.insert(std::move(key)).second; }

  // The first new point seen from two known, oriented stations.
  bool forward_intersection() {
    for (int p = 0; p < point_count(); ++p) {
      if (point(p).known) continue;
      std::vector<std::pair<int, double>> rays;  // station, bearing towards P
      for (const Neighbour& n : point(p).neighbours) {
        if (!point(n.node).known) continue;
        for (const Link& l : n.links) {
          if (l.code != code_direction + code_at_neighbour || !setup(l.setup).oriented) continue;
          rays.push_back({n.node, normalise(l.value + setup(l.setup).orientation)});
          break;
        }
      }
      for (std::size_t i = 0; i < rays.size(); ++i)
        for (std::size_t j = i + 1; j < rays.size(); ++j) {
          const int a = rays[i].first, b = rays[j].first;
          if (!try_once({35, p, a, b})) continue;
          log_message(35, open_, point_name(p).c_str(), point_name(a).c_str(), point_name(b).c_str());
          double north, east;
          if (!quavi::forward_intersection(point(a).north, point(a).east, rays[i].second, point(b).north,
                                           point(b).east, rays[j].second, north, east)) {
            log_message(24);
            continue;
          }
          set_point(p, north, east);
          orient_connection(p);
          return true;
        }
    }
    return false;
  }

  // The first new point with directions of one set-up to three known points.
  bool resection_step() {
    for (int p = 0; p < point_count(); ++p) {
      if (point(p).known) continue;
      for (int s : point(p).setups) {
        std::vector<std::pair<int, double>> targets;  // known point, direction
        for (const Neighbour& n : point(p).neighbours) {
          if (targets.size() == kResectionCandidates) break;
          if (!point(n.node).known) continue;
          for (const Link& l : n.links)
            if (l.code == code_direction && l.setup == s) {
              targets.push_back({n.node, l.value});
              break;
            }
        }
        for (std::size_t i = 0; i < targets.size(); ++i)
          for (std::size_t j = i + 1; j < targets.size(); ++j)
            for (std::size_t k = j + 1; k < targets.size(); ++k)
              if (resect(p, targets[i], targets[j], targets[k])) return true;
      }
    }
    return false;
  }

  bool resect(int p, std::pair<int, double> a, std::pair<int, double> b, std::pair<int, double> c) {
    if (!try_once({36, p, a.first, b.first, c.first})) return false;
    log_message(36, open_, point_name(p).c_str(), point_name(a.first).c_str(), point_name(b.first).c_str(),
                point_name(c.first).c_str());
    PlanePoint n;
    if (!resection(plane(a.first), plane(b.first), plane(c.first), a.second, b.second, c.second, n)) {
      log_message(24);
      return false;
    }
    set_point(p, n[0], n[1]);
    orient_connection(p);
    return true;
  }

  PlanePoint plane(int i) { return {point(i).north, point(i).east}; }

  // The first new point with distances to two known points: of the two intersections of the
  // circles, the one right of the line from the first known neighbour to the second.
  bool arc_intersection() {
    for (int p = 0; p < point_count(); ++p) {
      if (point(p).known) continue;
      std::vector<std::pair<int, double>> circles;
      for (const Neighbour& n : point(p).neighbours) {
        if (!point(n.node).known) continue;
        const Link* s = first_link(n, code_distance);
        if (!s) s = first_link(n, code_slope);
        if (s) circles.push_back({n.node, s->value});
      }
      for (std::size_t i = 0; i < circles.size(); ++i)
        for (std::size_t j = i + 1; j < circles.size(); ++j) {
          const auto [a, sa] = circles[i];
          const auto [b, sb] = circles[j];
          if (!try_once({37, p, a, b})) continue;
          log_message(37, open_, point_name(p).c_str(), point_name(a).c_str(), point_name(b).c_str());
          double right[2], left[2], angle;
          if (!quavi::arc_intersection(point(a).north, point(a).east, sa, point(b).north, point(b).east, sb, right,
                                       left, angle)) {
            log_message(24);
            continue;
          }
          set_point(p, right[0], right[1]);
          orient_connection(p);
          return true;
        }
    }
    return false;
  }

  // --- traverses ------------------------------------------------------------------------------

  // The angle r_b − r_a at X between its directions to A and B, measured on one set-up.
  bool angle_at(int x, int a, int b, double& angle) {
    const Neighbour* to_a = find_neighbour(point(x).neighbours, a);
    const Neighbour* to_b = find_neighbour(point(x).neighbours, b);
    if (!to_a || !to_b) return false;
    for (const Link& la : to_a->links) {
      if (la.code != code_direction) continue;
      for (const Link& lb : to_b->links)
        if (lb.code == code_direction && lb.setup == la.setup) {
          angle = lb.value - la.value;
          return true;
        }
    }
    return false;
  }

  bool leg(int x, int y, double& distance) {
    const Neighbour* n = find_neighbour(point(x).neighbours, y);
    const Link* s = n ? first_link(*n, code_distance) : nullptr;
    if (s) distance = s->value;
    return s != nullptr;
  }

  // Depth first from the new point P, entered from the known point K, over new points until a
  // known point E other than K: each step needs a horizontal distance and, at the point it
  // leaves, directions of one set-up to where it came from and where it goes. Each point is
  // entered once per search, so the search is linear in the size of the graph.
  bool find_chain(int k, int p, std::vector<int>& chain) {
    ++generation_;
    visited_.resize(lists_.points.size(), 0);
    chain.assign({k, p});
    visited_[static_cast<std::size_t>(p)] = generation_;
    std::vector<std::size_t> next{0};  // per chain point from P on: next neighbour to try
    while (!next.empty()) {
      const int x = chain.back(), from = chain[chain.size() - 2];
      const std::vector<Neighbour>& neighbours = point(x).neighbours;
      bool stepped = false;
      while (next.back() < neighbours.size() && !stepped) {
        const int y = neighbours[next.back()++].node;
        double angle, distance;
        if (y == from || visited_[static_cast<std::size_t>(y)] == generation_) continue;
        if (!leg(x, y, distance) || !angle_at(x, from, y, angle)) continue;
        if (point(y).known) {
          if (y == k) continue;
          chain.push_back(y);
          return true;
        }
        visited_[static_cast<std::size_t>(y)] = generation_;
        chain.push_back(y);
        next.push_back(0);
        stepped = true;
      }
      if (!stepped) {
        chain.pop_back();
        next.pop_back();
      }
    }
    return false;
  }

  bool compute_traverse(const std::vector<int>& chain) {
    std::vector<double> angles, distances;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      double d = 0.0, a = 0.0;
      leg(chain[i], chain[i + 1], d);
      distances.push_back(d);
      if (i > 0) {
        angle_at(chain[i], chain[i - 1], chain[i + 1], a);
        angles.push_back(a);
      }
    }
    log_message(41, open_);
    for (int c : chain) log_message(42, point_name(c).c_str());
    std::vector<PlanePoint> found;
    if (!traverse(plane(chain.front()), plane(chain.back()), angles, distances, found)) {
      log_message(23);
      return false;
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
      log_message(43, point_name(chain[i + 1]).c_str());
      set_point(chain[i + 1], found[i][0], found[i][1]);
    }
    return true;
  }

  // Traverses from new points next to a known one; with `all` over every such point, else
  // up to the first traverse computed.
  bool traverses(bool all) {
    bool any = false;
    std::vector<int> chain;
    for (int p = 0; p < point_count(); ++p) {
      if (point(p).known) continue;
      for (const Neighbour& n : point(p).neighbours) {
        const int k = n.node;
        double distance;
        if (!point(k).known || !leg(p, k, distance) || !try_once({41, p, k})) continue;
        if (!find_chain(k, p, chain) || !compute_traverse(chain)) continue;
        any = true;
        if (!all) return true;
        break;
      }
    }
    return any;
  }

  std::vector<int> visited_;
  int generation_ = 0;

  // --- the rounds -----------------------------------------------------------------------------

  void constructions() {
    if (options_.prefer_traverses && !options_.no_traverses)
      while (traverses(true)) {
      }
    for (;;) {
      const int before = open_;
      for (int p = 0; p < point_count(); ++p) orient_reciprocal(p);
      for (int p = 0; p < point_count(); ++p)
        if (point(p).known) orient_connection(p);
      heights_round();
      for (int p = 0; p < point_count(); ++p)
        if (point(p).known)
          for (int q = polar(p); q >= 0; q = polar(q)) {
          }
      if (open_ == 0) return;
      if (forward_intersection() || resection_step()) continue;
      if (!options_.no_traverses && traverses(options_.prefer_traverses)) continue;
      if (open_ == before && arc_intersection()) continue;
      if (open_ == before) return;
    }
  }

  void list_open() {
    for (int p = 0; p < point_count(); ++p)
      if (!point(p).known) log_message(39, point_name(p).c_str());
    for (const Setup& s : lists_.setups)
      if (!s.oriented && s.unknown != -1)
        log_message(40, s.point >= 0 ? point_name(s.point).c_str() : std::to_string(s.number).c_str());
    for (int h = 0; h < static_cast<int>(lists_.heights.size()); ++h)
      if (!height(h).known) log_message(192, height_name(h).c_str());
  }

  NetworkTables& tables_;
  ApproximationOptions options_;
  WorkLists lists_;
  int open_;
};

}  // namespace

int approximate(NetworkTables& tables, const ApproximationOptions& options) {
  return Approximation(tables, options).run();
}

void copy_approximations_to_datum_references(NetworkTables& tables) {
  table_for_each(tables.PUNKT, [&] {
    tables.PUNKT.record.north0 = tables.PUNKT.record.north;
    tables.PUNKT.record.east0 = tables.PUNKT.record.east;
    table_put(tables.PUNKT);
  });
  table_for_each(tables.HOEHEN, [&] {
    tables.HOEHEN.record.height0 = tables.HOEHEN.record.height;
    table_put(tables.HOEHEN);
  });
  table_for_each(tables.PKTXY, [&] {
    Point3dRecord& r = tables.PKTXY.record;
    r.x0 = r.x;
    r.y0 = r.y;
    r.z0 = r.z;
    table_put(tables.PKTXY);
  });
}

}  // namespace quavi
