// Data input: sorting the arguments, reading the point data files (or the standard input) into
// PointStore, and the quantities the view derives from the data box.
//
// A data file is read in pieces of at most 199 characters (the rest of a longer line is the next
// line). A line starting with ";" is a comment, a blank line is skipped, and every other line
// gives one point: "x y z", or "lon lat" in degrees with "-ll", or "y z" with "-a"; a word or a
// quoted text after the numbers is a label.
//
// With ORBEL_DATA=columns a blank line ends the curve as the start of the next file does, a line
// whose first non-blank character is "#" is a comment too, commas and tabs outside double quotes
// separate fields as spaces do, and a data line whose numbers cannot all be read is skipped (and
// counted) instead of repeating the previous values.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "app/app.h"
#include "device/console.h"
#include "device/device.h"
#include "device/output.h"

namespace {

constexpr std::size_t line_max = 199;                        // characters per read
constexpr std::size_t block_size = 65536;                    // bytes per read of the source
constexpr double radians_per_degree = 0.017453292519943278;  // as the lon/lat input has always used

// What the reader keeps between data lines of a run.
struct DataReader {
    // The last value read for each field: a field that cannot be read keeps it. 0 before the
    // first data line.
    double x = 0.0, y = 0.0, z = 0.0;
    double lon = 0.0, lat = 0.0;
    // A data line came after app.point_limit points were stored: the rest of the data is not
    // read, and the user is told that it was left out.
    bool more_data = false;

    // The columns layout: a blank line came after the last point stored; the next point starts
    // a new curve.
    bool break_pending = false;
    // Data lines skipped because their numbers could not all be read, and where the first was.
    long skipped = 0;
    std::string skipped_source;
    long skipped_line = 0;
    // The source being read, for the messages, and the number of the line being read (1 is the
    // first line; a piece of a long line keeps its line's number).
    const char* source_name = "";
    long line_number = 0;
    bool piece_ends_line = true;  // the last piece ended its line

    // The source being read, in blocks of block_size bytes; the bytes from `next` to `filled`
    // are not yet read as lines.
    int fd = -1;
    bool at_end = false;
    bool failed = false;  // a read failed: the source cannot be read
    std::size_t next = 0, filled = 0;
    // Where the first NUL byte at or after `next` is in the block (`filled` when there is none
    // before it), so that a line needs no search for one of its own.
    std::size_t nul = 0;
    char block[block_size];
    char line[line_max + 1];  // the current read, NUL-terminated
};

DataReader reader;

void start_source(int fd, const char* name) {
    reader.source_name = name;
    reader.line_number = 0;
    reader.piece_ends_line = true;
    reader.fd = fd;
    reader.at_end = reader.failed = false;
    reader.next = reader.filled = reader.nul = 0;
}

// Sets reader.nul to the first NUL byte of the block from `next` on.
void find_nul() {
    const void* found = std::memchr(reader.block + reader.next, '\0', reader.filled - reader.next);
    reader.nul = found != nullptr
                     ? static_cast<std::size_t>(static_cast<const char*>(found) - reader.block)
                     : reader.filled;
}

// Fills the block behind the bytes not yet read until it holds a whole read or the source ends.
void fill_block() {
    std::memmove(reader.block, reader.block + reader.next, reader.filled - reader.next);
    reader.filled -= reader.next;
    reader.next = 0;
    while (!reader.at_end && reader.filled < line_max) {
        const ssize_t got =
            ::read(reader.fd, reader.block + reader.filled, block_size - reader.filled);
        if (got > 0) {
            reader.filled += static_cast<std::size_t>(got);
        } else if (got == 0) {
            reader.at_end = true;
        } else if (errno != EINTR) {
            reader.failed = reader.at_end = true;
        }
    }
    find_nul();
}

// One read of at most line_max characters, up to and including a line end, into reader.line;
// returns its length. The line is text: a NUL byte ends it. False at the end of the source.
bool read_piece(std::size_t& length) {
    if (reader.filled - reader.next < line_max && !reader.at_end) fill_block();
    const std::size_t left = reader.filled - reader.next;
    if (left == 0) return false;
    const char* start = reader.block + reader.next;
    std::size_t n = left < line_max ? left : line_max;
    if (reader.piece_ends_line) ++reader.line_number;
    const void* nl = std::memchr(start, '\n', n);
    reader.piece_ends_line = nl != nullptr;
    if (nl != nullptr) n = static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1;
    std::memcpy(reader.line, start, n);
    const std::size_t piece_start = reader.next;
    reader.next += n;
    if (reader.nul < reader.next) {  // a NUL in this piece ends it
        n = reader.nul - piece_start;
        find_nul();
    }
    reader.line[n] = '\0';
    length = n;
    return true;
}

bool only_white_space(const char* line, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        // isspace in the C locale, which the program never leaves
        if (c != ' ' && (c < '\t' || c > '\r')) return false;
    }
    return true;
}

// Coordinates are kept in single precision; a finite value beyond its range is limited to it, so
// that every stored coordinate is finite.
float to_single(double v) {
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

void widen(double v, double& low, double& high) {
    if (v < low) low = v;
    if (v > high) high = v;
}

// The label of a data line of n characters: after `fields` blank-separated words from position
// k (only the space separates here), a text in double quotes, or the next word. False when
// nothing follows the numbers.
bool find_label(const char* line, std::size_t n, std::size_t k, int fields, std::string& label) {
    for (int f = 0; f < fields; ++f) {
        while (k < n && line[k] == ' ')
            ++k;
        const void* space = std::memchr(line + k, ' ', n - k);
        k = space != nullptr ? static_cast<std::size_t>(static_cast<const char*>(space) - line) : n;
    }
    while (k < n && line[k] == ' ')
        ++k;
    if (k >= n) return false;
    const char stop = line[k] == '"' ? '"' : ' ';
    if (stop == '"') ++k;
    const void* found = std::memchr(line + k, stop, n - k);
    const std::size_t end =
        found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - line) : n;
    label.assign(line + k, end - k);
    return true;
}

// Reads one number field of a data line at *p as scan_real does. `words` stays true while the
// fields read so far are exactly the line's first space-separated words: only spaces before the
// number, and a space or the line's end after it. Then the label search can start behind the
// last number instead of counting the words again.
bool scan_field(const char*& p, const char* end, double& value, bool& words) {
    while (*p == ' ')
        ++p;
    if (*p >= '\t' && *p <= '\r') words = false;  // a blank that scan_real skips but a word holds
    if (!scan_real(p, end, value)) {
        words = false;
        return false;
    }
    if (p != end && *p != ' ') words = false;
    return true;
}

void add_label(long point, const std::string& text) {
    points.label_point.push_back(point);
    points.label_text.push_back(text);
    ++points.label_count;
}

// The file break between two data files: labels end curves from now on, and the curve ends at
// the last point read so far, unless a label already ends it or the table is full.
void add_file_break() {
    app.opt_break = 1;
    // Before the first point there is no curve to end, and an entry for no point would hold
    // back every later entry: an empty first file adds none, so the files after it are drawn
    // with their own labels and breaks.
    if (points.px.empty()) return;
    const auto last = static_cast<long>(points.px.size()) - 1;
    if (points.label_count >= app.label_limit) return;
    if (points.label_count > 0 && points.label_point.back() == last) return;
    add_label(last, "");
}

// One data line of n characters (line[n] is its NUL): reads its numbers, stores the point,
// widens the bounds and keeps its label.
void take_data_line(const char* line, std::size_t n) {
    const bool columns = app.data_layout == DataLayout::columns;
    const bool full = static_cast<long>(points.px.size()) >= app.point_limit;
    if (full && !columns) {
        reader.more_data = true;
        return;
    }
    // As "%lf %lf %lf": reading stops at the first field that is not a (finite) number.
    const char* p = line;
    const char* end = line + n;
    bool words = true;
    bool all_read = false;
    const double last[] = {reader.x, reader.y, reader.z, reader.lon, reader.lat, app.abscissa_next};
    double x = 0.0, y = 0.0, z = 0.0;
    if (app.opt_lonlat) {
        all_read = scan_field(p, end, reader.lon, words) && scan_field(p, end, reader.lat, words);
        const double lon = reader.lon * radians_per_degree;
        const double lat = reader.lat * radians_per_degree;
        x = std::cos(lon) * std::cos(lat);
        y = std::sin(lon) * std::cos(lat);
        z = std::sin(lat);
    } else {
        bool x_read = true;
        if (app.opt_auto_abscissa) {
            reader.x = app.abscissa_next;
            app.abscissa_next += app.abscissa_step;
        } else {
            x_read = scan_field(p, end, reader.x, words);
        }
        all_read =
            x_read && scan_field(p, end, reader.y, words) && scan_field(p, end, reader.z, words);
        x = reader.x;
        y = reader.y;
        z = reader.z;
    }

    if (columns) {
        if (!all_read) {  // not a point: the values read so far are not kept either
            reader.x = last[0];
            reader.y = last[1];
            reader.z = last[2];
            reader.lon = last[3];
            reader.lat = last[4];
            app.abscissa_next = last[5];
            if (reader.skipped++ == 0) {
                reader.skipped_source = reader.source_name;
                reader.skipped_line = reader.line_number;
            }
            return;
        }
        if (full) {
            reader.more_data = true;
            return;
        }
        if (reader.break_pending) add_file_break();
        reader.break_pending = false;
    }

    const float sx = to_single(x), sy = to_single(y), sz = to_single(z);
    const auto index = static_cast<long>(points.px.size());
    points.px.push_back(sx);
    points.py.push_back(sy);
    points.pz.push_back(sz);
    widen(sx, points.xmin, points.xmax);
    widen(sy, points.ymin, points.ymax);
    widen(sz, points.zmin, points.zmax);

    // Labels beyond the table's capacity are dropped; the points are kept.
    if (points.label_count >= app.label_limit) return;
    std::string label;
    const bool found =
        words ? find_label(line, n, static_cast<std::size_t>(p - line), 0, label)
              : find_label(line, n, 0, app.opt_lonlat || app.opt_auto_abscissa ? 2 : 3, label);
    if (found) add_label(index, label);
}

// The columns layout: whether the line is a "#" comment; else commas and tabs outside double
// quotes become spaces, so that they separate the fields and the label as spaces do.
bool columns_comment(char* line, std::size_t n) {
    std::size_t k = 0;
    while (k < n && (line[k] == ' ' || line[k] == '\t'))
        ++k;
    if (k < n && line[k] == '#') return true;
    bool quoted = false;
    for (; k < n; ++k) {
        const char c = line[k];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ',' || c == '\t')) {
            line[k] = ' ';
        }
    }
    return false;
}

// Reads the source on `fd` line by line until it ends or, once app.point_limit points are stored,
// until one more data line shows that data were left out.
void read_source(int fd, const char* name) {
    start_source(fd, name);
    const bool columns = app.data_layout == DataLayout::columns;
    std::size_t n = 0;
    while (!reader.more_data && read_piece(n)) {
        char* line = reader.line;
        if (line[0] == ';') continue;
        while (n > 1 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            --n;
        reader.line[n] = '\0';  // the number reader needs a NUL at the line's end
        if (only_white_space(line, n)) {
            // A break only where a point follows: a blank line at the start or the end of the
            // data makes no entry.
            if (columns && !points.px.empty()) reader.break_pending = true;
            continue;
        }
        if (columns && columns_comment(line, n)) continue;
        take_data_line(line, n);
    }
}

// The data came from the standard input, which is now exhausted or holds only data left out:
// the driver's setup dialogue must read the keyboard, so the controlling terminal takes its
// place. Without a terminal (a pipe, a batch job) an ended input stays and every answer is
// empty; an input that still holds data is replaced by /dev/null to the same effect, so that no
// data line is taken for an answer and an endless input does not keep the run going.
void console_to_terminal() {
    int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (tty < 0 && reader.more_data) tty = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (tty < 0) return;
    if (::dup2(tty, STDIN_FILENO) >= 0) std::clearerr(stdin);
    ::close(tty);
}

// With the point limit lifted, room for the points of a regular file from the start (a data
// line of three numbers is rarely shorter than 16 bytes), so that the stores are not copied
// again and again as they grow. Room that cannot be had is left to the growth.
void make_room(int fd) {
    if (app.point_limit <= max_points) return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    const auto estimate = static_cast<long>(points.px.size()) + info.st_size / 16;
    const auto room = static_cast<std::size_t>(std::min(app.point_limit, estimate));
    try {
        points.px.reserve(room);
        points.py.reserve(room);
        points.pz.reserve(room);
    } catch (const std::bad_alloc&) {
    }
}

void read_sources() {
    if (app.data_files.empty()) {
        points.console_input = 1;
        read_source(STDIN_FILENO, "the standard input");
        console_to_terminal();
        return;
    }
    for (std::size_t i = 0; i < app.data_files.size(); ++i) {
        const std::string& name = app.data_files[i];
        int fd = -1;
        do {
            fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            std::printf("file %s not found\n", name.c_str());
            std::exit(1);
        }
        if (default_output_name.empty())
            default_output_name = name.substr(0, name.find('.')) + ".f";
        // Once data are known to have been left out, a later file is opened but not read.
        if (!reader.more_data) {
            make_room(fd);
            read_source(fd, name.c_str());
        }
        // A directory opens but cannot be read, and a read can fail part way: either would
        // otherwise pass for a file with fewer points.
        if (reader.failed) {
            std::printf("can't read file %s\n", name.c_str());
            std::exit(1);
        }
        ::close(fd);
        if (i + 1 < app.data_files.size()) add_file_break();
    }
}

// "-s" without a number: each axis is scaled to extent 1. An axis of extent 0 (or one so small
// that its factor is not finite) is left as it is.
void scale_to_cube(double& dx, double& dy, double& dz) {
    auto factor = [](double extent) {
        const double f = 1.0 / extent;
        return std::isfinite(f) ? f : 1.0;
    };
    const double fx = factor(dx), fy = factor(dy), fz = factor(dz);
    for (std::size_t i = 0; i < points.px.size(); ++i) {
        points.px[i] = to_single(points.px[i] * fx);
        points.py[i] = to_single(points.py[i] * fy);
        points.pz[i] = to_single(points.pz[i] * fz);
    }
    points.xmin *= fx;
    points.xmax *= fx;
    points.ymin *= fy;
    points.ymax *= fy;
    points.zmin *= fz;
    points.zmax *= fz;
    dx = dy = dz = 1.0;
}

}  // namespace

void read_points(int argc, char** argv) {
    reader.x = reader.y = reader.z = reader.lon = reader.lat = 0.0;
    reader.more_data = reader.break_pending = false;
    reader.skipped = 0;
    read_environment();
    try {
        const auto room = static_cast<std::size_t>(std::min<long>(app.point_limit, max_points));
        points.px.reserve(room);
        points.py.reserve(room);
        points.pz.reserve(room);
    } catch (const std::bad_alloc&) {
        dev_fail_allocation();
    }

    if (argc > 1 && argv[1][0] == '?') show_usage(0);
    for (int i = 1; i < argc;) {
        const char* arg = argv[i];
        if (arg[0] == '&') {
            device.dev_config_file = std::string(arg + 1);
            ++i;
        } else if (arg[0] == '-') {
            i += parse_option(argc - i, argv + i);
        } else {
            app.data_files.emplace_back(arg);
            ++i;
        }
    }

    if (!device.dev_single_picture) {
        std::printf("after data is plotted, type 'Q' to exit or '?' for help display");
    }
    if (app.opt_auto_abscissa && app.abscissa_args == 0 && app.x_range_given) {
        app.abscissa_next = points.xmin;
    }

    try {
        read_sources();
    } catch (const std::bad_alloc&) {  // the stores could not grow
        dev_fail_allocation();
    }
    if (reader.skipped > 0) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "%ld data line%s skipped: %s numbers could not all be read (the first: %s, "
                     "line %ld)\n",
                     reader.skipped, reader.skipped == 1 ? "" : "s",
                     reader.skipped == 1 ? "its" : "their", reader.skipped_source.c_str(),
                     reader.skipped_line);
    }
    if (reader.more_data) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "only the first %ld points are plotted: the rest of the data was not read\n",
                     app.point_limit);
    }

    double dx = points.xmax - points.xmin;
    double dy = points.ymax - points.ymin;
    double dz = points.zmax - points.zmin;
    if (app.opt_cube) scale_to_cube(dx, dy, dz);

    app.window_base = std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0 / device.dev_aspect_y;
    fit_window_size();
    app.height_step = app.window_size;

    // The default observer: turned 60 degrees from the x axis towards negative y, slightly
    // raised; "-o" may have given the first coordinates.
    switch (app.observer_given) {
        case 0:
            app.observer.x = 2.0 * app.height_step;
            [[fallthrough]];
        case 1:
            app.observer.y = -2.0 * std::sqrt(3.0) * app.height_step;
            [[fallthrough]];
        case 2:
            app.observer.z = app.height_step;
            break;
        default:
            break;
    }

    points.last_point = static_cast<long>(points.px.size()) - 1;
    if (points.px.size() < 2) {
        std::printf("no data points found \n\n");
        show_usage(1);
    }

    // Bounds or a scale factor at the edge of the double range can still overflow here; nothing
    // non-finite may reach the view.
    const double derived[] = {dx,
                              dy,
                              dz,
                              app.window_base,
                              app.window_size,
                              app.observer.x,
                              app.observer.y,
                              app.observer.z,
                              app.hide_radius_sq,
                              (points.xmin + points.xmax) / 2,
                              (points.ymin + points.ymax) / 2,
                              (points.zmin + points.zmax) / 2};
    for (double v : derived) {
        if (!std::isfinite(v)) {
            std::fflush(stdout);
            std::fputs("the data box, the scale factor or the sphere radius is out of range\n",
                       stderr);
            std::exit(1);
        }
    }
}
