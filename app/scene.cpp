// The scene: the frame round the data, the outline of the sphere and the data themselves, in
// world coordinates through the viewing library.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "app/app.h"
#include "device/device.h"
#include "device/keyboard.h"
#include "viewing/viewing.h"

namespace {

// Colour of the sphere outline when no style value was given: the data's default colour, so that
// the outline never inherits the frame's box colour.
constexpr std::int16_t default_sphere_color = 0;

double dot(const double (&row)[3], double x, double y, double z) {
    return row[0] * x + row[1] * y + row[2] * z;
}

// The axis passes through 0 when the data box spans it, else along the box's lower bound.
double axis_origin(double min, double max) {
    return (min <= 0.0 && 0.0 <= max) ? 0.0 : min;
}

std::int16_t color_digit(int value) {
    return static_cast<std::int16_t>((value / 16) % 16);
}

// Sets the attributes of style value b for a curve (without moving); returns whether the curve
// is drawn as markers.
bool apply_style(std::int16_t b) {
    if (b > 0) {
        int s = b % 16;
        set_line_style(static_cast<std::int16_t>(s > 0 ? s - 1 : 0));
        dev_select_color(color_digit(b));
        set_line_width(static_cast<std::int16_t>(b / 256));
        return false;
    }
    int magnitude = -static_cast<int>(b);
    int m = magnitude % 16;
    set_marker_symbol(static_cast<std::int16_t>(m > 0 ? m : 6));
    dev_select_color(color_digit(magnitude));
    return true;
}

bool carries_label(long a, long i) {
    return a < points.label_count && points.label_point[static_cast<std::size_t>(a)] == i;
}

}  // namespace

void draw_frame() {
    if (!app.opt_frame) return;
    const PointStore& p = points;
    double ox = axis_origin(p.xmin, p.xmax);
    double oy = axis_origin(p.ymin, p.ymax);
    double oz = axis_origin(p.zmin, p.zmax);

    dev_select_color(1);
    move_abs_3(p.xmin, oy, oz);
    line_abs_3(p.xmax, oy, oz);
    move_abs_3(ox, p.ymin, oz);
    line_abs_3(ox, p.ymax, oz);
    move_abs_3(ox, oy, p.zmin);
    line_abs_3(ox, oy, p.zmax);

    // The box as one path: bottom rectangle, then the top with three vertical edges drawn down
    // and up again.
    dev_select_color(5);
    const double box[15][3] = {
        {p.xmax, p.ymin, p.zmin}, {p.xmax, p.ymax, p.zmin}, {p.xmin, p.ymax, p.zmin},
        {p.xmin, p.ymin, p.zmin}, {p.xmin, p.ymin, p.zmax}, {p.xmax, p.ymin, p.zmax},
        {p.xmax, p.ymin, p.zmin}, {p.xmax, p.ymin, p.zmax}, {p.xmax, p.ymax, p.zmax},
        {p.xmax, p.ymax, p.zmin}, {p.xmax, p.ymax, p.zmax}, {p.xmin, p.ymax, p.zmax},
        {p.xmin, p.ymax, p.zmin}, {p.xmin, p.ymax, p.zmax}, {p.xmin, p.ymin, p.zmax},
    };
    move_abs_3(p.xmin, p.ymin, p.zmin);
    for (const auto& corner : box)
        line_abs_3(corner[0], corner[1], corner[2]);
}

void compute_view_rotation(double x, double y, double z) {
    double theta = std::atan2(y, x);
    double rho = std::sqrt(x * x + y * y);
    double phi = std::atan2(-z, rho);
    const double a[3][3] = {{std::cos(theta), std::sin(theta), 0.0},
                            {-std::sin(theta), std::cos(theta), 0.0},
                            {0.0, 0.0, 1.0}};
    const double b[3][3] = {
        {std::cos(phi), 0.0, -std::sin(phi)}, {0.0, 1.0, 0.0}, {std::sin(phi), 0.0, std::cos(phi)}};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            double sum = 0.0;
            for (int j = 0; j < 3; ++j)
                sum += b[i][j] * a[j][k];
            app.view_rotation[i][k] = sum;
        }
    }
}

void draw_sphere() {
    if (app.style_count > 0) {
        if (app.styles[0] > 0) dev_select_color(color_digit(app.styles[0]));
    } else {
        dev_select_color(default_sphere_color);
    }
    set_line_width(1);

    // 72 segments of 5 degrees on the great circle perpendicular to the line of sight.
    const double step = 0.08726646259971639;
    const double s = std::sin(step), c = std::cos(step);
    const auto& r1 = app.view_rotation[1];
    const auto& r2 = app.view_rotation[2];
    double v = 0.0, w = app.sphere_radius;
    for (int k = 0; k < 73; ++k) {
        double nv = c * v - s * w;
        double nw = s * v + c * w;
        v = nv;
        w = nw;
        double x = v * r1[0] + w * r2[0];
        double y = v * r1[1] + w * r2[1];
        double z = v * r1[2] + w * r2[2];
        if (k == 0) {
            move_abs_3(x, y, z);
        } else {
            line_abs_3(x, y, z);
        }
    }
}

bool point_visible(double x, double y, double z) {
    if (x * x + y * y + z * z < app.hide_radius_sq) return false;  // inside the sphere
    if (dot(app.view_rotation[0], x, y, z) > 0.0) return true;     // on the observer's side
    double across = dot(app.view_rotation[1], x, y, z);
    double up = dot(app.view_rotation[2], x, y, z);
    return across * across + up * up >= app.hide_radius_sq;  // outside the outline disc
}

void draw_data() {
    const PointStore& p = points;
    const long last = p.last_point;
    std::int16_t b = 1;  // solid line, colour 0, width 1 until a style value says otherwise
    long i = 0, a = 0;
    int j = 0;
    bool marker_mode = false;

    while (i <= last) {
        if (keyboard_key_waiting()) {
            // The key that lets the user cut a slow plot short can also be one typed too many in
            // the dialogue: the data left out must not go unnoticed.
            std::fflush(stdout);
            std::fprintf(stderr, "drawing stopped by a key press: %ld of %ld points drawn\n", i,
                         last + 1);
            break;
        }
        long n = 1;
        if (j < app.style_count) {
            b = app.styles[static_cast<std::size_t>(j)];
            n = app.style_repeat[static_cast<std::size_t>(j)];
        }
        // A negative count serves every remaining curve. Once the points have run out, further
        // repeats would only set the same attributes again, which is done once.
        for (long k = 0; n < 0 || k < n; ++k) {
            marker_mode = apply_style(b);
            if (i > last) break;
            if (!marker_mode) move_abs_3(p.px[i], p.py[i], p.pz[i]);
            bool curve_ended = false;
            while (i <= last && !curve_ended) {
                double x = p.px[i], y = p.py[i], z = p.pz[i];
                bool labelled = carries_label(a, i);
                if (point_visible(x, y, z)) {
                    if (marker_mode) {
                        marker_abs_3(x, y, z);
                    } else {
                        line_abs_3(x, y, z);
                    }
                    if (app.opt_drop_lines) {
                        line_abs_3(x, y, 0.0);
                        if (i > 0 && !marker_mode) line_abs_3(p.px[i - 1], p.py[i - 1], 0.0);
                        move_abs_3(x, y, z);
                    }
                    if (labelled) {
                        text(p.label_text[static_cast<std::size_t>(a)].c_str());
                        ++a;
                        if (!app.opt_break) move_abs_3(x, y, z);
                    }
                } else {
                    move_abs_3(x, y, z);
                    if (labelled) {
                        ++a;
                        if (!app.opt_break) move_abs_3(x, y, z);
                    }
                }
                ++i;
                curve_ended = labelled && app.opt_break;
            }
            if (!curve_ended) ++a;  // the points ran out
        }
        ++j;
    }

    set_line_width(1);
    set_line_style(0);
    dev_select_color(0);
}
