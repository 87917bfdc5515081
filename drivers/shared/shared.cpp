#include "drivers/shared/shared.h"

#include <cstdlib>

#include "device/console.h"
#include "device/device.h"
#include "device/output.h"

std::FILE* select_output(const char* extension, const std::optional<std::string>& configured_name,
                         std::int16_t ask_file) {
    std::string name;
    if (configured_name) {
        name = *configured_name;
    } else if (const char* port = std::getenv("PLOT_PORT"); port && *port) {
        name = port;  // an empty value names nothing and counts as unset
    } else {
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
    std::FILE* out = dev_create_output(name);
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
