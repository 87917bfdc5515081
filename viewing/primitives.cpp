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

// Hands the segment (device units, reals) to the line pipeline. An end beyond the guard square
// of +-view_coord_limit is first moved along the segment onto the square's edge, so the part
// that can be seen keeps its true direction. A segment wholly beyond the square, or with an end
// that is not a finite number, can never be seen and is dropped.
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
    // Parametric clipping: the point x0 + t·dx stays inside for t in [t0, t1].
    const auto limit = static_cast<double>(view_coord_limit);
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    double t0 = 0;
    double t1 = 1;
    auto keep_within = [&](double p, double q) {  // the condition p·t <= q
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            if (r > t0) t0 = r;
        } else {
            if (r < t0) return false;
            if (r < t1) t1 = r;
        }
        return true;
    };
    if (!keep_within(-dx, x0 + limit) || !keep_within(dx, limit - x0) ||
        !keep_within(-dy, y0 + limit) || !keep_within(dy, limit - y0)) {
        return;
    }
    viewing.pipeline_entry(truncate_to_view(x0 + t0 * dx), truncate_to_view(y0 + t0 * dy),
                           truncate_to_view(x0 + t1 * dx), truncate_to_view(y0 + t1 * dy));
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
