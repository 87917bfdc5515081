// The application: command line, point data, the scene, the picture loop and the key commands.
//
// Its state lives in two records with exactly one instance each: `app` (AppState: observer,
// scale, steps, options, styles) and `points` (PointStore: the points, the data box and the
// labels). The application talks to the viewing library (viewing/viewing.h) and calls one driver
// operation itself, dev_select_color, besides the optional slot dev_show_view; it reads dev_name,
// dev_version, dev_single_picture and the aspect factors of the device description and writes
// dev_config_file. The keyboard it reads is the device layer's (device/keyboard.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* program_version = "1.03";
inline constexpr int max_points = 3000;  // points stored when ORBEL_MAX_POINTS is unset
inline constexpr int max_labels = 200;   // label entries when ORBEL_MAX_LABELS is unset
inline constexpr int max_styles = 50;
// A limit of "none": as many points or label entries as memory holds.
inline constexpr long no_limit = 0x7fffffffffffffff / 64;

// How data files and the standard input are read (ORBEL_DATA).
enum class DataLayout {
    seed,     // unset or "seed": ";" comments in the first column, blank lines skipped
    columns,  // "columns": blank lines end curves, "#" comments, commas and tabs separate
};

struct Point3 {
    double x;
    double y;
    double z;
};

// The turn of one press of the left or right arrow before any "+" or "-": about 15 degrees, in
// radians.
inline constexpr double default_angle_step = 0.26179916666666664;

struct AppState {
    Point3 observer{0.0, 0.0, 0.0};   // world coordinates; defaults from read_points
    std::int16_t observer_given = 0;  // how many coordinates "-o" supplied
    double scale_factor = 1.0;
    double window_base = 0.0;                // window half-size factor at scale factor 1
    double window_size = 0.0;                // window_base / scale_factor
    double height_step = 0.0;                // how far the up/down keys move the observer
    double angle_step = default_angle_step;  // radians the left/right keys turn
    double angle_sin = 0.0;
    double angle_cos = 0.0;
    double step_factor = 1.0;  // product of all "+" and "-" step changes
    double zoom_ratio = 1.414;
    double sphere_radius = 1.0;
    double hide_radius_sq = 0.999;    // sphere_radius^2 * 0.999
    double view_rotation[3][3] = {};  // rows r0 (towards the observer), r1, r2
    std::int16_t opt_perspective = 0;
    std::int16_t opt_frame = 0;
    std::int16_t opt_drop_lines = 0;
    std::int16_t opt_cube = 0;
    std::int16_t opt_break = 0;
    std::int16_t opt_auto_abscissa = 0;
    std::int16_t opt_lonlat = 0;
    double abscissa_step = 1.0;
    double abscissa_next = 0.0;
    std::int16_t abscissa_args = 0;
    std::int16_t x_range_given = 0;
    std::array<std::int16_t, max_styles> styles{};  // "-m" values: WCS lines, -CS markers
    std::array<long, max_styles> style_repeat{};    // curves each value serves (< 0: all)
    std::int16_t style_count = 0;
    std::vector<std::string> data_files;  // data file names in the order given
    // From the environment, read once before the arguments: the points and the label entries
    // (file breaks included) that are stored at most, and the layout of the data.
    long point_limit = max_points;
    long label_limit = max_labels;
    DataLayout data_layout = DataLayout::seed;
};

struct PointStore {
    // Room for max_points (or point_limit, when smaller) from the start; beyond that they grow
    // as the data come, up to point_limit.
    std::vector<float> px, py, pz;
    long last_point = -1;  // number of points - 1
    double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0, zmin = 0.0, zmax = 0.0;
    std::vector<long> label_point;        // point index of each label entry
    std::vector<std::string> label_text;  // empty text: a file break
    long label_count = 0;
    std::int16_t console_input = 0;  // the data came from the standard input
};

extern AppState app;
extern PointStore points;

// ---- Standard streams (streams.cpp) -------------------------------------------------------

// Opens each of the descriptors 0, 1 and 2 that is closed on /dev/null, so that no file the
// program opens later becomes its standard input, output or error stream (a picture would get the
// dialogue's questions). Call before anything else is opened. Ends with status 1, silently, when
// /dev/null cannot be opened.
void open_standard_streams();
// From now on every end of the program checks the standard output: when it could not be written
// completely (a full disk, a closed pipe), "the standard output could not be written
// completely\n" goes to the standard error stream and the exit status is 1, whatever it would
// have been.
void check_standard_output_at_exit();

// ---- Command line (options.cpp) ------------------------------------------------------------

// Prints the banner and the usage text on the standard output and ends with `status`: 0 when the
// usage was asked for (no argument, an empty first argument or one beginning with "?"), 1 when
// there are fewer than two data points, 2 for a command line the program cannot use.
[[noreturn]] void show_usage(int status);
// Carries out the option at args[0] with `count` arguments left (itself included); returns how
// many it used. Does not return for an illegal argument.
int parse_option(int count, char** args);
bool match_option(const char* arg, const char* name);
bool is_number_arg(const char* arg);
bool is_style_arg(const char* arg);
std::int16_t parse_style(const char* text);
int take_numbers(int count, char** args, int max, double* first, double* second, double* third);
// Names the argument (" isn't a legal argument "), shows the usage and ends with status 2.
[[noreturn]] void illegal_argument(const char* arg);

// ---- Data input (data.cpp) -----------------------------------------------------------------

// Reads ORBEL_MAX_POINTS, ORBEL_MAX_LABELS and ORBEL_DATA into app.point_limit, label_limit
// and data_layout; an unset variable leaves the default. A value that is not a positive whole
// number or "none" (the limits), or not "seed" or "columns" (the layout), ends the run with a
// message on the standard error stream that names the variable and the value, status 1.
void read_environment();
// Reads the environment (read_environment), sorts the arguments, reads all point data, computes the
// data box, window_base, window_size, height_step and the default observer. Ends the program on any
// error.
void read_points(int argc, char** argv);

// ---- Scene drawing (scene.cpp) -------------------------------------------------------------

void draw_frame();
void compute_view_rotation(double x, double y, double z);
void draw_sphere();
bool point_visible(double x, double y, double z);
void draw_data();

// ---- View setup and picture loop (picture.cpp) ---------------------------------------------

[[noreturn]] void run_pictures();
void setup_view();
[[noreturn]] void main_loop();

// window_size follows window_base and scale_factor (window_base / scale_factor).
void fit_window_size();
// The viewing library's window from window_size and the device's aspect factors, centred on the
// view reference point; begin_picture of the next picture takes it up.
void update_window();
// angle_step becomes `radians`, with its sine and cosine for the arrow keys' turn.
void set_angle_step(double radians);

// ---- Interactive commands and the end of the run (keys.cpp) --------------------------------

// Closes the device, prints the last viewpoint and the scale factor, ends with status 0.
[[noreturn]] void finish_run();

int read_key();
void key_command();
void show_status();
