// Fuzz target: the configuration-file reader. The input is the file; a line "%%" may follow it
// with a path list (searched for a copy of the file kept in the folder "sub"). The table has an
// entry of every value type and the switches of every shape the drivers use.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "device/config.h"
#include "fuzz/harness.h"

namespace {

struct Settings {
    std::int16_t ask[4] = {};
    std::int16_t yes_no = 0;
    std::int16_t integers[2] = {};
    char characters[3] = {};
    std::string strings[2];
    double reals[2] = {};
};

// Path elements stay inside the working directory, so that no input reads a device or a file
// of the system.
std::string confined(std::string_view path_list) {
    std::string p(path_list);
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '/' && (i == 0 || p[i - 1] == ';')) p[i] = '_';
        if (p[i] == '.' && i + 1 < p.size() && p[i + 1] == '.') p[i] = '_';
        if (p[i] == '\0') p[i] = ';';
    }
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_begin();
    fuzz_reset_config();
    const auto parts =
        fuzz_split(std::string_view(reinterpret_cast<const char*>(data), size), "\n%%\n", 2);
    Settings s;
    const cfg_param table[] = {
        cfg_yes_no('p', &s.ask[0], s.yes_no),
        cfg_value('n', &s.ask[1], s.integers),
        cfg_value('c', nullptr, s.characters),
        cfg_value('f', &s.ask[2], s.strings),
        cfg_skip('k', nullptr, 1),
        cfg_value('o', &s.ask[3], s.reals),
        cfg_ask_only('r', &s.ask[3]),
    };
    std::string name = "c.cfg";
    std::string path_list;
    if (parts.size() > 1) {
        ::mkdir("sub", 0700);
        name = "d.cfg";
        fuzz_write_file("sub/d.cfg", parts[0]);
        path_list = confined(parts[1]);
    } else {
        fuzz_write_file(name, parts[0]);
    }
    try {
        cfg_read(name.c_str(), parts.size() > 1 ? path_list.c_str() : nullptr, table, 80);
    } catch (const FuzzExit& e) {
        fuzz_check(e.status == 1, "an illegal parameter ends with status 1");
    }
    fuzz_reset_config();
    for (std::int16_t a : s.ask)
        fuzz_check(a == 0 || a == 1, "ask flags are 0 or 1");
    fuzz_check(s.yes_no == 0 || s.yes_no == 1, "a yes/no setting is 0 or 1");
    return 0;
}
