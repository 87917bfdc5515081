// The one-way doors between the rooms: a driver sees the device contract and the platform layer
// (device/), the routines several drivers share (drivers/shared/) and its own folder, never the
// application or the viewing library. The check reads the include lines of every driver source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The quoted include names of one source file, in order.
std::vector<std::string> quoted_includes(const fs::path& file) {
    std::vector<std::string> names;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 1, "#") != 0) continue;
        const auto word = line.find_first_not_of(" \t", start + 1);
        if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
        const auto open = line.find('"', word);
        const auto close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos) names.push_back(line.substr(open + 1, close - open - 1));
    }
    return names;
}

bool allowed(const std::string& name, const std::string& own_folder) {
    return name.starts_with("device/") || name.starts_with("drivers/shared/") ||
           name.starts_with("drivers/" + own_folder + "/");
}

}  // namespace

TEST(Layering, DriversIncludeOnlyTheDeviceLayerSharedRoutinesAndTheirOwnFolder) {
    const fs::path drivers = fs::path(ORBEL_SOURCE_DIR) / "drivers";
    ASSERT_TRUE(fs::is_directory(drivers)) << drivers;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(drivers)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        ++files;
        const std::string folder = entry.path().lexically_relative(drivers).begin()->string();
        for (const std::string& name : quoted_includes(entry.path())) {
            EXPECT_TRUE(allowed(name, folder))
                << entry.path().lexically_relative(drivers.parent_path()).string() << " includes \""
                << name << "\"";
            EXPECT_FALSE(name.starts_with("app/")) << "the application is not a driver's to see";
        }
    }
    EXPECT_GT(files, 0) << "no driver source found under " << drivers;
}
