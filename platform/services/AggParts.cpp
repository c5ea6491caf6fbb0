#include "platform/services/AggParts.h"

#include <agg_shorten_path.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace Poise {

int CurveSegments(int Degree, double SecondDifference, double Tolerance) {
  // Beyond this a curve is far outside any surface; more segments would only cost memory.
  constexpr double kMostSegments = 4096;
  if (!(Tolerance > 0) || !std::isfinite(SecondDifference)) return 1;
  const double n = std::ceil(std::sqrt(Degree * (Degree - 1) * SecondDifference / (8 * Tolerance)));
  return static_cast<int>(std::clamp(n, 1.0, kMostSegments));
}

}  // namespace Poise

namespace {

// The larger length of the control polygon's second differences (A - 2B + C) over the
// given runs of three points.
double SecondDifference(double X1, double Y1, double X2, double Y2, double X3, double Y3) {
  return std::hypot(X1 - 2 * X2 + X3, Y1 - 2 * Y2 + Y3);
}

// The subdividing curves keep AGG's meaning of their scale: the curve strays at most half a
// unit divided by it from its polyline.
double Tolerance(double Scale) { return Scale > 0 ? 0.5 / Scale : 0.5; }

}  // namespace

namespace agg {

// Square roots by table: fast_sqrt looks up sqrt(v) x 2048 for v below 1024 and the index
// of the highest set bit of a byte. Filled before main, long before any gradient asks.
int16u g_sqrt_table[1024];
int8 g_elder_bit_table[256];

namespace {
const bool kTablesFilled = [] {
  for (unsigned v = 0; v < 1024; ++v) {
    // The floor of sqrt(v x 2048^2), found exactly in integers.
    const unsigned long long square = static_cast<unsigned long long>(v) << 22;
    auto root = static_cast<unsigned long long>(std::sqrt(static_cast<double>(square)));
    while (root * root > square) --root;
    while ((root + 1) * (root + 1) <= square) ++root;
    g_sqrt_table[v] = static_cast<int16u>(root);
  }
  g_elder_bit_table[0] = 0;
  for (unsigned b = 1; b < 256; ++b) g_elder_bit_table[b] = static_cast<int8>(std::bit_width(b) - 1);
  return true;
}();
}  // namespace

// The matrix maps (x, y) to (x sx + y shx + tx, x shy + y sy + ty).
const trans_affine& trans_affine::reset() {
  sx = sy = 1;
  shy = shx = tx = ty = 0;
  return *this;
}

// This matrix followed by M.
const trans_affine& trans_affine::multiply(const trans_affine& m) {
  const trans_affine a = *this;
  sx = a.sx * m.sx + a.shy * m.shx;
  shx = a.shx * m.sx + a.sy * m.shx;
  tx = a.tx * m.sx + a.ty * m.shx + m.tx;
  shy = a.sx * m.shy + a.shy * m.sy;
  sy = a.shx * m.shy + a.sy * m.sy;
  ty = a.tx * m.shy + a.ty * m.sy + m.ty;
  return *this;
}

const trans_affine& trans_affine::invert() {
  const trans_affine a = *this;
  const double d = 1 / (a.sx * a.sy - a.shy * a.shx);
  sx = a.sy * d;
  sy = a.sx * d;
  shy = -a.shy * d;
  shx = -a.shx * d;
  tx = -a.tx * sx - a.ty * shx;
  ty = -a.tx * shy - a.ty * sy;
  return *this;
}

// Incremental curves: uniform steps by forward differences.
void curve3_inc::approximation_scale(double s) { m_scale = s; }
double curve3_inc::approximation_scale() const { return m_scale; }

void curve3_inc::init(double x1, double y1, double x2, double y2, double x3, double y3) {
  m_start_x = x1, m_start_y = y1, m_end_x = x3, m_end_y = y3;
  m_num_steps = Poise::CurveSegments(2, SecondDifference(x1, y1, x2, y2, x3, y3), Tolerance(m_scale));
  const double h = 1.0 / m_num_steps;
  // B(t) = P1 + 2t (P2 - P1) + t^2 (P1 - 2 P2 + P3)
  const double bx = x1 - 2 * x2 + x3, by = y1 - 2 * y2 + y3;
  m_saved_fx = m_fx = x1, m_saved_fy = m_fy = y1;
  m_saved_dfx = m_dfx = 2 * h * (x2 - x1) + h * h * bx;
  m_saved_dfy = m_dfy = 2 * h * (y2 - y1) + h * h * by;
  m_ddfx = 2 * h * h * bx, m_ddfy = 2 * h * h * by;
  m_step = m_num_steps;
}

void curve3_inc::rewind(unsigned) {
  if (m_num_steps == 0) {
    m_step = -1;
    return;
  }
  m_step = m_num_steps;
  m_fx = m_saved_fx, m_fy = m_saved_fy, m_dfx = m_saved_dfx, m_dfy = m_saved_dfy;
}

unsigned curve3_inc::vertex(double* x, double* y) {
  if (m_step < 0) return path_cmd_stop;
  const bool first = m_step == m_num_steps;
  if (first) {
    *x = m_start_x, *y = m_start_y;
  } else if (m_step == 0) {
    *x = m_end_x, *y = m_end_y;
  } else {
    m_fx += m_dfx, m_fy += m_dfy;
    m_dfx += m_ddfx, m_dfy += m_ddfy;
    *x = m_fx, *y = m_fy;
  }
  --m_step;
  return first ? path_cmd_move_to : path_cmd_line_to;
}

void curve4_inc::approximation_scale(double s) { m_scale = s; }
double curve4_inc::approximation_scale() const { return m_scale; }

void curve4_inc::init(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                      double y4) {
  m_start_x = x1, m_start_y = y1, m_end_x = x4, m_end_y = y4;
  const double d = std::max(SecondDifference(x1, y1, x2, y2, x3, y3), SecondDifference(x2, y2, x3, y3, x4, y4));
  m_num_steps = Poise::CurveSegments(3, d, Tolerance(m_scale));
  const double h = 1.0 / m_num_steps, h2 = h * h, h3 = h2 * h;
  // B(t) = P1 + t c + t^2 b + t^3 a
  const double ax = -x1 + 3 * (x2 - x3) + x4, ay = -y1 + 3 * (y2 - y3) + y4;
  const double bx = 3 * (x1 - 2 * x2 + x3), by = 3 * (y1 - 2 * y2 + y3);
  const double cx = 3 * (x2 - x1), cy = 3 * (y2 - y1);
  m_saved_fx = m_fx = x1, m_saved_fy = m_fy = y1;
  m_saved_dfx = m_dfx = ax * h3 + bx * h2 + cx * h;
  m_saved_dfy = m_dfy = ay * h3 + by * h2 + cy * h;
  m_saved_ddfx = m_ddfx = 6 * ax * h3 + 2 * bx * h2;
  m_saved_ddfy = m_ddfy = 6 * ay * h3 + 2 * by * h2;
  m_dddfx = 6 * ax * h3, m_dddfy = 6 * ay * h3;
  m_step = m_num_steps;
}

void curve4_inc::rewind(unsigned) {
  if (m_num_steps == 0) {
    m_step = -1;
    return;
  }
  m_step = m_num_steps;
  m_fx = m_saved_fx, m_fy = m_saved_fy, m_dfx = m_saved_dfx, m_dfy = m_saved_dfy;
  m_ddfx = m_saved_ddfx, m_ddfy = m_saved_ddfy;
}

unsigned curve4_inc::vertex(double* x, double* y) {
  if (m_step < 0) return path_cmd_stop;
  const bool first = m_step == m_num_steps;
  if (first) {
    *x = m_start_x, *y = m_start_y;
  } else if (m_step == 0) {
    *x = m_end_x, *y = m_end_y;
  } else {
    m_fx += m_dfx, m_fy += m_dfy;
    m_dfx += m_ddfx, m_dfy += m_ddfy;
    m_ddfx += m_dddfx, m_ddfy += m_dddfy;
    *x = m_fx, *y = m_fy;
  }
  --m_step;
  return first ? path_cmd_move_to : path_cmd_line_to;
}

// Subdividing curves: halved at the middle until the control points lie within the
// tolerance of the chord (the distance of the control polygon from the chord, against the
// chord's length), each flat piece giving one point: a quadratic's middle, a cubic's middle
// of its two inner control points (the points libagg gives, so pictures match). A piece whose control points
// are on the chord's line is flat unless they stray beyond its ends (a cusp), which halving
// then resolves.
namespace {

constexpr unsigned kDeepest = 32;
constexpr double kCollinear = 1e-30;

// Whether control points at C1 and C2 lie on the segment from A to B (collinear with it).
bool WithinChord(double AX, double AY, double BX, double BY, std::initializer_list<std::pair<double, double>> Points) {
  const double dx = BX - AX, dy = BY - AY, d = dx * dx + dy * dy;
  if (d == 0) return false;
  for (const auto& [x, y] : Points) {
    const double t = ((x - AX) * dx + (y - AY) * dy) / d;
    if (t < 0 || t > 1) return false;
  }
  return true;
}

template <class Points>
void Subdivide3(Points& Out, double Tolerance2, double x1, double y1, double x2, double y2, double x3, double y3,
                unsigned Level) {
  if (Level > kDeepest) return;
  const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2, x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
  const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
  const double dx = x3 - x1, dy = y3 - y1;
  const double d = std::fabs((x2 - x3) * dy - (y2 - y3) * dx);
  if (d > kCollinear ? d * d <= Tolerance2 * (dx * dx + dy * dy) : WithinChord(x1, y1, x3, y3, {{x2, y2}})) {
    Out.add(agg::point_d(x123, y123));
    return;
  }
  Subdivide3(Out, Tolerance2, x1, y1, x12, y12, x123, y123, Level + 1);
  Subdivide3(Out, Tolerance2, x123, y123, x23, y23, x3, y3, Level + 1);
}

template <class Points>
void Subdivide4(Points& Out, double Tolerance2, double x1, double y1, double x2, double y2, double x3, double y3,
                double x4, double y4, unsigned Level) {
  if (Level > kDeepest) return;
  const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2, x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
  const double x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
  const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2, x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
  const double x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;
  const double dx = x4 - x1, dy = y4 - y1;
  const double d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
  const double d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
  const double d = d2 + d3;
  if (d > kCollinear ? d * d <= Tolerance2 * (dx * dx + dy * dy)
                     : WithinChord(x1, y1, x4, y4, {{x2, y2}, {x3, y3}})) {
    Out.add(agg::point_d(x23, y23));
    return;
  }
  Subdivide4(Out, Tolerance2, x1, y1, x12, y12, x123, y123, x1234, y1234, Level + 1);
  Subdivide4(Out, Tolerance2, x1234, y1234, x234, y234, x34, y34, x4, y4, Level + 1);
}

}  // namespace

void curve3_div::init(double x1, double y1, double x2, double y2, double x3, double y3) {
  m_points.remove_all();
  m_count = 0;
  m_distance_tolerance_square = Tolerance(m_approximation_scale) * Tolerance(m_approximation_scale);
  m_points.add(point_d(x1, y1));
  Subdivide3(m_points, m_distance_tolerance_square, x1, y1, x2, y2, x3, y3, 0);
  m_points.add(point_d(x3, y3));
}

void curve4_div::init(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                      double y4) {
  m_points.remove_all();
  m_count = 0;
  m_distance_tolerance_square = Tolerance(m_approximation_scale) * Tolerance(m_approximation_scale);
  m_points.add(point_d(x1, y1));
  Subdivide4(m_points, m_distance_tolerance_square, x1, y1, x2, y2, x3, y3, x4, y4, 0);
  m_points.add(point_d(x4, y4));
}

// The stroke generator: one subpath at a time (the converter feeds it so). Its outline is
// made whole on rewind from math_stroke's caps and joins: an open line is one contour (start
// cap, joins forward, end cap, joins back), a closed one two (joins forward, joins back).
// m_src_vertex holds where the second contour starts, m_out_vertex the next point out.
vcgen_stroke::vcgen_stroke()
    : m_src_vertices(), m_out_vertices(), m_shorten(0), m_closed(0), m_status(initial),
      m_prev_status(initial), m_src_vertex(0), m_out_vertex(0) {}

void vcgen_stroke::remove_all() {
  m_src_vertices.remove_all();
  m_closed = 0;
  m_status = initial;
}

void vcgen_stroke::add_vertex(double x, double y, unsigned cmd) {
  m_status = initial;
  if (is_move_to(cmd)) {
    m_src_vertices.modify_last(vertex_dist(x, y));
  } else if (is_vertex(cmd)) {
    m_src_vertices.add(vertex_dist(x, y));
  } else {
    m_closed = get_close_flag(cmd);
  }
}

void vcgen_stroke::rewind(unsigned) {
  if (m_status == initial) {
    m_src_vertices.close(m_closed != 0);
    shorten_path(m_src_vertices, m_shorten, m_closed);
    if (m_src_vertices.size() < 3) m_closed = 0;
  }
  m_out_vertices.remove_all();
  m_src_vertex = 0;
  m_out_vertex = 0;
  const unsigned n = m_src_vertices.size();
  if (n < 2) {
    m_status = stop;
    return;
  }
  coord_storage piece;
  auto append = [&] {
    for (unsigned i = 0; i < piece.size(); ++i) m_out_vertices.add(piece[i]);
  };
  const auto& v = m_src_vertices;
  auto join = [&](unsigned a, unsigned b, unsigned c, double lenAB, double lenBC) {
    m_stroker.calc_join(piece, v[a], v[b], v[c], lenAB, lenBC);
    append();
  };
  if (m_closed) {
    for (unsigned i = 0; i < n; ++i) {
      const unsigned prev = (i + n - 1) % n, next = (i + 1) % n;
      join(prev, i, next, v[prev].dist, v[i].dist);
    }
    m_src_vertex = m_out_vertices.size();
    for (unsigned k = n; k-- > 0;) {
      const unsigned prev = (k + n - 1) % n, next = (k + 1) % n;
      join(next, k, prev, v[k].dist, v[prev].dist);
    }
  } else {
    m_stroker.calc_cap(piece, v[0], v[1], v[0].dist);
    append();
    for (unsigned i = 1; i + 1 < n; ++i) join(i - 1, i, i + 1, v[i - 1].dist, v[i].dist);
    m_stroker.calc_cap(piece, v[n - 1], v[n - 2], v[n - 2].dist);
    append();
    for (unsigned i = n - 2; i > 0; --i) join(i + 1, i, i - 1, v[i].dist, v[i - 1].dist);
    m_src_vertex = m_out_vertices.size();
  }
  m_status = m_out_vertices.size() ? outline1 : stop;
}

unsigned vcgen_stroke::vertex(double* x, double* y) {
  if (m_status == initial) rewind(0);
  if (m_status != outline1 && m_status != outline2) return path_cmd_stop;
  const unsigned first = m_status == outline1 ? 0 : m_src_vertex;
  const unsigned end = m_status == outline1 ? m_src_vertex : m_out_vertices.size();
  if (m_out_vertex < end) {
    const point_d& p = m_out_vertices[m_out_vertex];
    *x = p.x, *y = p.y;
    return m_out_vertex++ == first ? path_cmd_move_to : path_cmd_line_to;
  }
  const unsigned flags = unsigned(path_cmd_end_poly) | path_flags_close | (m_status == outline1 ? path_flags_ccw : path_flags_cw);
  m_status = m_status == outline1 && m_src_vertex < m_out_vertices.size() ? outline2 : stop;
  return flags;
}

}  // namespace agg
