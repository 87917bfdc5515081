// The one-way doors between the rooms: device/ includes nothing of the others; viewing/ the
// device layer only; a driver the device layer, the routines several drivers share
// (drivers/shared/) and its own folder; the application the device layer and the viewing library.
// The check reads the include lines of every source of the four rooms, in both forms ("..." and
// <...>), and finds a door opened the wrong way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A room and the rooms its sources may include besides itself. A driver's own folder is its
// room: "drivers/" stands for every drivers/<device>/ but drivers/shared/.
struct Room {
    std::string folder;
    std::vector<std::string> may_include;
};

const Room rooms[] = {
    {"device/", {}},
    {"viewing/", {"device/"}},
    {"drivers/shared/", {"device/"}},
    {"drivers/", {"device/", "drivers/shared/"}},
    {"app/", {"device/", "viewing/"}},
};

// The folders of the tree whose headers a source could reach; any other name is a system or
// library header (<cstdio>, <cairo.h>, <httplib.h>).
const char* const tree_folders[] = {"app/",   "device/", "viewing/", "drivers/",
                                    "tests/", "fuzz/",   "bench/"};

// The room of a source given by its path in the tree ("drivers/svg/svg.cpp" is in
// "drivers/svg/"), or none outside the four rooms.
std::optional<std::string> room_of(const std::string& source) {
    for (const Room& room : rooms) {
        if (!source.starts_with(room.folder)) continue;
        if (room.folder != "drivers/") return room.folder;
        const std::size_t slash = source.find('/', room.folder.size());
        if (slash == std::string::npos) return std::nullopt;
        return source.substr(0, slash + 1);
    }
    return std::nullopt;
}

const Room& rules_of(const std::string& room) {
    for (const Room& r : rooms) {
        if (room == r.folder) return r;
    }
    return rooms[3];  // a driver's own folder
}

// The file an include name means, as a path in the tree, or none for a header from outside it.
// A quoted name is first taken beside the including source ("console.h", "../app/app.h").
std::optional<std::string> included_path(const std::string& source, const std::string& name,
                                         bool quoted) {
    const bool relative =
        name.find('/') == std::string::npos || name.starts_with("./") || name.starts_with("../");
    if (quoted && relative) {
        return (fs::path(source).parent_path() / name).lexically_normal().generic_string();
    }
    for (const char* folder : tree_folders) {
        if (name.starts_with(folder)) return fs::path(name).lexically_normal().generic_string();
    }
    return std::nullopt;
}

// Why `source` may not include `name` (in quotes or angle brackets); empty when the door is open.
std::string refused(const std::string& source, const std::string& name, bool quoted) {
    const std::optional<std::string> room = room_of(source);
    const std::optional<std::string> target = included_path(source, name, quoted);
    if (!room || !target) return "";
    if (target->starts_with(*room)) return "";
    for (const std::string& door : rules_of(*room).may_include) {
        if (target->starts_with(door)) return "";
    }
    const std::string shown = quoted ? "\"" + name + "\"" : "<" + name + ">";
    return source + " includes " + shown + ", which " + *room + " may not see";
}

struct Include {
    std::string name;
    bool quoted;
};

// The include names of one source file, in order, in both forms.
std::vector<Include> includes_of(const fs::path& file) {
    std::vector<Include> found;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] != '#') continue;
        at = line.find_first_not_of(" \t", at + 1);
        if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
        at = line.find_first_not_of(" \t", at + 7);
        if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) continue;
        const char close = line[at] == '"' ? '"' : '>';
        const std::size_t end = line.find(close, at + 1);
        if (end != std::string::npos)
            found.push_back({line.substr(at + 1, end - at - 1), close == '"'});
    }
    return found;
}

TEST(Layering, EachPlantedIncludeIsRefusedAndEachOpenDoorTaken) {
    struct Case {
        const char* source;
        const char* name;
        bool quoted;
        bool allowed;
    };
    const Case cases[] = {
        // device/: nothing of the others.
        {"device/config.cpp", "device/console.h", true, true},
        {"device/config.cpp", "console.h", true, true},
        {"device/config.cpp", "cstdio", false, true},
        {"device/config.cpp", "viewing/viewing.h", true, false},
        {"device/config.cpp", "app/app.h", true, false},
        {"device/config.cpp", "app/app.h", false, false},
        {"device/config.cpp", "drivers/shared/shared.h", false, false},
        {"device/config.cpp", "../drivers/shared/shared.h", true, false},
        // viewing/: the device layer only.
        {"viewing/view.cpp", "device/device.h", true, true},
        {"viewing/view.cpp", "viewing/viewing_state.h", false, true},
        {"viewing/view.cpp", "app/app.h", true, false},
        {"viewing/view.cpp", "app/app.h", false, false},
        {"viewing/view.cpp", "drivers/svg/svg.h", false, false},
        {"viewing/view.cpp", "../app/app.h", true, false},
        // A driver: device/, drivers/shared/ and its own folder.
        {"drivers/svg/svg.cpp", "device/device.h", true, true},
        {"drivers/svg/svg.cpp", "drivers/shared/palette.h", true, true},
        {"drivers/svg/svg.cpp", "drivers/svg/svg.h", false, true},
        {"drivers/svg/svg.cpp", "svg.h", true, true},
        {"drivers/svg/svg.cpp", "cairo.h", false, true},
        {"drivers/svg/svg.cpp", "app/app.h", true, false},
        {"drivers/svg/svg.cpp", "app/app.h", false, false},
        {"drivers/svg/svg.cpp", "viewing/viewing.h", true, false},
        {"drivers/svg/svg.cpp", "drivers/pdf/pdf.h", true, false},
        {"drivers/svg/svg.cpp", "drivers/pdf/pdf.h", false, false},
        {"drivers/svg/svg.cpp", "../../app/app.h", true, false},
        {"drivers/svg/svg.cpp", "tests/support/process.h", true, false},
        {"drivers/tty/tty.cpp", "drivers/tty/sixel_image.h", true, true},
        // drivers/shared/: the device layer, never a driver's own folder.
        {"drivers/shared/palette.cpp", "device/device.h", true, true},
        {"drivers/shared/palette.cpp", "drivers/shared/palette.h", true, true},
        {"drivers/shared/palette.cpp", "drivers/svg/svg.h", true, false},
        {"drivers/shared/palette.cpp", "viewing/viewing.h", false, false},
        // app/: the device layer and the viewing library.
        {"app/keys.cpp", "app/app.h", true, true},
        {"app/keys.cpp", "device/keyboard.h", true, true},
        {"app/keys.cpp", "viewing/viewing.h", false, true},
        {"app/keys.cpp", "drivers/tty/tty.h", true, false},
        {"app/keys.cpp", "drivers/shared/palette.h", false, false},
        {"app/keys.cpp", "fuzz/harness.h", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.quoted ? " \"" : " <") + c.name);
        EXPECT_EQ(refused(c.source, c.name, c.quoted).empty(), c.allowed);
    }
}

TEST(Layering, EverySourceOfTheRoomsKeepsToItsDoors) {
    const fs::path root(ORBEL_SOURCE_DIR);
    int files = 0;
    for (const Room& room : rooms) {
        if (room.folder == "drivers/shared/") continue;  // walked with drivers/
        const fs::path folder = root / room.folder;
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            ++files;
            const std::string source = entry.path().lexically_relative(root).generic_string();
            for (const Include& include : includes_of(entry.path())) {
                const std::string why = refused(source, include.name, include.quoted);
                EXPECT_TRUE(why.empty()) << why;
            }
        }
    }
    EXPECT_GT(files, 40) << "the rooms' sources were not found under " << root;
}

}  // namespace
