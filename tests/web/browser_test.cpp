// The page in a real browser: headless Chromium (Debian's, found on PATH) driven by Playwright
// (the npm package playwright-core, installed into the build tree by install_playwright.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/web/web_run.h"

namespace {

// The report of a run given the same moves and key commands as the browser test gives with the
// mouse, the wheel and the keyboard, posted straight to the program.
RunResult report_of_posted_keys() {
    TempDir dir;
    dir.write("axes.dat", axes_data);
    WebRun run(dir, {"axes.dat", "-ll"});
    if (!run.started()) return {};
    long number = 1;
    for (const char* move : {"40 0 1", "0 2 1", "0 0 1.414"}) {
        number = std::atol(post_move_and_wait(run, move, number).picture_number.c_str());
    }
    for (const char* key : {"?", " "}) {
        number = std::atol(post_key_and_wait(run, key, number).picture_number.c_str());
    }
    web_post(run.port(), "/key?token=" + run.token(), "q");
    return run.finish();
}

// The observer and the scale factor of an end report; empty when there is none.
std::vector<double> report_numbers(const std::string& out) {
    const std::size_t at = out.find("last viewpoint was (");
    double x, y, z, scale;
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at, "last viewpoint was (%lf, %lf, %lf),\nscale factor %lf", &x,
                    &y, &z, &scale) != 4) {
        return {};
    }
    return {x, y, z, scale};
}

// Node.js, playwright-core and chromium, or why the browser tests cannot run.
struct Browser {
    std::string node, chromium, skip, missing;
    std::filesystem::path playwright;
};

Browser find_browser() {
    Browser b;
    b.node = find_on_path("node");
    if (b.node.empty()) b.skip = "Node.js cannot be installed here: no browser test";
    b.playwright = std::filesystem::path(ORBEL_PLAYWRIGHT_DIR) / "node_modules" / "playwright-core";
    if (!std::filesystem::exists(b.playwright / "package.json")) {
        b.missing = std::string("playwright-core is missing from ") + ORBEL_PLAYWRIGHT_DIR +
                    " (the test orbel_web_playwright_setup installs it)";
    }
    b.chromium = find_on_path("chromium");
    if (b.chromium.empty()) b.missing = "chromium not found (scripts/test.sh installs it)";
    return b;
}

TEST(WebBrowser, TheMouseMovesTheViewTheKeysCommandAndQEndsTheRun) {
    const Browser b = find_browser();
    if (!b.skip.empty()) GTEST_SKIP() << b.skip;
    ASSERT_EQ(b.missing, "");
    const std::string& node = b.node;
    const std::string& chromium = b.chromium;
    const std::filesystem::path& playwright = b.playwright;

    TempDir dir;
    dir.write("axes.dat", axes_data);
    WebRun run(dir, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    RunOptions options;
    options.timeout_seconds = 120;
    const RunResult browser = run_program(node,
                                          {ORBEL_BROWSER_SCRIPT, playwright.string(), run.url(),
                                           chromium, (dir.path() / "page.png").string()},
                                          options);
    EXPECT_EQ(browser.status, 0) << browser.out << browser.err;
    const RunResult r = run.finish();
    EXPECT_EQ(r.status, 0);

    // The report is the one that the same moves and key commands give (to the last digit or
    // so: the page may send a drag in more pieces), and the page said the same.
    const RunResult expected = report_of_posted_keys();
    ASSERT_EQ(expected.status, 0);
    const std::vector<double> reached = report_numbers(r.out),
                              wanted = report_numbers(expected.out);
    ASSERT_EQ(reached.size(), 4u) << r.out;
    ASSERT_EQ(wanted.size(), 4u) << expected.out;
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(reached[i], wanted[i], 1e-5) << r.out << expected.out;
    const std::string report = r.out.substr(r.out.find("last viewpoint was ("));
    std::string one_line = report;
    one_line.replace(one_line.find(",\n"), 2, ", ");
    one_line.pop_back();
    EXPECT_EQ(browser.out, "ended: the run has ended: " + one_line + "\n");
    EXPECT_NE(report.find("scale factor 1.414000"), std::string::npos) << report;
    if (const char* keep = std::getenv("ORBEL_KEEP_SCREENSHOT")) {
        std::filesystem::copy_file(dir.path() / "page.png", keep,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// One behaviour of the page (a scenario of page_test.cjs) with a run of its own.
class WebPage : public ::testing::TestWithParam<const char*> {};

TEST_P(WebPage, Holds) {
    const Browser b = find_browser();
    if (!b.skip.empty()) GTEST_SKIP() << b.skip;
    ASSERT_EQ(b.missing, "");
    TempDir dir;
    dir.write("axes.dat", axes_data);
    WebRun run(dir, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    RunOptions options;
    options.timeout_seconds = 120;
    const RunResult browser = run_program(b.node,
                                          {ORBEL_PAGE_SCRIPT, b.playwright.string(), run.url(),
                                           b.chromium, std::to_string(run.pid()), GetParam()},
                                          options);
    EXPECT_EQ(browser.status, 0) << browser.out << browser.err;
    EXPECT_EQ(browser.out, "ok\n");
    if (std::string(GetParam()) != "gone") {
        EXPECT_EQ(web_post(run.port(), "/key?token=" + run.token(), "Q").status, 204);
        EXPECT_EQ(run.finish().status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WebPage,
                         ::testing::Values("tabs", "keys", "touch", "layout", "phone", "save",
                                           "stopped", "gone"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
