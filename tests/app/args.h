// A writable argument vector, as main receives it.
#pragma once

#include <string>
#include <vector>

#include "app/app.h"
#include "device/device.h"

struct Args {
    explicit Args(std::vector<std::string> list) : text(std::move(list)) {
        for (auto& s : text)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    int count() const { return static_cast<int>(text.size()); }
    char** argv() { return pointers.data(); }

    std::vector<std::string> text;
    std::vector<char*> pointers;
};

// Back to the state of a fresh run.
inline void reset_run() {
    app = AppState{};
    points = PointStore{};
    default_output_name.clear();
    device.dev_config_file.reset();
}
