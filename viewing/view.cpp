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
    // Setting the attributes goes through select_line_pipeline, which opens the device if needed,
    // before any device size is read below. It also puts each picture back to solid lines of width
    // 1.
    set_line_style(0);
    set_line_width(1);
    s.picture_open = 1;

    // Unit normal; a zero normal is replaced for this picture only, so its message repeats.
    ViewVector n{0, 0, 1};
    const double la = length(s.view_plane_normal);
    if (la == 0) {
        report("view plane normal has no length\n\n");
    } else {
        n = divided(s.view_plane_normal, la);
    }

    if (s.view_up.x == 0 && s.view_up.y == 0 && s.view_up.z == 0) {
        report("up vector has no length\n\n");
        // Unlike the normal, this repair is stored, so the message does not return with the next
        // picture.
        s.view_up = {0, 1, 0};
    }

    ViewVector u{1, 0, 0};
    ViewVector v{0, 1, 0};
    // u is up x n and v is n x u; the order fixes their directions. Up (0, 1, 0) with n (0, 0, 1)
    // gives u (1, 0, 0) and v (0, 1, 0). Up need not be perpendicular to n, since v is rebuilt
    // from n and u.
    const ViewVector c = cross(s.view_up, n);
    const double lc = length(c);
    // Only an exactly zero product counts as parallel; u and v then stay the x and y axes whatever
    // n is.
    if (lc == 0) {
        report("view plane normal and up vector are in same direction\n\n");
    } else {
        u = divided(c, lc);
        const ViewVector w = cross(n, u);
        v = divided(w, length(w));
    }
    s.view_n = n;
    s.view_u = u;
    s.view_v = v;

    double lp = length(s.projection_vector);
    if (lp == 0) {
        report("parallel/perspective vector has no length\n\n");
        s.projection_vector = {0, 0, 1};
        lp = 1;
    }
    const ViewVector& p = s.projection_vector;

    const double pu = -dot(u, p);
    const double pv = -dot(v, p);
    s.shear_u = pu;
    s.shear_v = pv;

    const double aspect = device.dev_aspect_y / device.dev_aspect_x;

    // Checked before the viewport, whose limits are compared with this width and height.
    if (s.ndc_width <= 0 || s.ndc_height <= 0) {
        report("invalid ndc coordinate limits\n");
        s.ndc_width = 1;
        s.ndc_height = 1;
    }
    const double width = s.ndc_width;
    const double height = s.ndc_height;

    // Lets the outer limits overshoot by a rounding error, but the minimum must still be strictly
    // below the maximum.
    constexpr double tolerance = 0.001;
    if (s.vp_xmin < -tolerance || s.vp_xmin >= s.vp_xmax || s.vp_xmax > width + tolerance ||
        s.vp_ymin < -tolerance || s.vp_ymin >= s.vp_ymax || s.vp_ymax > height + tolerance) {
        report("invalid viewport\n");
        std::printf("\n need 0 <= %f=vp_xmin < %f=vp_xmax <= %f=ndc_width", s.vp_xmin, s.vp_xmax,
                    width);
        std::printf("\n  and 0 <= %f=vp_ymin < %f=vp_ymax <= %f=ndc_height", s.vp_ymin, s.vp_ymax,
                    height);
        // The whole NDC space becomes the viewport, and stays so for later pictures.
        s.vp_xmin = 0;
        s.vp_xmax = width;
        s.vp_ymin = 0;
        s.vp_ymax = height;
    }
    const double x0 = s.vp_xmin, x1 = s.vp_xmax, y0 = s.vp_ymin, y1 = s.vp_ymax;

    // The NDC space keeps its shape, anchored at the device's top-left corner.
    const auto nx1 = static_cast<double>(device.dev_width - 1);
    const auto ny1 = static_cast<double>(device.dev_height - 1);
    double ex = 0, ey = 0;
    // The tighter direction fills the device and the other follows. With a 1001 x 751 device and
    // aspect 0.75, a 1 x 1 space gets ex = ey = 750, while a 2 x 1 space gets ex = 1000 and ey =
    // 750 / 0.75 / 2 = 500.
    if (height / width > aspect) {
        ey = ny1;
        ex = nx1 * aspect * width / height;
    } else {
        ex = nx1;
        ey = ny1 / aspect / (width / height);
    }
    s.device_scale_x = ex / width;
    s.device_scale_y = ey / height;

    // Device y grows downwards, so the viewport's top edge y1 gives clip_ymin and its bottom edge
    // y0 gives clip_ymax.
    s.clip_xmin = truncate_to_int16(s.device_scale_x * x0);
    s.clip_xmax = truncate_to_int16(s.device_scale_x * x1);
    s.clip_ymin = truncate_to_int16((height - y1) * s.device_scale_y);
    s.clip_ymax = truncate_to_int16((height - y0) * s.device_scale_y);

    // A window without extent would divide by zero below; it is replaced, for good, by the
    // start window.
    if (!(s.window_umax - s.window_umin != 0) || !(s.window_vmax - s.window_vmin != 0)) {
        report("window has no width or height\n\n");
        set_window(0, 1, 0, 1);
    }
    const double umin = s.window_umin, umax = s.window_umax;
    const double vmin = s.window_vmin, vmax = s.window_vmax;
    // Window to device is kx * u + cx and ky * v + cy, with ky negative for the downward y. For a
    // window of 0 to 10 both ways, a viewport of 0 to 1 and a scale and ey of 750, kx = 75, cx =
    // 0, ky = -75 and cy = 750, so (4, 4) lands at (300, 450).
    const double kx = s.device_scale_x * (x1 - x0) / (umax - umin);
    const double ky = -s.device_scale_y * (y1 - y0) / (vmax - vmin);
    const double cx = s.device_scale_x * (x0 * umax - x1 * umin) / (umax - umin);
    const double cy = ey - s.device_scale_y * (y0 * vmax - y1 * vmin) / (vmax - vmin);

    const double zs = s.z_sign;
    if (!s.perspective) {
        // The shear moves a point by pu along u for each unit of depth along n. With the default
        // axes and p = (0.5, 0, 1), pu is -0.5, so a point 2 deep shifts by -1 before kx scales
        // it.
        const ViewVector e{u.x + pu * n.x, u.y + pu * n.y, u.z + pu * n.z};
        const ViewVector f{v.x + pv * n.x, v.y + pv * n.y, v.z + pv * n.z};
        s.row_x = {kx * e.x, kx * e.y, kx * e.z * zs, 0};
        finish_row(s.row_x, cx);
        s.row_y = {ky * f.x, ky * f.y, ky * f.z * zs, 0};
        finish_row(s.row_y, cy);
        // Depth under parallel projection: the signed distance from the view reference point
        // along the unit normal, the W that front and back clipping compare.
        s.row_w = {n.x, n.y, n.z * zs, 0};
        finish_row(s.row_w, 0);
    } else {
        // The eye sits at the view reference point plus p, so big_d is the reference point's
        // signed distance from the eye along n.
        double big_d = -dot(n, p);
        // Measured against the length of p, so the test does not depend on its scale. It keeps
        // big_d away from zero for the divisions below.
        if (0.001 * lp > std::fabs(big_d)) {
            report("can't project view reference point onto view plane \n\n");
            big_d = 1;
        }
        const double sigma_u = -pu / big_d;
        const double sigma_v = -pv / big_d;
        if (std::fabs(big_d + s.view_plane_distance) < 1e-10) {
            report("center of projection is in view plane \n\n");
            // With the distance at 0 the divisor for g is big_d alone, which the test above has
            // kept from being zero.
            s.view_plane_distance = 0;
        }
        // g scales W to 0 at the eye and 1 on the view plane. With big_d = 10 and a plane distance
        // of 0, a point 10 beyond the reference point gets W = 0.1 * 20 = 2 and is drawn at half
        // size.
        const double g = 1 / (big_d + s.view_plane_distance);
        // The sigma term cancels kx * pu in the row's constant, so after the division by W the
        // reference point lands exactly at (cx, cy).
        const double cxp = kx * sigma_u + cx * g;
        const double cyp = ky * sigma_v + cy * g;
        s.row_x = {kx * u.x + cxp * n.x, kx * u.y + cxp * n.y, (kx * u.z + cxp * n.z) * zs, 0};
        finish_row(s.row_x, kx * pu + big_d * cxp);
        s.row_y = {ky * v.x + cyp * n.x, ky * v.y + cyp * n.y, (ky * v.z + cyp * n.z) * zs, 0};
        finish_row(s.row_y, ky * pv + big_d * cyp);
        s.row_w = {g * n.x, g * n.y, g * n.z * zs, 0};
        finish_row(s.row_w, big_d * g);

        const double xl = s.device_scale_x * x0;
        const double xr = s.device_scale_x * x1;
        const double yt = s.device_scale_y * (height - y1);
        const double yb = s.device_scale_y * (height - y0);
        // Each plane keeps a * x + b * y + c * w >= t, so the first means x >= xl * w. This tests
        // the viewport's edges without dividing by W, as line_abs_3 needs when an end lies at or
        // behind the eye.
        s.side_planes = {{{1, 0, -xl, 0}, {-1, 0, xr, 0}, {0, 1, -yt, 0}, {0, -1, yb, 0}}};
    }

    // These keep W >= front and, with both signs turned, W <= back. In parallel views W is a
    // distance from the reference point; in perspective it is a multiple of the eye's distance to
    // the view plane.
    s.front_plane = {0, 0, 1, s.front_distance};
    s.back_plane = {0, 0, -1, -s.back_distance};

    // Runs last because it uses the new rows; otherwise a first line would start from a point
    // transformed for the previous view.
    move_abs_3(0, 0, 0);
}

void end_picture() {
    // Clears only the flag: the device stays open until close_device, and new_frame is what ends
    // the picture on it.
    viewing.picture_open = 0;
}
