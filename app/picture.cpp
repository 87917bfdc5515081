// The picture loop: opens the device, sets up the view once and draws pictures of the scene
// until the run ends.
#include <cmath>

#include "app/app.h"
#include "device/device.h"
#include "viewing/viewing.h"

// Needs the points read beforehand, because setup_view centres on their bounds. The device is
// opened first since the view is built from its aspect values.
void run_pictures() {
    // Opens the device: configuration file and setup dialogue.
    initialize_library(viewing_output_level_basic, viewing_input_level_none, viewing_dimension_3);
    open_device(viewing_mode_default);
    prepare_markers(viewing_mode_default);
    setup_view();
    main_loop();
}

void setup_view() {
    const double ax = device.dev_aspect_x;
    const double ay = device.dev_aspect_y;
    set_left_handed(viewing_flag_on);
    set_ndc_space_2(ax, ay);
    set_viewport_3(0.0, ax, 0.0, ay, 0.0, 1.0);
    set_window_clipping(viewing_flag_on);
    set_view_up_3(0.0, 0.0, 1.0);
    // Aims at the middle of the data box: bounds 0 and 10 give 5.
    set_view_reference_point((points.xmin + points.xmax) / 2, (points.ymin + points.ymax) / 2,
                             (points.zmin + points.zmax) / 2);
    update_window();
    set_angle_step(default_angle_step);
}

void fit_window_size() {
    // A larger factor means a smaller window and so a larger picture; the library sees the new
    // size only after update_window.
    app.window_size = app.window_base / app.scale_factor;
}

void update_window() {
    const double ax = device.dev_aspect_x;
    const double ay = device.dev_aspect_y;
    // Uses the same aspect values as the viewport, which keeps the picture undistorted: size 2
    // with aspects 1 and 0.7 spans -2 to 2 by -1.4 to 1.4.
    set_window(-app.window_size * ax, app.window_size * ax, -app.window_size * ay,
               app.window_size * ay);
}

// Angle, sine and cosine must agree, so change the step only through here.
void set_angle_step(double radians) {
    app.angle_step = radians;
    app.angle_sin = std::sin(radians);
    app.angle_cos = std::cos(radians);
}

void main_loop() {
    for (;;) {
        if (!device.dev_single_picture) new_frame();
        const Point3& e = app.observer;
        if (app.opt_perspective) {
            set_perspective_projection(e.x, e.y, e.z);
        } else {
            set_parallel_projection(e.x, e.y, e.z);
        }
        set_view_plane_normal(-e.x, -e.y, -e.z);
        // Optional device hook, called only when set.
        if (device.dev_show_view) device.dev_show_view(e.x, e.y, e.z, app.scale_factor);
        begin_picture(viewing_mode_default);
        draw_frame();
        // Must come before draw_sphere and draw_data, which both read the rotation stored here.
        compute_view_rotation(e.x, e.y, e.z);
        draw_sphere();
        draw_data();
        end_picture();
        if (device.dev_single_picture) finish_run();
        key_command();
    }
}
