// View specification and the viewing transformation: the setters store, begin_picture validates,
// repairs (telling each repair on the standard output) and composes the rows that take a world
// point straight to homogeneous device coordinates.
#include <cmath>
#include <cstdio>

#include "viewing/viewing.h"
#include "viewing/viewing_state.h"

namespace {

double dot(const ViewVector& a, const ViewVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

ViewVector cross(const ViewVector& a, const ViewVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Divided, not multiplied by the reciprocal, which can be off in the last bit (49 · (1 / 49) < 1).
ViewVector divided(const ViewVector& a, double k) {
    return {a.x / k, a.y / k, a.z / k};
}

double length(const ViewVector& a) {
    return std::sqrt(dot(a, a));
}

// The constant of a row: its own term minus the coefficients applied to the view reference
// point, which is stored without z_sign (the z coefficient already carries it).
void finish_row(ViewRow& row, double constant) {
    const ViewVector& r = viewing.view_reference_point;
    // Makes the reference point itself map to the constant: with row.x = 2, r.x = 3, the other
    // terms 0 and a constant of 10, c is 4, and x = 3 gives 2 * 3 + 4 = 10.
    row.c = constant - (row.x * r.x + row.y * r.y + row.z * r.z);
}

void report(const char* message) {
    std::fputs(message, stdout);
}

// The unit vectors of the view: n along the view plane normal, u and v across the view plane (u
// to the right, v up). A zero normal is replaced for this picture only, so its message repeats; a
// zero up vector is replaced for good.
void compose_view_basis(ViewingState& s) {
    ViewVector n{0, 0, 1};
    const double normal_length = length(s.view_plane_normal);
    if (normal_length == 0) {
        report("view plane normal has no length\n\n");
    } else {
        n = divided(s.view_plane_normal, normal_length);
    }

    if (s.view_up.x == 0 && s.view_up.y == 0 && s.view_up.z == 0) {
        report("up vector has no length\n\n");
        s.view_up = {0, 1, 0};
    }

    ViewVector u{1, 0, 0};
    ViewVector v{0, 1, 0};
    const ViewVector across = cross(s.view_up, n);
    const double across_length = length(across);
    if (across_length == 0) {
        report("view plane normal and up vector are in same direction\n\n");
    } else {
        u = divided(across, across_length);
        const ViewVector up = cross(n, u);
        v = divided(up, length(up));
    }
    s.view_n = n;
    s.view_u = u;
    s.view_v = v;
}

// The projection vector's shear across the view plane (shear_u, shear_v); a zero vector is
// replaced for good. Returns the vector's length.
double compose_shear(ViewingState& s) {
    double projection_length = length(s.projection_vector);
    if (projection_length == 0) {
        report("parallel/perspective vector has no length\n\n");
        s.projection_vector = {0, 0, 1};
        projection_length = 1;
    }
    s.shear_u = -dot(s.view_u, s.projection_vector);
    s.shear_v = -dot(s.view_v, s.projection_vector);
    return projection_length;
}

// The viewport in NDC units, and the device extent of the whole NDC space.
struct DeviceMapping {
    double ndc_width, ndc_height;
    double vp_xmin, vp_xmax, vp_ymin, vp_ymax;
    double extent_y;  // device units that the NDC space's height covers
};

// NDC space and viewport, each repaired for good when invalid; then the device units per NDC
// unit and the viewport's device rectangle, the clipping limits of the line pipeline.
DeviceMapping compose_device_mapping(ViewingState& s) {
    const double aspect = device.dev_aspect_y / device.dev_aspect_x;

    if (s.ndc_width <= 0 || s.ndc_height <= 0) {
        report("invalid ndc coordinate limits\n");
        s.ndc_width = 1;
        s.ndc_height = 1;
    }
    const double width = s.ndc_width;
    const double height = s.ndc_height;

    constexpr double tolerance = 0.001;
    if (s.vp_xmin < -tolerance || s.vp_xmin >= s.vp_xmax || s.vp_xmax > width + tolerance ||
        s.vp_ymin < -tolerance || s.vp_ymin >= s.vp_ymax || s.vp_ymax > height + tolerance) {
        report("invalid viewport\n");
        std::printf("\n need 0 <= %f=vp_xmin < %f=vp_xmax <= %f=ndc_width", s.vp_xmin, s.vp_xmax,
                    width);
        std::printf("\n  and 0 <= %f=vp_ymin < %f=vp_ymax <= %f=ndc_height", s.vp_ymin, s.vp_ymax,
                    height);
        s.vp_xmin = 0;
        s.vp_xmax = width;
        s.vp_ymin = 0;
        s.vp_ymax = height;
    }
    DeviceMapping m{width, height, s.vp_xmin, s.vp_xmax, s.vp_ymin, s.vp_ymax, 0};

    // The NDC space keeps its shape, anchored at the device's top-left corner.
    const auto device_x_last = static_cast<double>(device.dev_width - 1);
    const auto device_y_last = static_cast<double>(device.dev_height - 1);
    double extent_x = 0, extent_y = 0;
    if (height / width > aspect) {
        extent_y = device_y_last;
        extent_x = device_x_last * aspect * width / height;
    } else {
        extent_x = device_x_last;
        extent_y = device_y_last / aspect / (width / height);
    }
    s.device_scale_x = extent_x / width;
    s.device_scale_y = extent_y / height;

    s.clip_xmin = truncate_to_int16(s.device_scale_x * m.vp_xmin);
    s.clip_xmax = truncate_to_int16(s.device_scale_x * m.vp_xmax);
    s.clip_ymin = truncate_to_int16((height - m.vp_ymax) * s.device_scale_y);
    s.clip_ymax = truncate_to_int16((height - m.vp_ymin) * s.device_scale_y);
    m.extent_y = extent_y;
    return m;
}

// The window on the view plane onto the viewport's device rectangle: device x = scale_x * u +
// offset_x, device y = scale_y * v + offset_y (y down, so scale_y is negative).
struct WindowMapping {
    double scale_x, scale_y;
    double offset_x, offset_y;
};

// A window without extent would divide by zero; it is replaced, for good, by the start window.
WindowMapping compose_window_mapping(ViewingState& s, const DeviceMapping& m) {
    if (!(s.window_umax - s.window_umin != 0) || !(s.window_vmax - s.window_vmin != 0)) {
        report("window has no width or height\n\n");
        set_window(0, 1, 0, 1);
    }
    const double umin = s.window_umin, umax = s.window_umax;
    const double vmin = s.window_vmin, vmax = s.window_vmax;
    const double x0 = m.vp_xmin, x1 = m.vp_xmax, y0 = m.vp_ymin, y1 = m.vp_ymax;
    return {
        s.device_scale_x * (x1 - x0) / (umax - umin),
        -s.device_scale_y * (y1 - y0) / (vmax - vmin),
        s.device_scale_x * (x0 * umax - x1 * umin) / (umax - umin),
        m.extent_y - s.device_scale_y * (y0 * vmax - y1 * vmin) / (vmax - vmin),
    };
}

// The rows of a parallel projection: each point is sheared along the projection vector onto the
// view plane; W is the signed distance from the view reference point along the unit normal, the
// depth that front and back clipping compare.
void compose_parallel_rows(ViewingState& s, const WindowMapping& w) {
    const ViewVector& n = s.view_n;
    const ViewVector& u = s.view_u;
    const ViewVector& v = s.view_v;
    const double shear_u = s.shear_u, shear_v = s.shear_v;
    const double z_sign = s.z_sign;
    const ViewVector sheared_u{u.x + shear_u * n.x, u.y + shear_u * n.y, u.z + shear_u * n.z};
    const ViewVector sheared_v{v.x + shear_v * n.x, v.y + shear_v * n.y, v.z + shear_v * n.z};
    s.row_x = {w.scale_x * sheared_u.x, w.scale_x * sheared_u.y, w.scale_x * sheared_u.z * z_sign,
               0};
    finish_row(s.row_x, w.offset_x);
    s.row_y = {w.scale_y * sheared_v.x, w.scale_y * sheared_v.y, w.scale_y * sheared_v.z * z_sign,
               0};
    finish_row(s.row_y, w.offset_y);
    s.row_w = {n.x, n.y, n.z * z_sign, 0};
    finish_row(s.row_w, 0);
}

// The rows of a perspective projection from the centre of projection at the projection vector,
// and the four side planes of the viewport's device rectangle in homogeneous coordinates.
void compose_perspective_rows(ViewingState& s, const DeviceMapping& m, const WindowMapping& w,
                              double projection_length) {
    const ViewVector& n = s.view_n;
    const ViewVector& u = s.view_u;
    const ViewVector& v = s.view_v;
    const double shear_u = s.shear_u, shear_v = s.shear_v;
    const double z_sign = s.z_sign;
    // The distance of the view reference point from the centre of projection along the normal.
    double eye_distance = -dot(n, s.projection_vector);
    if (0.001 * projection_length > std::fabs(eye_distance)) {
        report("can't project view reference point onto view plane \n\n");
        eye_distance = 1;
    }
    const double slope_u = -shear_u / eye_distance;
    const double slope_v = -shear_v / eye_distance;
    if (std::fabs(eye_distance + s.view_plane_distance) < 1e-10) {
        report("center of projection is in view plane \n\n");
        s.view_plane_distance = 0;
    }
    // One over the distance of the view plane from the centre of projection.
    const double per_plane_distance = 1 / (eye_distance + s.view_plane_distance);
    // The device offsets per unit of W.
    const double depth_offset_x = w.scale_x * slope_u + w.offset_x * per_plane_distance;
    const double depth_offset_y = w.scale_y * slope_v + w.offset_y * per_plane_distance;
    s.row_x = {w.scale_x * u.x + depth_offset_x * n.x, w.scale_x * u.y + depth_offset_x * n.y,
               (w.scale_x * u.z + depth_offset_x * n.z) * z_sign, 0};
    finish_row(s.row_x, w.scale_x * shear_u + eye_distance * depth_offset_x);
    s.row_y = {w.scale_y * v.x + depth_offset_y * n.x, w.scale_y * v.y + depth_offset_y * n.y,
               (w.scale_y * v.z + depth_offset_y * n.z) * z_sign, 0};
    finish_row(s.row_y, w.scale_y * shear_v + eye_distance * depth_offset_y);
    s.row_w = {per_plane_distance * n.x, per_plane_distance * n.y,
               per_plane_distance * n.z * z_sign, 0};
    finish_row(s.row_w, eye_distance * per_plane_distance);

    const double left = s.device_scale_x * m.vp_xmin;
    const double right = s.device_scale_x * m.vp_xmax;
    const double top = s.device_scale_y * (m.ndc_height - m.vp_ymax);
    const double bottom = s.device_scale_y * (m.ndc_height - m.vp_ymin);
    s.side_planes = {{{1, 0, -left, 0}, {-1, 0, right, 0}, {0, 1, -top, 0}, {0, -1, bottom, 0}}};
}

}  // namespace

void set_view_reference_point(double x, double y, double z) {
    viewing.view_reference_point = {x, y, z};
}

void set_view_plane_normal(double dx, double dy, double dz) {
    viewing.view_plane_normal = {dx, dy, dz * viewing.z_sign};
}

void set_view_plane_distance(double d) {
    viewing.view_plane_distance = d;
}

void set_view_depth(double front, double back) {
    // Call before begin_picture, which copies both distances into the planes that clip lines.
    viewing.front_distance = front;
    viewing.back_distance = back;
}

void set_view_up_3(double dx, double dy, double dz) {
    viewing.view_up = {dx, dy, dz * viewing.z_sign};
}

void set_view_up_2(double dx, double dy) {
    set_view_up_3(dx, dy, 0);
}

void set_parallel_projection(double dx, double dy, double dz) {
    viewing.projection_vector = {dx, dy, dz * viewing.z_sign};
    viewing.perspective = 0;
    // W is worked out for parallel views only when a depth test will read it; otherwise move_to
    // leaves cp_h.w as it was.
    viewing.need_depth = (viewing.front_clipping || viewing.back_clipping) ? 1 : 0;
}

void set_perspective_projection(double dx, double dy, double dz) {
    viewing.projection_vector = {dx, dy, dz * viewing.z_sign};
    viewing.perspective = 1;
    // Perspective divides by W, so it is needed even with both depth tests off.
    viewing.need_depth = 1;
}

void set_window(double umin, double umax, double vmin, double vmax) {
    viewing.window_umin = umin;
    viewing.window_umax = umax;
    viewing.window_vmin = vmin;
    viewing.window_vmax = vmax;
}

void set_viewport_3(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax) {
    viewing.vp_xmin = xmin;
    viewing.vp_xmax = xmax;
    viewing.vp_ymin = ymin;
    viewing.vp_ymax = ymax;
    viewing.vp_zmin = zmin;
    viewing.vp_zmax = zmax;
}

void set_ndc_space_3(double width, double height, double depth) {
    viewing.ndc_width = width;
    // The viewport's upper limits only shrink here: with vp_xmax 1, a width of 0.5 cuts it to 0.5,
    // and a later width of 1 leaves it there.
    if (viewing.vp_xmax > width) viewing.vp_xmax = width;
    viewing.ndc_height = height;
    if (viewing.vp_ymax > height) viewing.vp_ymax = height;
    viewing.ndc_depth = depth;
}

void set_ndc_space_2(double width, double height) {
    set_ndc_space_3(width, height, 1.0);
}

void set_left_handed(std::int16_t flag) {
    // Call this before setting the normal, up and projection vectors: they take the sign when
    // stored and are not converted again, while begin_picture applies the sign current at that
    // time to the rows.
    viewing.z_sign = flag != 0 ? -1.0 : 1.0;
}

void begin_picture(std::int16_t /*kind*/) {
    ViewingState& s = viewing;
    set_line_style(0);
    set_line_width(1);
    s.picture_open = 1;

    compose_view_basis(s);
    const double projection_length = compose_shear(s);
    const DeviceMapping device_mapping = compose_device_mapping(s);
    const WindowMapping window_mapping = compose_window_mapping(s, device_mapping);
    if (!s.perspective) {
        compose_parallel_rows(s, window_mapping);
    } else {
        compose_perspective_rows(s, device_mapping, window_mapping, projection_length);
    }

    s.front_plane = {0, 0, 1, s.front_distance};
    s.back_plane = {0, 0, -1, -s.back_distance};

    move_abs_3(0, 0, 0);
}

void end_picture() {
    // Clears only the flag: the device stays open until close_device, and new_frame is what ends
    // the picture on it.
    viewing.picture_open = 0;
}
