// Output primitives: the current position, lines with homogeneous clipping, markers, text, the
// multi-point forms and the clipping switches.
#include <cmath>
#include <cstdlib>

#include "viewing/viewing.h"
#include "viewing/viewing_state.h"

namespace {

bool within_limit(double value) {
    return std::fabs(value) <= static_cast<double>(view_coord_limit);
}

// a - b without overflow: the halves of two finite reals always have a finite difference, and
// halving is exact, so where a - b itself is finite this is exactly half of it.
double half_difference(double a, double b) {
    return a * 0.5 - b * 0.5;
}

// Moves the end of the segment a - b that lies beyond the line where coordinate `axis` (0 for
// x, 1 for y) equals `edge` onto that line, on the side `outside` (+1 beyond a larger value,
// -1 beyond a smaller one). The cut is computed from the end that stays, never from the one
// beyond: a far end (a perspective point next to the eye plane lies 1e18 units out) carries
// only its direction exactly, and a sum started from it would lose the cut point's digits.
// False when both ends lie beyond.
bool cut_at_edge(double* a, double* b, int axis, double outside, double edge) {
    const bool a_beyond = outside * a[axis] > outside * edge;
    const bool b_beyond = outside * b[axis] > outside * edge;
    if (a_beyond && b_beyond) return false;
    if (!a_beyond && !b_beyond) return true;
    double* far = a_beyond ? a : b;
    const double* near = a_beyond ? b : a;
    const int other = 1 - axis;
    const double s = half_difference(edge, near[axis]) / half_difference(far[axis], near[axis]);
    far[other] = near[other] + 2 * (s * half_difference(far[other], near[other]));
    far[axis] = edge;
    return true;
}

// Hands the segment (device units, reals) to the line pipeline. An end beyond the guard square
// of +-view_coord_limit is first moved along the segment onto the square's edge, so the part
// that can be seen keeps its true direction. A segment wholly beyond the square, or with an end
// that is not a finite number, can never be seen and is dropped. Each cut treats the two ends
// alike, so a segment drawn either way reaches the device as the same segment.
void emit_segment(double x0, double y0, double x1, double y1) {
    if (!viewing.pipeline_entry) return;  // no picture begun and no attribute set: nowhere to draw
    if (within_limit(x0) && within_limit(y0) && within_limit(x1) && within_limit(y1)) {
        viewing.pipeline_entry(static_cast<view_coord>(x0), static_cast<view_coord>(y0),
                               static_cast<view_coord>(x1), static_cast<view_coord>(y1));
        return;
    }
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
        return;
    }
    const auto limit = static_cast<double>(view_coord_limit);
    double a[2] = {x0, y0};
    double b[2] = {x1, y1};
    for (int axis = 0; axis < 2; ++axis) {
        if (!cut_at_edge(a, b, axis, -1, -limit)) return;
        if (!cut_at_edge(a, b, axis, 1, limit)) return;
    }
    viewing.pipeline_entry(truncate_to_view(a[0]), truncate_to_view(a[1]), truncate_to_view(b[0]),
                           truncate_to_view(b[1]));
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool fits_device(view_coord value) {
    return value >= -32768 && value <= 32767;
}

// Places a marker or text at the current position: the front and back tests on its W and, in
// perspective, the division by W give cp_dev. False when the point is culled: culled by depth,
// at or behind the eye, not a finite point, outside the clip rectangle while window clipping is
// on, or outside the 16-bit device range (which no device can show).
bool place_current_point() {
    ViewingState& s = viewing;
    const double w = s.cp_h.w;
    if (s.front_clipping && !(w > s.front_distance)) return false;
    if (s.back_clipping && w > s.back_distance) return false;
    if (s.perspective) {
        if (!(w > 0)) return false;
        const double x = s.cp_h.x / w;
        const double y = s.cp_h.y / w;
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        s.cp_dev = {truncate_to_view(x), truncate_to_view(y)};
    } else if (!std::isfinite(s.cp_h.x) || !std::isfinite(s.cp_h.y)) {
        return false;
    }
    const DevicePoint& d = s.cp_dev;
    if (s.window_clipping &&
        (d.x < s.clip_xmin || d.x > s.clip_xmax || d.y < s.clip_ymin || d.y > s.clip_ymax)) {
        return false;
    }
    return fits_device(d.x) && fits_device(d.y);
}

// move_abs_3, inlined where a line starts from the current position.
inline void move_to(double x, double y, double z) {
    ViewingState& s = viewing;
    s.cp_world = {x, y, z};
    s.cp_h.x = s.row_x.x * x + s.row_x.y * y + s.row_x.z * z + s.row_x.c;
    s.cp_h.y = s.row_y.x * x + s.row_y.y * y + s.row_y.z * z + s.row_y.c;
    if (s.need_depth) s.cp_h.w = s.row_w.x * x + s.row_w.y * y + s.row_w.z * z + s.row_w.c;
    if (!s.perspective) s.cp_dev = {truncate_to_view(s.cp_h.x), truncate_to_view(s.cp_h.y)};
}

}  // namespace

void move_abs_3(double x, double y, double z) {
    move_to(x, y, z);
}

void line_abs_3(double x, double y, double z) {
    ViewingState& s = viewing;
    s.reversed = 0;
    HomogeneousPoint p0 = s.cp_h;
    move_to(x, y, z);
    HomogeneousPoint p1 = s.cp_h;

    if (s.front_clipping && clip_segment_to_plane(p0, p1, s.front_plane)) return;
    if (s.back_clipping && clip_segment_to_plane(p0, p1, s.back_plane)) return;
    if (!s.perspective) {
        emit_segment(p0.x, p0.y, p1.x, p1.y);
        return;
    }
    if (!(p0.w > 0 && p1.w > 0)) {
        // An end at or behind the eye: only the side planes of the view pyramid can cut it
        // back, and they belong to window clipping.
        if (!s.window_clipping) return;
        for (const ClipPlane& plane : s.side_planes) {
            if (clip_segment_to_plane(p0, p1, plane)) return;
        }
        if (!(p0.w > 0 && p1.w > 0)) return;
    }
    emit_segment(p0.x / p0.w, p0.y / p0.w, p1.x / p1.w, p1.y / p1.w);
}

void marker_abs_3(double x, double y, double z) {
    move_abs_3(x, y, z);
    if (place_current_point()) draw_marker();
}

void text(const char* string) {
    if (string == nullptr) return;
    const char* c = string;
    while (*c != '\0' && is_blank(*c))
        ++c;
    if (*c == '\0') return;
    if (!place_current_point()) return;
    dev_move(static_cast<dev_coord>(viewing.cp_dev.x), static_cast<dev_coord>(viewing.cp_dev.y));
    device.dev_text(string);
}

std::int16_t clip_segment_to_plane(HomogeneousPoint& p, HomogeneousPoint& q,
                                   const ClipPlane& plane) {
    const double dp = plane.a * p.x + plane.b * p.y + plane.c * p.w;
    const double dq = plane.a * q.x + plane.b * q.y + plane.c * q.w;
    const bool p_outer = !(dq < dp);  // on a tie the outer end is P
    HomogeneousPoint& outer = p_outer ? p : q;
    const HomogeneousPoint& inner = p_outer ? q : p;
    const double d_outer = p_outer ? dp : dq;
    const double d_inner = p_outer ? dq : dp;
    if (d_outer >= plane.t) return 0;
    if (d_inner <= plane.t) return 1;
    const double lambda = (plane.t - d_inner) / (d_outer - d_inner);
    outer = {lambda * outer.x + (1 - lambda) * inner.x, lambda * outer.y + (1 - lambda) * inner.y,
             lambda * outer.w + (1 - lambda) * inner.w};
    return 0;
}

void set_window_clipping(std::int16_t flag) {
    viewing.window_clipping = flag;
    select_line_pipeline();
}

namespace {
std::int16_t update_need_depth() {
    ViewingState& s = viewing;
    s.need_depth = (s.perspective || s.front_clipping || s.back_clipping) ? 1 : 0;
    return s.need_depth;
}
}  // namespace

std::int16_t set_front_clipping(std::int16_t flag) {
    viewing.front_clipping = flag;
    return update_need_depth();
}

std::int16_t set_back_clipping(std::int16_t flag) {
    viewing.back_clipping = flag;
    return update_need_depth();
}

// ---- Multi-point forms ---------------------------------------------------------------------

void polyline_abs_3(const double* xs, const double* ys, const double* zs, std::int16_t n) {
    if (n < 1) return;
    move_abs_3(xs[0], ys[0], zs[0]);
    for (int i = 1; i < n; ++i)
        line_abs_3(xs[i], ys[i], zs[i]);
}

void polyline_abs_2(const double* xs, const double* ys, std::int16_t n) {
    if (n < 1) return;
    const double z = viewing.cp_world.z;
    move_abs_3(xs[0], ys[0], z);
    for (int i = 1; i < n; ++i)
        line_abs_3(xs[i], ys[i], z);
}

void polyline_rel_3(const double* xs, const double* ys, const double* zs, std::int16_t n) {
    if (n < 1) return;
    ViewVector p = viewing.cp_world;
    p = {p.x + xs[0], p.y + ys[0], p.z + zs[0]};
    move_abs_3(p.x, p.y, p.z);
    for (int i = 1; i < n; ++i) {
        p = {p.x + xs[i], p.y + ys[i], p.z + zs[i]};
        line_abs_3(p.x, p.y, p.z);
    }
}

void polyline_rel_2(const double* xs, const double* ys, std::int16_t n) {
    if (n < 1) return;
    ViewVector p = viewing.cp_world;
    p = {p.x + xs[0], p.y + ys[0], p.z};
    move_abs_3(p.x, p.y, p.z);
    for (int i = 1; i < n; ++i) {
        p = {p.x + xs[i], p.y + ys[i], p.z};
        line_abs_3(p.x, p.y, p.z);
    }
}

void polygon_abs_3(const double* xs, const double* ys, const double* zs, std::int16_t n) {
    if (n < 1) return;
    polyline_abs_3(xs, ys, zs, n);
    line_abs_3(xs[0], ys[0], zs[0]);
}

void polygon_abs_2(const double* xs, const double* ys, std::int16_t n) {
    if (n < 1) return;
    const double z = viewing.cp_world.z;
    polyline_abs_2(xs, ys, n);
    line_abs_3(xs[0], ys[0], z);
}

void polygon_rel_3(const double* xs, const double* ys, const double* zs, std::int16_t n) {
    if (n < 1) return;
    const ViewVector c = viewing.cp_world;
    move_abs_3(c.x + xs[0], c.y + ys[0], c.z + zs[0]);
    for (int i = 1; i < n; ++i)
        line_abs_3(c.x + xs[i], c.y + ys[i], c.z + zs[i]);
    line_abs_3(c.x + xs[0], c.y + ys[0], c.z + zs[0]);
}

void polygon_rel_2(const double* xs, const double* ys, std::int16_t n) {
    if (n < 1) return;
    const ViewVector first{viewing.cp_world.x + xs[0], viewing.cp_world.y + ys[0],
                           viewing.cp_world.z};
    polyline_rel_2(xs, ys, n);
    line_abs_3(first.x, first.y, first.z);
}

void polymarker_abs_3(const double* xs, const double* ys, const double* zs, std::int16_t n) {
    for (int i = 0; i < n; ++i)
        marker_abs_3(xs[i], ys[i], zs[i]);
}

void polymarker_abs_2(const double* xs, const double* ys, std::int16_t n) {
    const double z = viewing.cp_world.z;
    for (int i = 0; i < n; ++i)
        marker_abs_3(xs[i], ys[i], z);
}

void polymarker_rel_3(const double* xs, const double* ys, const double* zs, std::int16_t n) {
    const ViewVector c = viewing.cp_world;
    for (int i = 0; i < n; ++i)
        marker_abs_3(c.x + xs[i], c.y + ys[i], c.z + zs[i]);
}

void polymarker_rel_2(const double* xs, const double* ys, std::int16_t n) {
    const ViewVector c = viewing.cp_world;
    for (int i = 0; i < n; ++i)
        marker_abs_3(c.x + xs[i], c.y + ys[i], c.z);
}
