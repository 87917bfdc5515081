// The whole program as one call, for the targets that feed it data, options and view settings.
#include <string>
#include <vector>

#include "app/app.h"
#include "device/device.h"
#include "device/keyboard.h"
#include "fuzz/harness.h"
#include "viewing/viewing_state.h"

void (*fuzz_driver_ready)() = nullptr;

int fuzz_run_program(const std::vector<std::string>& args, const std::string* keys) {
    // Taken before the first run changes anything: the values a fresh program starts with.
    static const AppState initial_app = app;
    static const PointStore initial_points = points;
    static const ViewingState initial_viewing = viewing;
    app = initial_app;
    points = initial_points;
    viewing = initial_viewing;
    default_output_name.clear();
    fuzz_reset_console();
    fuzz_reset_config();
    fuzz_reset_driver();
    if (fuzz_driver_ready != nullptr) fuzz_driver_ready();
    keyboard_use_script("");  // no key is ever waiting
    if (keys != nullptr) {
        device.dev_single_picture = 0;
        keyboard_use_script(*keys);
    }

    std::vector<std::string> words{"orbel"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int status = -1;
    try {
        const int argc = static_cast<int>(words.size());
        if (argc < 2 || argv[1][0] == '\0' || argv[1][0] == '?') show_usage(0);
        read_points(argc, argv.data());
        run_pictures();
    } catch (const FuzzExit& e) {
        status = e.status;
    }
    fuzz_close_outputs();
    fuzz_check(status >= 0 && status <= 2, "the program ends with status 0, 1 or 2");
    return status;
}
