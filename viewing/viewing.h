// The viewing library: a synthetic camera over a world of lines, markers and text.
//
// The application describes the camera with the setters (view reference point, view plane
// normal, up vector, parallel or perspective projection, view plane distance, front and back
// limits, window on the view plane, viewport in normalized device coordinates, handedness);
// begin_picture validates the description, repairs what is invalid with a message on the
// standard output, and composes one world-to-device transformation. The primitives then
// transform, clip, dash and widen what they are given and hand device segments to the linked
// driver (device/device.h). The library opens the device lazily, the first time it needs it.
//
// Units: world and window coordinates are the application's; NDC are the units of the NDC space
// the application declares; device coordinates are the driver's units, y downward.
//
// All state lives in the one ViewingState record (viewing/viewing_state.h); the application
// never reads it except through the inquiries below. Strings are lent for the call only.
#pragma once

#include <cstdint>

// ---- Inquiries: write the stored values through the references, change nothing -------------

void inquire_current_position_2(double& x, double& y);
void inquire_current_position_3(double& x, double& y, double& z);  // z as the caller gave it
void inquire_ndc_space_2(double& width, double& height);
void inquire_ndc_space_3(double& width, double& height, double& depth);
void inquire_viewport_2(double& xmin, double& xmax, double& ymin, double& ymax);
void inquire_viewport_3(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                        double& zmax);
void inquire_window(double& umin, double& umax, double& vmin, double& vmax);
std::int16_t inquire_line_style(std::int16_t& style);
std::int16_t inquire_line_width(std::int16_t& width);
std::int16_t inquire_marker_symbol(std::int16_t& symbol);
std::int16_t inquire_picture_open();

// ---- View specification: stored now, read by the next begin_picture ------------------------

void set_view_reference_point(double x, double y, double z);  // world coordinates
void set_view_plane_normal(double dx, double dy, double dz);
void set_view_plane_distance(double d);
void set_view_depth(double front, double back);
void set_view_up_3(double dx, double dy, double dz);
void set_view_up_2(double dx, double dy);
// The projection setters switch the projection at once (the primitives read the flag).
void set_parallel_projection(double dx, double dy, double dz);        // direction of projection
void set_perspective_projection(double dx, double dy, double dz);     // eye relative to the VRP
void set_window(double umin, double umax, double vmin, double vmax);  // view plane units
void set_viewport_3(double xmin, double xmax, double ymin, double ymax, double zmin,
                    double zmax);  // NDC
void set_ndc_space_3(double width, double height, double depth);
void set_ndc_space_2(double width, double height);
// Non-zero: world coordinates are left-handed (z is negated). Affects vectors set afterwards.
void set_left_handed(std::int16_t flag);

// Resets the line attributes, opens the device if needed, validates the view (repairs are told
// on the standard output) and composes the transformation; ends with a move to the world origin.
void begin_picture(std::int16_t kind);
void end_picture();

// ---- Output primitives, in world coordinates -----------------------------------------------

void move_abs_3(double x, double y, double z);
void line_abs_3(double x, double y, double z);
void marker_abs_3(double x, double y, double z);
// Writes the string at the current position, whole or not at all; an empty or all-blank string
// draws nothing. The current position does not change.
void text(const char* string);

// Multi-point forms. Arrays of n reals; polylines and polygons need n >= 1, polymarkers n >= 0;
// smaller counts do nothing and read nothing. The 2-D forms keep the current z.
void polyline_abs_3(const double* xs, const double* ys, const double* zs, std::int16_t n);
void polyline_abs_2(const double* xs, const double* ys, std::int16_t n);
void polyline_rel_3(const double* xs, const double* ys, const double* zs, std::int16_t n);
void polyline_rel_2(const double* xs, const double* ys, std::int16_t n);
void polygon_abs_3(const double* xs, const double* ys, const double* zs, std::int16_t n);
void polygon_abs_2(const double* xs, const double* ys, std::int16_t n);
void polygon_rel_3(const double* xs, const double* ys, const double* zs, std::int16_t n);
void polygon_rel_2(const double* xs, const double* ys, std::int16_t n);
void polymarker_abs_3(const double* xs, const double* ys, const double* zs, std::int16_t n);
void polymarker_abs_2(const double* xs, const double* ys, std::int16_t n);
void polymarker_rel_3(const double* xs, const double* ys, const double* zs, std::int16_t n);
void polymarker_rel_2(const double* xs, const double* ys, std::int16_t n);

// Clipping switches; they act at once, also inside a picture.
void set_window_clipping(std::int16_t flag);
std::int16_t set_front_clipping(std::int16_t flag);  // returns whether depth is now computed
std::int16_t set_back_clipping(std::int16_t flag);

// ---- Attributes and device control ---------------------------------------------------------

void set_line_style(std::int16_t style);      // limited to 0..9 (0 solid)
void set_line_width(std::int16_t width);      // limited to 1..25 line-width steps
void set_marker_symbol(std::int16_t symbol);  // limited to 1..9

// initialize_library's levels: above 1 they ask for retained segments or input primitives, which
// the library has not (it warns and waits for a key); the dimension is not used.
inline constexpr std::int16_t viewing_output_level_basic = 0;
inline constexpr std::int16_t viewing_input_level_none = 0;
inline constexpr std::int16_t viewing_dimension_3 = 3;
// The mode of open_device, prepare_markers and terminate_library and the kind of begin_picture:
// passed on to dev_open, or not used; the application passes this one.
inline constexpr std::int16_t viewing_mode_default = 1;
// The value that switches on a flag of set_left_handed and set_window_clipping.
inline constexpr std::int16_t viewing_flag_on = 1;

void initialize_library(std::int16_t output_level, std::int16_t input_level,
                        std::int16_t dimension);
void open_device(std::int16_t mode);
void close_device();
void terminate_library(std::int16_t mode);
void new_frame();  // the device ends its picture (new page, new sheet, cleared screen)
void prepare_markers(std::int16_t mode);  // fits the marker shapes to the device, once
