// The command line: options, their numbers and style lists, the banner and the usage text.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "device/console.h"
#include "device/device.h"

namespace {

// Options in the order they are matched: the first name of which the argument is a prefix wins,
// so a lone "-" is "-x" and "-l" is "-ll".
constexpr const char* option_names[] = {"-x", "-y", "-z", "-a", "-b", "-d", "-ll",
                                        "-f", "-m", "-o", "-p", "-r", "-s", "-t"};

// The leading number of a command-line argument, like atof; a non-finite one makes the argument
// illegal, so that nothing non-finite reaches the view.
double argument_real(const char* arg) {
    double value = 0.0;
    // illegal_argument ends the program through show_usage, so a return from here means value was
    // set from arg.
    if (!text_to_finite_real(arg, value)) illegal_argument(arg);
    return value;
}

// "-x", "-y" and "-z": both bounds are required and taken as they are.
int take_range(int count, char** args, double& low, double& high) {
    // count includes the option itself, so 3 stands for the option and its two bounds.
    if (count < 3) illegal_argument(args[0]);
    low = argument_real(args[1]);
    high = argument_real(args[2]);
    return 3;
}

// "-m": the style values that follow, each "value" or "count*value", at most max_styles.
int take_styles(int count, char** args) {
    // A later "-m" starts the list afresh instead of adding to the earlier one.
    app.style_count = 0;
    int i = 1;
    while (i < count && is_style_arg(args[i]) && app.style_count < max_styles) {
        const char* arg = args[i];
        const auto k = static_cast<std::size_t>(app.style_count);
        // With "3*125" the repeat count is 3 and the style is hexadecimal 125, that is 293.
        // apply_style splits that into dash digit 5 (line style 4), colour 2 and width 1. A
        // negative count makes draw_data use the style for all remaining curves.
        if (const char* star = std::strchr(arg, '*')) {
            app.style_repeat[k] = text_to_long(arg);
            app.styles[k] = parse_style(star + 1);
        } else {
            app.style_repeat[k] = 1;
            app.styles[k] = parse_style(arg);
        }
        ++app.style_count;
        ++i;
    }
    // Several styles, or one that serves several curves, only make sense with separate curves.
    if (app.style_count > 1 || (app.style_count == 1 && app.style_repeat[0] > 1)) app.opt_break = 1;
    // The result counts "-m" too: with no values after it, 1 is returned and style_count stays 0,
    // which leaves draw_data on its default line.
    return i;
}

}  // namespace

// Never returns, and illegal_argument and its callers rely on that. Status 0 goes with requested
// help, 2 with a bad argument.
void show_usage(int status) {
    std::printf("ORBEL   version %s, interface %s for %s \n", program_version, device.dev_version,
                device.dev_name);
    std::fputs(
        "display 3D vector graphics with a sphere\n"
        "sample usage:   orbel  alpha.dat  [options]\n"
        "options are:\n"
        "   -a [step [start]] automatic abscissas \n"
        "   -b     break graph after each label\n"
        "   -f     draw frame around plot \n"
        "   -ll    input is longitude-latitude pairs in degrees\n"
        "          (zero longitude is on x axis)\n"
        "   -m  n1 n2 n3...    n positive for line styles: n = WCS, \n"
        "                      where W=width, C=color, S=dash style,\n"
        "                      or n = -CS for markers \n"
        "   -o  ox oy oz       specify initial observer location\n"
        "   -p     use perspective rather than parallel projection\n"
        "   -r <radius>  specify sphere radius (default 1)\n"
        "   -s     scale data to fill a cube\n"
        "   -s  num            enlarge display by factor num\n"
        "   -t     draw line from each data point to the XY plane\n"
        "   -x  NUM1 NUM2      let x axis extend from NUM1 to NUM2\n"
        "   -y  NUM1 NUM2      let y axis extend from NUM1 to NUM2\n"
        "   -z  NUM1 NUM2      let z axis extend from NUM1 to NUM2\n\n"
        "ORBEL is maintained by the ORBEL project and is provided as is, without warranty.\n"
        "Its terms of use are those distributed with this program.\n",
        stdout);
    // Exit handlers still run here, so the check that main registered turns a failed write of this
    // text into status 1.
    std::exit(status);
}

// args[0] is the option and count the number of arguments from it onwards. The result is how many
// were used, the option included, so it is at least 1.
int parse_option(int count, char** args) {
    const char* arg = args[0];
    const char* name = nullptr;
    for (const char* candidate : option_names) {
        if (match_option(arg, candidate)) {
            name = candidate;
            break;
        }
    }
    if (name == nullptr) illegal_argument(arg);

    // Switches on the matched name and not on arg, which may be a lone "-" with no second
    // character. That character differs in every name, so it is enough to choose the case.
    switch (name[1]) {
        case 'x':
            app.x_range_given = 1;
            return take_range(count, args, points.xmin, points.xmax);
        case 'y':
            return take_range(count, args, points.ymin, points.ymax);
        case 'z':
            return take_range(count, args, points.zmin, points.zmax);
        case 'a': {
            const int used =
                take_numbers(count, args, 2, &app.abscissa_step, &app.abscissa_next, nullptr);
            // "-a 0.5 2" uses three arguments and stores 2 here; "-a" alone stores 0 and leaves
            // step and start as they were.
            app.abscissa_args = static_cast<std::int16_t>(used - 1);
            app.opt_auto_abscissa = 1;
            return used;
        }
        case 'b':
            app.opt_break = 1;
            return 1;
        case 'd':  // accepted for compatibility; nothing reads it
            return 1;
        case 'l':
            app.opt_lonlat = 1;
            return 1;
        case 'f':
            app.opt_frame = 1;
            return 1;
        case 'm':
            return take_styles(count, args);
        case 'o': {
            const int used =
                take_numbers(count, args, 3, &app.observer.x, &app.observer.y, &app.observer.z);
            // Holds 0 to 3, the number of coordinates given; those left out keep their previous
            // values.
            app.observer_given = static_cast<std::int16_t>(used - 1);
            return used;
        }
        case 'p':
            app.opt_perspective = 1;
            return 1;
        case 'r': {
            const int used = take_numbers(count, args, 1, &app.sphere_radius, nullptr, nullptr);
            if (app.sphere_radius <= 0.0) {
                // Flushed first so that text already printed comes out ahead of the error message.
                std::fflush(stdout);
                std::fputs("sphere radius must be positive", stderr);
                std::exit(1);
            }
            // Slightly less than the squared radius, so that point_visible does not lose points
            // lying on the surface to rounding: radius 2 gives 3.996, and a surface point has 4.
            // Must follow every change of sphere_radius.
            app.hide_radius_sq = app.sphere_radius * app.sphere_radius * 0.999;
            return used;
        }
        case 's': {
            const int used = take_numbers(count, args, 1, &app.scale_factor, nullptr, nullptr);
            // fit_window_size divides by this factor, so zero or a negative value falls back to 1.
            if (app.scale_factor <= 0.0) app.scale_factor = 1.0;
            // Only a bare "-s" asks for the cube; "-s 2" just sets the factor.
            if (used == 1) app.opt_cube = 1;
            return used;
        }
        default:  // "-t"
            app.opt_drop_lines = 1;
            return 1;
    }
}

// True when the whole of arg is a prefix of name, case included; an empty arg therefore matches
// any name.
bool match_option(const char* arg, const char* name) {
    for (std::size_t i = 0; arg[i] != '\0'; ++i) {
        if (arg[i] != name[i]) return false;  // also at the end of name
    }
    return true;
}

// Looks at the characters only, so "1-2" passes too; converting the text is left to argument_real.
// An option such as "-x" fails on its letter, which ends the run of numbers in take_numbers.
bool is_number_arg(const char* arg) {
    for (const char* p = arg; *p != '\0'; ++p) {
        if (std::strchr("+-.0123456789Ee", *p) == nullptr) return false;
    }
    return true;
}

bool is_style_arg(const char* arg) {
    if (is_number_arg(arg)) return true;
    // Needed to refuse texts such as "*-", which have permitted characters but no digit.
    bool digit_seen = false;
    for (const char* p = arg; *p != '\0'; ++p) {
        const int c = std::toupper(static_cast<unsigned char>(*p));
        if (std::isxdigit(c)) {
            digit_seen = true;
        } else if (c != '*' && c != '-') {
            return false;
        }
    }
    return digit_seen;
}

// Reads hexadecimal with an optional minus sign: "-32" gives -50, which apply_style draws as
// marker 2 in colour 3.
std::int16_t parse_style(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    const bool negative = *p == '-';
    if (negative) ++p;
    std::uint16_t value = 0;  // more than four digits wrap around
    for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
        const int c = std::toupper(static_cast<unsigned char>(*p));
        const int digit = c <= '9' ? c - '0' : c - 'A' + 10;
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    // Four digits from 8000 upwards turn negative here, so "FFFF" becomes -1 and selects markers
    // without a minus sign.
    const auto signed_value = static_cast<std::int16_t>(value);
    return negative ? static_cast<std::int16_t>(-signed_value) : signed_value;
}

int take_numbers(int count, char** args, int max, double* first, double* second, double* third) {
    double* places[] = {first, second, third};
    int taken = 0;
    // The bound on count is tested before args is read, and the limit of 3 protects places.
    while (taken < max && taken < 3 && 1 + taken < count && is_number_arg(args[1 + taken])) {
        const double value = argument_real(args[1 + taken]);
        if (places[taken] != nullptr) *places[taken] = value;
        ++taken;
    }
    // Counts the option as well; callers subtract 1 to get how many numbers were given.
    return 1 + taken;
}

void illegal_argument(const char* arg) {
    std::printf("%s\n", arg);
    std::fputs(" isn't a legal argument \n\n", stdout);
    show_usage(2);
}
