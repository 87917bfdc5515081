// The line pipeline: clipping to the viewport's device rectangle, software dashing and wide
// lines as parallel strokes, linked so that whatever the device offers itself (dev_line_style,
// dev_line_width) is used and the library does the rest.
//
// All arithmetic after the pipeline entry is integer, in device units, with truncating division
// in the order of the device's 16-bit rules, carried out in 64 bits so that no device size can
// overflow it.
#include <cstdlib>
#include <utility>

#include "viewing/viewing_state.h"

namespace {

// Clips (x0, y0) - (x1, y1) to the rectangle, edges inside. reversed_out tells whether the
// segment kept runs opposite to the one given. False when nothing is left.
bool clip_to_rectangle(view_coord& x0, view_coord& y0, view_coord& x1, view_coord& y1,
                       view_coord xmin, view_coord xmax, view_coord ymin, view_coord ymax,
                       std::int16_t& reversed_out) {
    reversed_out = 0;
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        reversed_out = 1;
    }
    if (x0 < xmin) {
        if (x1 < xmin) return false;
        y0 = (y0 * (xmin - x1) + y1 * (x0 - xmin)) / (x0 - x1);
        x0 = xmin;
    }
    if (x1 > xmax) {
        if (x0 > xmax) return false;
        y1 = (y1 * (xmax - x0) + y0 * (x1 - xmax)) / (x1 - x0);
        x1 = xmax;
    }
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        reversed_out = reversed_out ? 0 : 1;
    }
    if (y0 < ymin) {
        if (y1 < ymin) return false;
        x0 = (x0 * (ymin - y1) + x1 * (y0 - ymin)) / (y0 - y1);
        y0 = ymin;
    }
    if (y1 > ymax) {
        if (y0 > ymax) return false;
        x1 = (x1 * (ymax - y0) + x0 * (y1 - ymax)) / (y1 - y0);
        y1 = ymax;
    }
    return true;
}

bool fits_device(view_coord value) {
    return value >= -32768 && value <= 32767;
}

}  // namespace

void select_line_pipeline() {
    ViewingState& s = viewing;
    ensure_device_open(0);

    const bool has_style = device.dev_line_style != nullptr;
    const bool has_width = device.dev_line_width != nullptr;
    bool device_widens = false;
    if (has_width) {
        if (s.line_width == 1 || s.line_style == 0 || has_style) {
            device.dev_line_width(s.line_width);
            device_widens = true;
        } else {
            device.dev_line_width(1);
        }
    }
    if (has_style) {
        if (s.line_width == 1 || s.line_style == 0 || has_width) {
            device.dev_line_style(s.line_style);
        } else {
            device.dev_line_style(0);
        }
    }

    if (s.line_width < 2 || device_widens) {
        // [clip] -> [dash] -> device
        view_segment_fn after_clip = &device_stage;
        if (s.line_style != 0) {
            s.dash_next = &device_stage;
            after_clip = &dash_stage;
        }
        s.clip_next = after_clip;
        s.pipeline_entry = s.window_clipping ? &clip_stage : after_clip;
        s.device_dashes = has_style ? 1 : 0;
    } else {
        // [dash] -> thick -> [clip] -> device
        view_segment_fn after_thick = &device_stage;
        if (s.window_clipping) {
            s.clip_next = &device_stage;
            after_thick = &clip_stage;
        }
        s.thick_next = after_thick;
        if (s.line_style != 0) {
            s.dash_next = &thick_stage;
            s.pipeline_entry = &dash_stage;
        } else {
            s.pipeline_entry = &thick_stage;
        }
        s.device_dashes = 0;
    }

    const double aspect =
        10.0 * device.dev_aspect_y * device.dev_width / (device.dev_height * device.dev_aspect_x);
    const std::int16_t asp = truncate_to_int16(aspect);
    s.dash_aspect = asp < 10 ? std::int16_t{10} : asp;

    if (s.line_style == 0) {
        s.dash_lengths = {};
    } else {
        const auto& pattern = dash_patterns[s.line_style - 1];
        const std::int64_t pen = library_pen_width();
        for (int k = 0; k < 8; ++k) {
            const std::int64_t e = pattern[k];
            s.dash_lengths[k] = e != 0 ? ((e + s.line_width) * pen * s.dash_aspect) / 10 : 0;
        }
    }
    s.dash_index = 1;
    s.dash_remaining = s.dash_lengths[1];
}

view_coord approximate_length(view_coord dx, view_coord dy) {
    const view_coord a = std::llabs(dx);
    const view_coord b = std::llabs(dy * viewing.dash_aspect);
    if (10 * a < b) return (b / 2 + ((25 * a) / b * a) / 6 * 5) / 5;
    if (a == 0) return 0;
    return (10 * a + (b / 24) * (b / a)) / 10;
}

void clip_stage(view_coord x0, view_coord y0, view_coord x1, view_coord y1) {
    ViewingState& s = viewing;
    if (!clip_to_rectangle(x0, y0, x1, y1, s.clip_xmin, s.clip_xmax, s.clip_ymin, s.clip_ymax,
                           s.reversed)) {
        return;
    }
    s.clip_next(x0, y0, x1, y1);
}

void dash_stage(view_coord x0, view_coord y0, view_coord x1, view_coord y1) {
    ViewingState& s = viewing;
    if (s.reversed) {
        // The pattern runs from the start the segment had when it entered the pipeline.
        std::swap(x0, x1);
        std::swap(y0, y1);
        s.reversed = 0;
    }
    if (s.device_dashes) {
        s.dash_next(x0, y0, x1, y1);
        return;
    }
    const view_coord dx = x1 - x0;
    const view_coord dy = y1 - y0;
    const view_coord h = approximate_length(dx, dy);
    if (h == 0) return;
    view_coord left = h;  // still to walk, counted back from the end
    view_coord sx = x0;
    view_coord sy = y0;
    while (s.dash_remaining < left) {
        left -= s.dash_remaining;
        const view_coord px = x1 - (left * dx) / h;
        const view_coord py = y1 - (left * dy) / h;
        if (s.dash_index & 1) {
            s.dash_next(sx, sy, px, py);
        } else {
            sx = px;
            sy = py;
        }
        s.dash_index = s.dash_index >= 7 ? 0 : s.dash_index + 1;
        s.dash_remaining = s.dash_lengths[s.dash_index];
    }
    if (s.dash_index & 1) s.dash_next(sx, sy, x1, y1);
    s.dash_remaining -= left;
}

void thick_stage(view_coord x0, view_coord y0, view_coord x1, view_coord y1) {
    ViewingState& s = viewing;
    const view_coord w = s.line_width < 1 ? 1 : s.line_width;
    const view_coord pen = library_pen_width();
    const view_coord asp = s.dash_aspect;

    const view_coord dx = x1 - x0;
    const view_coord dy = y1 - y0;
    const view_coord h = approximate_length(dx, dy);
    if (h == 0) return;
    const view_coord half = h >> 1;

    // The width vector (nx, ny), rounded to whole pens; nx made non-negative.
    const view_coord k = ((((asp * dy) / 10) * asp) / 10) * w;
    view_coord nx = dy > 0 ? ((k + half) / h) * pen : ((k - half) / h) * pen;
    view_coord ny = dx > 0 ? -((w * dx + half) / h) * pen : -((w * dx - half) / h) * pen;
    if (nx < 0) {
        nx = -nx;
        ny = -ny;
    }
    const view_coord ns = ny;

    // Centre the band of strokes on the line.
    x0 -= nx >> 1;
    x1 -= nx >> 1;
    y0 -= ny / 2;
    y1 -= ny / 2;
    const view_coord ex = x1;
    const view_coord ey = y1;

    view_coord ystep = pen;
    if (ny < 0) {
        ystep = -pen;
        ny = -ny;
    }
    view_coord count = nx + ny;
    view_coord err = (nx - ny) / 2;
    if (pen != 1) {
        count /= pen;
        s.thick_next(x0 + ((w - 1) * nx) / w, y0 + ((w - 1) * ns) / w, x0, y0);
    }
    // Step across the width along a four-connected digital line, one pen per step.
    for (view_coord i = 0; i < count; ++i) {
        s.thick_next(x0, y0, x1, y1);
        if (err < 0) {
            err += nx;
            y0 += ystep;
            y1 += ystep;
        } else {
            err -= ny;
            x0 += pen;
            x1 += pen;
        }
    }
    if (pen != 1) s.thick_next(ex, ey, ex + ((w - 1) * nx) / w, ey + ((w - 1) * ns) / w);
}

void device_stage(view_coord x0, view_coord y0, view_coord x1, view_coord y1) {
    if (!(fits_device(x0) && fits_device(y0) && fits_device(x1) && fits_device(y1))) {
        std::int16_t turned = 0;
        if (!clip_to_rectangle(x0, y0, x1, y1, -32768, 32767, -32768, 32767, turned)) return;
        if (turned) {  // keep the direction the segment came in
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
    }
    device.dev_draw_line(static_cast<dev_coord>(x0), static_cast<dev_coord>(y0),
                         static_cast<dev_coord>(x1), static_cast<dev_coord>(y1));
}
