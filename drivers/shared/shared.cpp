/*
 * Settles a driver's output and plot size, with the console as the last word where a question is
 * asked. The output name is picked first, then confirmed or announced, and only then opened, so a
 * caller gets an open stream or the program ends. The plot-size loop works directly on the
 * caller's variables and returns once both sizes are in range.
 */
#include "drivers/shared/shared.h"

#include <cmath>
#include <cstdlib>

#include "device/console.h"
#include "device/device.h"
#include "device/output.h"

std::FILE* select_output(const char* extension, const std::optional<std::string>& configured_name,
                         std::int16_t ask_file, dev_line_ends line_ends) {
    std::string name;
    if (configured_name) {
        name = *configured_name;
    } else if (const char* port = std::getenv("PLOT_PORT"); port && *port) {
        name = port;  // an empty value names nothing and counts as unset
    } else {
        // The name is cut to 76 characters before the extension goes on, so the extension itself
        // is never cut. With ".svg", "run.v2.dat" gives "run.svg"; a name without a dot is kept
        // whole.
        name = default_output_name.substr(0, 76);
        name = name.substr(0, name.find('.')) + extension;
    }
    if (ask_file) {
        std::printf("Enter output file                        (default %s): ", name.c_str());
        std::string answer;
        if (console_read_answer(answer) && !answer.empty()) name = answer;
    } else {
        std::printf("\noutput written to %s\n", name.c_str());
    }
    std::FILE* out = dev_create_output(name, line_ends);
    if (!out) {
        std::printf("can't open output file %s", name.c_str());
        std::exit(1);
    }
    return out;
}

void expand_setup_escapes(std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A "$" before anything but "e" is copied as it stands. A backslash takes the next
        // character with it, so "\$e" yields a literal "$e" and no escape character.
        if (c == '$' && i + 1 < text.size() && text[i + 1] == 'e') {
            result.push_back('\033');
            ++i;
        } else if (c == '\\') {
            if (i + 1 == text.size()) break;  // a backslash at the very end is dropped
            char next = text[++i];
            result.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next);
        } else {
            result.push_back(c);
        }
    }
    text = result;
}

void ask_plot_size(double& width, double& height, std::int16_t& ask, double size_max,
                   size_wording wording) {
    const bool page = wording == size_wording::page;
    constexpr double size_min = 0.1;
    constexpr double width_offered = 8.0, height_offered = 6.25;
    auto round_to_hundredths = [](double inches) { return std::floor(inches * 100 + 0.5) / 100; };
    for (;;) {
        if (ask) {
            std::printf("\nEnter width and height of plot area in inches \n");
            std::printf(page
                            ? "                                         (default, %5.3f by %5.3f): "
                            : "                             (default, %5.3f by %5.3f): ",
                        width, height);
            std::string answer;
            if (console_read_answer(answer) && !answer.empty()) {
                scan_two_reals(answer, width, height);
            }
        }
        // Rounding comes before the range check, so 0.096 becomes 0.1 and is accepted.
        width = round_to_hundredths(width);
        height = round_to_hundredths(height);
        if (width < size_min || width > size_max) {
            if (page) {
                std::printf("width %.3f outside valid range 0.1 to %2.3f\n", width, size_max);
            } else {
                std::printf("width outside valid range 0.1 to %2.3f\n", size_max);
            }
        } else if (height < size_min || height > size_max) {
            if (page) {
                std::printf("height %.3f outside valid range 0.1 to %2.3f\n", height, size_max);
            } else {
                std::printf("height outside valid range 0.1 to %2.3f\n", size_max);
            }
        } else {
            return;
        }
        // This looks at the refused size, so it must come before the offer is stored below. With
        // the input ended, a refused 20 by 5 still gets one more pass with the offer; only a
        // refused offer, as when size_max is 7.5, gives up.
        if (console_input_ended() && width == round_to_hundredths(width_offered) &&
            height == round_to_hundredths(height_offered)) {
            console_give_up();
        }
        height = height_offered;
        width = width_offered;
        // A size that came in without a question now leads to one, and the caller sees the changed
        // flag.
        ask = 1;
    }
}
