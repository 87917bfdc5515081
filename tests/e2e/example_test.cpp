// The bundled example, drawn the way the README's first command draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/support/process.h"
#include "tests/support/ps_decode.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Example, CitiesPlotToAPostScriptFileThatPrints) {
    TempDir dir;
    dir.write("cities.dat", read_file(ORBEL_SOURCE_DIR "/examples/cities.dat"));
    RunOptions run = in_dir(dir.path());
    run.unset_env = {"PLOT_PORT"};
    RunResult r = run_program(orbel_ps_path(), {"cities.dat", "-ll", "-f", "-m", "-13"}, run);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("output written to cities.ps"), std::string::npos);

    PsDocument doc = ps_decode(dir.read("cities.ps"));
    EXPECT_EQ(doc.error, "");
    EXPECT_TRUE(doc.page_shown);
    // The cities on the near side carry their names; those behind the sphere do not.
    std::vector<std::string> names;
    for (const auto& op : doc.operations)
        if (op.kind == PsOperation::Kind::text) names.push_back(op.text);
    EXPECT_NE(std::find(names.begin(), names.end(), "London"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Cape Town"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Tokyo"), names.end());

    GsResult gs = gs_render(dir.path() / "cities.ps");
    EXPECT_TRUE(gs.ok) << gs.messages;
}

}  // namespace
