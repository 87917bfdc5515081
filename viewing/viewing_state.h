// The viewing library's one state record and its library-internal operations.
//
// Only the library's own files (and its tests) include this header; the application uses
// viewing/viewing.h and never reads the record.
//
// Units: world coordinates are the application's; homogeneous device coordinates (X, Y, W) are
// device units times W; device points are device units, x right, y DOWN from the top edge.
//
// Device positions are held in view_coord (64-bit) from the transformation until the end of the
// line pipeline, so that a point far outside the 16-bit range keeps its true place until clipping
// cuts the segment. Only device_stage narrows to the 16-bit dev_coord of device/device.h. The
// arithmetic of the stages follows the device's 16-bit integer rules (truncating division, the
// same order of operations) in wider integers: wherever the 16-bit form did not overflow, the
// results are the same.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "device/device.h"

using view_coord = std::int64_t;

// A stage of the line pipeline: takes the segment (x0, y0) - (x1, y1) in device units.
using view_segment_fn = void (*)(view_coord x0, view_coord y0, view_coord x1, view_coord y1);

// Device positions before clipping are limited to this many device units either way (far beyond
// any 16-bit device); segments reaching past it are cut back onto it along their own direction
// before they enter the pipeline, so the limit never bends a segment.
inline constexpr view_coord view_coord_limit = view_coord{1} << 22;

struct ViewVector {
    double x = 0, y = 0, z = 0;
};

// One row of the composite transformation: coefficients for world x, y, z and a constant.
struct ViewRow {
    double x = 0, y = 0, z = 0, c = 0;
};

// A plane (a, b, c, t) in homogeneous device coordinates; inside when a·X + b·Y + c·W >= t.
struct ClipPlane {
    double a = 0, b = 0, c = 0, t = 0;
};

struct HomogeneousPoint {
    double x = 0, y = 0, w = 0;
};

struct DevicePoint {
    view_coord x = 0, y = 0;
};

inline constexpr int marker_stroke_count = 32;

struct ViewingState {
    // ---- View parameters (view.cpp; the clipping switches in primitives.cpp) ----
    ViewVector view_reference_point{0, 0, 0};  // world coordinates, stored unchanged
    ViewVector view_plane_normal{0, 0, 1};     // z already multiplied by z_sign
    ViewVector view_up{0, 1, 0};               // z multiplied by z_sign
    ViewVector projection_vector{0, 0, 1};     // parallel: direction; perspective: eye - VRP
    std::int16_t perspective = 0;
    double view_plane_distance = 0;
    double front_distance = 0;  // limits on the depth coordinate W
    double back_distance = 1;
    double window_umin = 0, window_umax = 1, window_vmin = 0, window_vmax = 1;
    double vp_xmin = 0, vp_xmax = 1, vp_ymin = 0, vp_ymax = 1;  // NDC
    double vp_zmin = 0, vp_zmax = 1;                            // stored and inquired only
    double ndc_width = 1, ndc_height = 1;
    double ndc_depth = 1;  // stored and inquired only
    double z_sign = 1.0;   // -1.0 for a left-handed world
    std::int16_t window_clipping = 0;
    std::int16_t front_clipping = 0;
    std::int16_t back_clipping = 0;
    std::int16_t need_depth = 0;  // perspective or front_clipping or back_clipping

    // ---- Derived by begin_picture ----
    ViewVector view_n, view_u, view_v;
    double shear_u = 0, shear_v = 0;
    double device_scale_x = 0, device_scale_y = 0;  // device units per NDC unit
    std::int16_t clip_xmin = 0, clip_xmax = 0;      // device rectangle of the viewport;
    std::int16_t clip_ymin = 0, clip_ymax = 0;      // clip_ymin is the top edge
    ViewRow row_x, row_y, row_w;             // row_w: perspective, or depth along n under parallel
    std::array<ClipPlane, 4> side_planes{};  // left, right, top, bottom (perspective)
    ClipPlane front_plane, back_plane;

    // ---- Current position (primitives.cpp) ----
    ViewVector cp_world;    // as the caller gave it (z not multiplied by z_sign)
    HomogeneousPoint cp_h;  // W kept up to date only while need_depth is on
    DevicePoint cp_dev;     // parallel: set by every move; perspective: by markers and text

    // ---- Attributes and control flags (attributes.cpp) ----
    std::int16_t line_style = 0;  // 0 solid, 1..9 dashed
    std::int16_t line_width = 0;  // 1..25 once set; 0 only before the first set
    std::int16_t marker_symbol = 1;
    std::int16_t device_open = 0;
    std::int16_t picture_open = 0;
    std::int16_t markers_prepared = 0;
    // Marker m (1..9) is strokes marker_index[m - 1] .. marker_index[m] - 1.
    std::array<std::int16_t, 10> marker_index{0, 1, 3, 6, 12, 14, 19, 24, 28, 32};
    // (x1, y1, x2, y2) offsets from the marker's device point (y down); scaled in place, once, by
    // prepare_markers.
    std::array<std::array<std::int16_t, 4>, marker_stroke_count> marker_strokes{{
        {0, 0, 0, 0},                                                // 1 dot
        {0, -20, 0, 20},     {-40, 0, 40, 0},                        // 2 plus
        {-20, -18, 20, 18},  {-20, 18, 20, -18}, {-40, 0, 40, 0},    // 3 asterisk
        {-20, 18, 20, 18},   {20, 18, 40, 0},    {40, 0, 20, -18},   // 4 hexagon
        {20, -18, -20, -18}, {-20, -18, -40, 0}, {-40, 0, -20, 18},  //
        {-36, -18, 36, 18},  {36, -18, -36, 18},                     // 5 cross
        {-36, 0, -36, 18},   {-36, 18, 36, 18},  {36, 18, 36, -18},  // 6 square
        {36, -18, -36, -18}, {-36, -18, -36, 0},                     //
        {20, -10, 40, 0},    {40, 0, 0, 20},     {0, 20, -40, 0},    // 7 diamond
        {-40, 0, 0, -20},    {0, -20, 20, -10},                      //
        {0, -20, -40, -20},  {-40, -20, 0, 20},  {0, 20, 40, -20},   // 8 triangle
        {40, -20, 0, -20},                                           //   down
        {0, 20, -40, 20},    {-40, 20, 0, -20},  {0, -20, 40, 20},   // 9 triangle
        {40, 20, 0, 20},                                             //   up
    }};

    // ---- Line pipeline (pipeline.cpp), linked by select_line_pipeline ----
    view_segment_fn pipeline_entry = nullptr;
    view_segment_fn clip_next = nullptr;   // the stage after clip_stage
    view_segment_fn dash_next = nullptr;   // the stage after dash_stage
    view_segment_fn thick_next = nullptr;  // the stage after thick_stage
    std::int16_t device_dashes = 0;        // the device dashes; dash_stage passes segments whole
    std::int16_t reversed = 0;             // clip_stage turned the segment round
    std::int16_t dash_aspect = 10;         // 10 x (height / width of one device unit), at least 10
    // The current style's pattern in device x units; wider than 16 bits so that no device's pen
    // width and aspect can overflow it.
    std::array<std::int64_t, 8> dash_lengths{};
    std::int16_t dash_index = 1;      // 0..7; odd elements are dashes, even ones gaps
    std::int64_t dash_remaining = 0;  // device x units left in the current element
};

// The library's one instance.
extern ViewingState viewing;

// Dash patterns for line styles 1..9, in pen widths (the line width is added to each non-zero
// element when a pattern is fitted to the device).
extern const std::array<std::array<std::int16_t, 8>, 9> dash_patterns;

// ---- Conversions: truncation toward zero, limited first, NaN giving 0 ----------------------

inline std::int16_t truncate_to_int16(double value) {
    if (std::isnan(value)) return 0;
    // Everything in (-32769, -32768] truncates to -32768 anyway.
    if (value <= -32768.0) return -32768;
    if (value >= 32767.0) return 32767;
    return static_cast<std::int16_t>(value);
}

// Limited to +-view_coord_limit.
inline view_coord truncate_to_view(double value) {
    constexpr auto limit = static_cast<double>(view_coord_limit);
    if (std::fabs(value) < limit) return static_cast<view_coord>(value);  // the common case
    if (std::isnan(value)) return 0;
    return value < 0 ? -view_coord_limit : view_coord_limit;
}

// ---- Device control ----------------------------------------------------------------------

// dev_open(mode) unless the device is open already; sets device_open.
void ensure_device_open(std::int16_t mode);

// The pen width the library computes with: dev_pen_width, but at least 1 (a pen width below 1
// would stall the dash pattern and divide by zero in the wide-line stage).
std::int16_t library_pen_width();

// ---- Primitives' helpers -----------------------------------------------------------------

// Clips the segment P-Q to the plane: 0 when it is kept (the outer end may have been moved onto
// the plane), 1 when it lies wholly outside or only touches the plane.
std::int16_t clip_segment_to_plane(HomogeneousPoint& p, HomogeneousPoint& q,
                                   const ClipPlane& plane);

// Draws the strokes of marker_symbol around cp_dev, solid, straight to dev_draw_line.
void draw_marker();

// ---- Line pipeline -----------------------------------------------------------------------

// Opens the device if needed, tells it the style and width it applies itself, links the stages,
// computes dash_aspect and dash_lengths and restarts the dash pattern.
void select_line_pipeline();

// Clips to the rectangle clip_xmin..clip_xmax x clip_ymin..clip_ymax (edges inside) and passes
// the rest to clip_next; sets reversed when the segment handed on runs the other way.
void clip_stage(view_coord x0, view_coord y0, view_coord x1, view_coord y1);

// Passes the pen-down pieces of the segment to dash_next, continuing the pattern from the
// previous segment (whole segments while device_dashes is set).
void dash_stage(view_coord x0, view_coord y0, view_coord x1, view_coord y1);

// Passes the parallel strokes and the two end caps of a line_width-wide segment to thick_next.
void thick_stage(view_coord x0, view_coord y0, view_coord x1, view_coord y1);

// The last stage: hands the segment to dev_draw_line. A segment reaching beyond the 16-bit
// device range (possible only while window clipping is off, and for marker strokes, which are
// drawn through this stage alone) is first cut to that range along its own line.
void device_stage(view_coord x0, view_coord y0, view_coord x1, view_coord y1);

// Length of the segment (dx, dy) in device x units, one y unit counting dash_aspect / 10 x units,
// by the integer approximation of the dash and wide-line stages; 0 for a segment of length zero.
view_coord approximate_length(view_coord dx, view_coord dy);
