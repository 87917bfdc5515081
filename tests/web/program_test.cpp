// orbel-web over HTTP as its page uses it: the keys reach the key commands, the pictures come
// back as SVG documents, and the server answers no one but its own page.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/outline.h"
#include "tests/support/process.h"
#include "tests/support/svg_decode.h"
#include "tests/web/web_run.h"

namespace {

constexpr char hint[] = "after data is plotted, type 'Q' to exit or '?' for help display\n";

std::string query(const WebRun& run) {
    return "?token=" + run.token();
}

// Where the outline of the unit sphere lies in the drawing area (device units, y down): the view
// centre is the origin and the window's half width is window_base = |box diagonal| / 2 / 0.72.
struct Outline {
    double cx = 0, cy = 0, radius = 0;
};

Outline outline_of(const SvgDocument& doc, double scale = 1.0) {
    Outline o;
    o.cx = (doc.area_width - 1) / 2.0;
    o.cy = (doc.area_height - 1) / 2.0;
    o.radius = scale * (doc.area_width - 1) / 2.0 / (std::sqrt(12.0) / 2 / 0.72);
    return o;
}

std::vector<SvgPoint> all_points(const SvgDocument& doc) {
    std::vector<SvgPoint> points;
    for (const SvgPath& path : doc.paths)
        points.insert(points.end(), path.points.begin(), path.points.end());
    return points;
}

// Every point lies on or within the outline, and the outline is there all round.
void expect_sphere_outline(const SvgDocument& doc, double scale = 1.0) {
    const Outline o = outline_of(doc, scale);
    std::vector<OutlinePoint> points;
    for (const SvgPoint& p : all_points(doc))
        points.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    expect_points_round_circle(points, o.cx, o.cy, o.radius, 4.0, "point");
}

// xmllint finds the document well-formed, and it decodes without a fault.
SvgDocument well_formed(const TempDir& dir, const WebAnswer& picture) {
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.content_type, "image/svg+xml");
    dir.write("picture.svg", picture.body);
    const std::string xmllint = find_on_path("xmllint");
    EXPECT_FALSE(xmllint.empty()) << "xmllint not found (package libxml2-utils)";
    if (!xmllint.empty()) {
        const RunResult lint = run_program(xmllint, {"--noout", (dir.path() / "picture.svg")});
        EXPECT_EQ(lint.status, 0) << lint.err;
    }
    SvgDocument doc = svg_decode(picture.body, true);
    EXPECT_EQ(doc.error, "");
    return doc;
}

long number_of(const WebAnswer& picture) {
    return std::atol(picture.picture_number.c_str());
}

// Posts the key, and again while the keys before it still fill the program's queue (429; on a
// busy machine the program may not have taken them yet), for 20 seconds at most; returns the
// last answer's status.
int post_when_room(const WebRun& run, const std::string& key, const WebHeaders& headers = {}) {
    int status = 429;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (status == 429 && std::chrono::steady_clock::now() < until) {
        status = web_request(run.port(), "POST", "/key" + query(run), key, headers).status;
        if (status == 429) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

class WebProgram : public ::testing::Test {
   protected:
    void SetUp() override { dir_.write("axes.dat", axes_data); }
    TempDir dir_;
};

// --- keys and pictures -------------------------------------------------------------------------

// The report of orbel-tty for the same data and keys, run in a tmux pane of its own.
RunResult tty_report(const TempDir& dir, const std::vector<std::string>& keys) {
    const std::string tmux = find_on_path("tmux");
    if (tmux.empty()) return {127, "", "tmux not found (scripts/test.sh installs it)"};
    const std::string socket = "orbel-web-test-" + std::to_string(::getpid());
    auto run_tmux = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"-L", socket, "-f", "/dev/null"};
        all.insert(all.end(), args.begin(), args.end());
        RunOptions options;
        options.unset_env = {"TMUX", "TMUX_PANE"};
        options.timeout_seconds = 20;
        return run_program(tmux, all, options);
    };
    const std::string command = "'" + orbel_program_path("orbel-tty") +
                                "' axes.dat -ll > report.part 2>&1; echo $? > status; "
                                "mv report.part report; exec sleep 60";
    run_tmux({"new-session", "-d", "-x", "100", "-y", "40", "-s", "orbel", "-c",
              dir.path().string(), command});
    auto wait_for = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    // The hint is flushed once the picture is on the screen.
    wait_for([&] { return dir.read("report.part").find("type 'Q' to exit") != std::string::npos; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // on to the key wait
    for (const std::string& key : keys) {
        run_tmux({"send-keys", "-t", "orbel", key});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    wait_for([&] { return !dir.read("report").empty(); });
    RunResult result;
    result.status = std::atoi(dir.read("status").c_str());
    result.out = dir.read("report");
    run_tmux({"kill-server"});
    return result;
}

TEST_F(WebProgram, KeysPostedOverHttpGiveTheReportOfTheTerminal) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    EXPECT_EQ(run.start_err(), "open " + run.url() + " in a browser\n");
    EXPECT_GE(run.token().size(), 32u);  // 128 bits or more, in hexadecimal

    const WebAnswer turned = post_key_and_wait(run, "ArrowRight", 1);
    EXPECT_EQ(number_of(turned), 2);
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    const RunResult web = run.finish();
    EXPECT_EQ(web.status, 0);

    TempDir tty_dir;
    tty_dir.write("axes.dat", axes_data);
    const RunResult tty = tty_report(tty_dir, {"Right", "Q"});
    ASSERT_EQ(tty.status, 0) << tty.err;
    EXPECT_EQ(web.out, tty.out);
    EXPECT_EQ(web.out, std::string(hint) +
                           "last viewpoint was (6.804137, -6.804140, 2.405626),\n"
                           "scale factor 1.000000\n");
}

// A move of the view by any amount: by a key's step it is the key's command; the end report
// tells the view reached, and "-o" and "-s" with its values draw the same picture.
TEST_F(WebProgram, AMoveTurnsByAnyAmountAndTheReportGivesItsViewBack) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    const WebAnswer by_move = post_move_and_wait(run, "15 0 1", 1);
    ASSERT_EQ(number_of(by_move), 2) << by_move.body;
    post_key_and_wait(run, "ArrowLeft", 2);
    const WebAnswer by_key = post_key_and_wait(run, "ArrowRight", 3);
    EXPECT_EQ(by_key.view, by_move.view);
    EXPECT_EQ(by_key.body, by_move.body);

    for (const char* wrong : {"", "1 2", "1 2 3 4", "1  2 1", " 1 2 1", "+1 0 1", "nan 0 1",
                              "400 0 1", "0 200 1", "0 0 0", "0 0 100", "1,0,1", "a b c"}) {
        EXPECT_EQ(web_post(run.port(), "/move" + query(run), wrong).status, 400) << wrong;
    }
    const WebAnswer moved = post_move_and_wait(run, "-37.3 1.25 1.3", 4);
    ASSERT_EQ(number_of(moved), 5);
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    const RunResult r = run.finish();
    ASSERT_EQ(r.status, 0);
    double x, y, z, scale;
    const std::size_t at = r.out.find("last viewpoint was (");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(
        std::sscanf(r.out.c_str() + at, "last viewpoint was (%lf, %lf, %lf),\nscale factor %lf", &x,
                    &y, &z, &scale),
        4);
    EXPECT_EQ(scale, 1.3);
    char line[512];
    std::snprintf(line, sizeof line, "viewpoint (%f, %f, %f), scale factor %f", x, y, z, scale);
    EXPECT_EQ(moved.view, line);

    auto text = [](double v) {
        char t[64];
        std::snprintf(t, sizeof t, "%f", v);
        return std::string(t);
    };
    WebRun again(dir_, {"axes.dat", "-ll", "-o", text(x), text(y), text(z), "-s", text(scale)});
    ASSERT_TRUE(again.started()) << again.start_err();
    const WebAnswer first = wait_for_picture(again, 0);
    EXPECT_EQ(first.view, moved.view);
    EXPECT_EQ(first.body, moved.body);
    EXPECT_EQ(web_post(again.port(), "/key" + query(again), "Q").status, 204);
    EXPECT_EQ(again.finish().status, 0);
}

TEST_F(WebProgram, EachPictureIsWellFormedSvgWithTheSphereWhereThePictureHasIt) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    const WebAnswer first = post_key_and_wait(run, "F1", 0);  // F1: the bell, the same picture
    EXPECT_EQ(number_of(first), 1);
    EXPECT_EQ(first.view, "viewpoint (4.811252, -8.333333, 2.405626), scale factor 1.000000");
    const SvgDocument first_doc = well_formed(dir_, first);
    EXPECT_EQ(first_doc.title, "axes");
    expect_sphere_outline(first_doc);

    const WebAnswer turned = post_key_and_wait(run, "ArrowRight", 1);
    const SvgDocument turned_doc = well_formed(dir_, turned);
    expect_sphere_outline(turned_doc);
    EXPECT_NE(turned.body, first.body);
    EXPECT_EQ(turned.view, "viewpoint (6.804137, -6.804140, 2.405626), scale factor 1.000000");

    // Home enlarges: the outline grows by the zoom ratio.
    const WebAnswer enlarged = post_key_and_wait(run, "Home", number_of(turned));
    expect_sphere_outline(well_formed(dir_, enlarged), 1.414);
    EXPECT_EQ(enlarged.view, "viewpoint (6.804137, -6.804140, 2.405626), scale factor 1.414000");

    // "?": the status screen as the picture, text only; the next key brings the data back.
    const WebAnswer status = post_key_and_wait(run, "?", number_of(enlarged));
    const SvgDocument status_doc = well_formed(dir_, status);
    EXPECT_TRUE(status_doc.paths.empty());
    std::vector<std::string> lines;
    for (const SvgText& t : status_doc.texts)
        lines.push_back(t.text);
    ASSERT_EQ(lines.size(), 16u);  // the 23 lines less the seven empty ones
    EXPECT_EQ(lines[0], "            --- Status ---");
    EXPECT_EQ(lines[1], "current viewpoint is (6.804137, -6.804140, 2.405626)\n");
    EXPECT_EQ(lines[2], "                  or -45.00 degrees right of the x axis");
    EXPECT_EQ(lines[15], "   <press any key to continue>");
    for (std::size_t i = 1; i < status_doc.texts.size(); ++i)
        EXPECT_GT(status_doc.texts[i].y, status_doc.texts[i - 1].y);  // one under the other

    const WebAnswer back = post_key_and_wait(run, " ", number_of(status));
    const SvgDocument back_doc = well_formed(dir_, back);
    EXPECT_TRUE(back_doc.texts.empty());
    expect_sphere_outline(back_doc, 1.414);

    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "q").status, 204);
    const RunResult r = run.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(
        r.out.ends_with("last viewpoint was (6.804137, -6.804140, 2.405626),\n"
                        "scale factor 1.414000\n"))
        << r.out;
}

// The event stream tells each new picture and, at the end, the last view; the page and its
// script come from the program itself.
TEST_F(WebProgram, EventsTellThePicturesAndTheEndOfTheRun) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();

    const WebAnswer page = web_get(run.port(), "/" + query(run));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<script src=\"/page.js\">"), std::string::npos);
    EXPECT_EQ(page.body.find(run.token()), std::string::npos);  // the page holds nothing of the run
    EXPECT_EQ(page.body.find("http"), std::string::npos);       // nothing fetched from outside
    const WebAnswer script = web_get(run.port(), "/page.js" + query(run));
    EXPECT_EQ(script.status, 200);
    EXPECT_NE(script.body.find("EventSource"), std::string::npos);

    std::mutex lock;
    std::string events;
    std::atomic<bool> stream_ended{false};
    std::thread reader([&] {
        httplib::Client client("127.0.0.1", run.port());
        client.set_read_timeout(20, 0);
        client.Get(("/events" + query(run)).c_str(), [&](const char* data, std::size_t size) {
            std::lock_guard<std::mutex> hold(lock);
            events.append(data, size);
            return true;
        });
        stream_ended = true;
    });
    auto seen = [&](const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (events.find(text) != std::string::npos) return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    EXPECT_TRUE(seen("event: picture\ndata: 1\n\n"));
    post_key_and_wait(run, "ArrowUp", 1);
    EXPECT_TRUE(seen("event: picture\ndata: 2\n\n"));
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    EXPECT_TRUE(
        seen("event: ended\ndata: last viewpoint was (4.811252, -8.333333, 4.811252), "
             "scale factor 1.000000\n\n"));
    reader.join();
    EXPECT_TRUE(stream_ended);
    const RunResult r = run.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(
        r.out.ends_with("last viewpoint was (4.811252, -8.333333, 4.811252),\n"
                        "scale factor 1.000000\n"))
        << r.out;
}

// --- security ------------------------------------------------------------------------------------

TEST_F(WebProgram, RequestsWithoutTheTokenOrFromAForeignHostAreRefused) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    const std::string port = std::to_string(run.port());
    const std::string good = query(run);
    std::string near_miss = run.token();
    near_miss.back() = near_miss.back() == '0' ? '1' : '0';
    // The page and its script hold nothing of the run and need no token (a reload of the page,
    // whose address no longer shows it, must find them); the picture, the events and the keys
    // do. The Host header is checked on every route.
    struct Case {
        const char* why;
        std::string query;
        std::string host;
        bool token_right, host_right;
    };
    const Case cases[] = {
        {"no token", "", "", false, true},
        {"empty token", "?token=", "", false, true},
        {"one digit off", "?token=" + near_miss, "", false, true},
        {"a prefix", "?token=" + run.token().substr(0, 16), "", false, true},
        {"a wrong token beside", good + "&token=" + near_miss, "", false, true},
        {"another site", good, "evil.example:" + port, true, false},
        {"rebound name", good, "evil.example", true, false},
        {"another port", good, "127.0.0.1:" + std::to_string(run.port() + 1), true, false},
        {"no port", good, "127.0.0.1", true, false},
        {"another site without a token", "", "evil.example:" + port, false, false},
        {"localhost", good, "localhost:" + port, true, true},
        {"the address", good, "127.0.0.1:" + port, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (const char* path : {"/", "/page.js"}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(web_get(run.port(), path + c.query, c.host).status, c.host_right ? 200 : 403);
        }
        const int status = c.host_right && c.token_right ? 200 : 403;
        EXPECT_EQ(web_get(run.port(), "/picture" + c.query, c.host).status, status);
        if (status == 403) {
            EXPECT_EQ(web_get(run.port(), "/events" + c.query, c.host).status, 403);
            EXPECT_EQ(web_post(run.port(), "/key" + c.query, "Q", c.host).status, 403);
            EXPECT_EQ(web_get(run.port(), "/nothing" + c.query, c.host).status, 403);
        }
    }

    // One method each, bounded bodies, well-formed key names.
    EXPECT_EQ(web_get(run.port(), "/key" + good).status, 405);
    EXPECT_EQ(web_post(run.port(), "/picture" + good, "x").status, 405);
    EXPECT_EQ(web_post(run.port(), "/" + good, "x").status, 405);
    EXPECT_EQ(web_get(run.port(), "/etc/passwd" + good).status, 404);
    EXPECT_EQ(web_post(run.port(), "/key" + good, std::string(65, 'x')).status, 413);
    EXPECT_EQ(web_post(run.port(), "/key" + good, "Q\n").status, 400);
    EXPECT_EQ(web_post(run.port(), "/key" + good, "").status, 400);

    // None of the refused keys reached the key commands: the run goes on until this Q.
    EXPECT_EQ(web_get(run.port(), "/picture" + good).picture_number, "1");
    EXPECT_EQ(web_post(run.port(), "/key" + good, "Q").status, 204);
    EXPECT_EQ(run.finish().status, 0);
}

// Keys only from the page itself: a browser names the origin of a page that posts (Origin) and
// how it stands to ours (Sec-Fetch-Site); a request without them is no browser's cross-site one.
TEST_F(WebProgram, KeysFromAnotherOriginAreRefused) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    const std::string own = "http://127.0.0.1:" + std::to_string(run.port());
    struct Case {
        const char* why;
        WebHeaders headers;
        int status;
    };
    const Case cases[] = {
        {"another site", {{"Origin", "http://evil.example"}}, 403},
        {"another port", {{"Origin", "http://127.0.0.1:" + std::to_string(run.port() + 1)}}, 403},
        {"localhost for 127.0.0.1",
         {{"Origin", "http://localhost:" + std::to_string(run.port())}},
         403},
        {"an opaque origin", {{"Origin", "null"}}, 403},
        {"https", {{"Origin", "https://127.0.0.1:" + std::to_string(run.port())}}, 403},
        {"cross-site", {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"same-site", {{"Sec-Fetch-Site", "same-site"}}, 403},
        {"typed by the user", {{"Sec-Fetch-Site", "none"}}, 403},
        {"own origin, cross-site", {{"Origin", own}, {"Sec-Fetch-Site", "cross-site"}}, 403},
        {"two origins", {{"Origin", own}, {"Origin", "http://evil.example"}}, 403},
        {"own origin", {{"Origin", own}}, 204},
        {"own origin, same-origin", {{"Origin", own}, {"Sec-Fetch-Site", "same-origin"}}, 204},
        {"same-origin", {{"Sec-Fetch-Site", "same-origin"}}, 204},
        {"neither (no browser)", {}, 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // "+" changes the steps only: no new picture, and it may come as often as it likes.
        EXPECT_EQ(post_when_room(run, "+", c.headers), c.status);
    }
    // None of the refused keys was a Q.
    EXPECT_EQ(web_request(run.port(), "POST", "/key" + query(run), "Q",
                          {{"Origin", "http://evil.example"}})
                  .status,
              403);
    EXPECT_EQ(web_get(run.port(), "/picture" + query(run)).status, 200);
    EXPECT_EQ(post_when_room(run, "Q"), 204);
    EXPECT_EQ(run.finish().status, 0);
}

// A request whose lengths disagree is refused, whatever the server would read (identical repeats
// are one length); an empty Origin is no origin of ours.
TEST_F(WebProgram, ConflictingLengthsAndAnEmptyOriginAreRefused) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    const std::string head = "POST /key" + query(run) +
                             " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(run.port()) + "\r\n";
    struct Case {
        const char* why;
        std::string headers;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"4 and 80", "Content-Length: 4\r\nContent-Length: 80\r\n", "Home", 400},
        {"80 and 4", "Content-Length: 80\r\nContent-Length: 4\r\n", "Home", 400},
        {"one list", "Content-Length: 4, 80\r\n", "Home", 400},
        {"4 twice", "Content-Length: 4\r\nContent-Length: 4\r\n", "Home", 204},
        {"an empty origin", "Origin:\r\nContent-Length: 4\r\n", "Home", 403},
        {"a blank origin", "Origin:  \r\nContent-Length: 4\r\n", "Home", 403},
    };
    long number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string answer = web_exchange(run.port(), head + c.headers + "\r\n" + c.body);
        EXPECT_EQ(web_status_of(answer), c.status) << answer;
        if (c.status == 204) number = number_of(wait_for_picture(run, number));
    }
    EXPECT_EQ(number, 2);  // the one Home taken
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    EXPECT_EQ(run.finish().status, 0);
}

// Every answer, refusals included, is sent as it is (the loopback gains nothing by compression)
// and may be read by the page's own origin only.
TEST_F(WebProgram, AnswersAreUncompressedAndForTheOwnOriginOnly) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    const WebHeaders offers = {{"Accept-Encoding", "gzip, deflate, br"}};
    struct Case {
        const char* method;
        std::string target;
        int status;
    };
    const Case cases[] = {
        {"GET", "/" + query(run), 200},        {"GET", "/page.js" + query(run), 200},
        {"GET", "/picture" + query(run), 200}, {"GET", "/picture", 403},
        {"GET", "/nowhere" + query(run), 404}, {"POST", "/key" + query(run), 400},
        {"GET", "/key" + query(run), 405},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const WebAnswer a = web_request(run.port(), c.method, c.target, "", offers);
        EXPECT_EQ(a.status, c.status);
        EXPECT_FALSE(a.has_header("Content-Encoding")) << a.header("Content-Encoding");
        EXPECT_EQ(a.header("Cross-Origin-Resource-Policy"), "same-origin");
        // No other site may show the page or a picture in a frame of its own.
        EXPECT_EQ(a.header("X-Frame-Options"), "DENY");
        EXPECT_NE(a.header("Content-Security-Policy").find("frame-ancestors 'none'"),
                  std::string::npos);
        EXPECT_FALSE(a.body.empty());
        EXPECT_EQ(a.header("Content-Length"), std::to_string(a.body.size()));
    }
    // A range is not followed: the picture comes whole.
    const WebAnswer whole = web_get(run.port(), "/picture" + query(run));
    const WebAnswer ranged =
        web_request(run.port(), "GET", "/picture" + query(run), "", {{"Range", "bytes=0-9"}});
    EXPECT_EQ(ranged.status, 200);
    EXPECT_EQ(ranged.body, whole.body);
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    EXPECT_EQ(run.finish().status, 0);
}

// The body limit holds however the body comes: with a length, or in chunks, which carry none.
TEST_F(WebProgram, KeyBodiesAreLimitedAlsoInChunks) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    const std::string head = "POST /key" + query(run) +
                             " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(run.port()) + "\r\n";
    auto chunked = [&](const std::vector<std::string>& chunks) {
        std::string request = head + "Transfer-Encoding: chunked\r\n\r\n";
        char size[32];
        for (const std::string& chunk : chunks) {
            std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
            request += size + chunk + "\r\n";
        }
        return request + "0\r\n\r\n";
    };
    const std::vector<std::string> mebibyte(256, std::string(4096, 'x'));
    struct Case {
        const char* why;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"a key in chunks", chunked({"Arrow", "Up"}), 204},
        {"65 bytes in chunks", chunked({std::string(60, 'x'), std::string(5, 'x')}), 413},
        {"a mebibyte in chunks", chunked(mebibyte), 413},
        {"a length beyond 64", head + "Content-Length: 1048576\r\n\r\n" + std::string(4096, 'x'),
         413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(web_status_of(web_exchange(run.port(), c.request)), c.status);
    }
    // The chunked key came: the observer rose.
    EXPECT_EQ(wait_for_picture(run, 1).view,
              "viewpoint (4.811252, -8.333333, 4.811252), scale factor 1.000000");
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    EXPECT_EQ(run.finish().status, 0);
}

// The page's picture is orbel-svg's drawing, path for path and text for text, in fewer
// elements: the paths of a run with the same attributes are subpaths of one.
TEST_F(WebProgram, ThePictureIsTheDrawingOfOrbelSvgInFewerElements) {
    dir_.write("cities.dat", read_example("cities.dat"));
    const RunResult svg =
        run_program(orbel_program_path("orbel-svg"), {"cities.dat", "-ll", "-f", "-m", "-13"},
                    in_dir(dir_.path()));
    ASSERT_EQ(svg.status, 0) << svg.err;
    const std::string file = dir_.read("cities.svg");
    const SvgDocument expected = svg_decode(file);
    ASSERT_EQ(expected.error, "");

    WebRun run(dir_, {"cities.dat", "-ll", "-f", "-m", "-13"});
    ASSERT_TRUE(run.started()) << run.start_err();
    const WebAnswer picture = post_key_and_wait(run, "F1", 0);
    const SvgDocument doc = well_formed(dir_, picture);
    ASSERT_EQ(doc.paths.size(), expected.paths.size());
    for (std::size_t i = 0; i < doc.paths.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc.paths[i].stroke, expected.paths[i].stroke);
        EXPECT_EQ(doc.paths[i].stroke_width, expected.paths[i].stroke_width);
        EXPECT_EQ(doc.paths[i].dash_array, expected.paths[i].dash_array);
        ASSERT_EQ(doc.paths[i].points.size(), expected.paths[i].points.size());
        for (std::size_t k = 0; k < doc.paths[i].points.size(); ++k) {
            EXPECT_EQ(doc.paths[i].points[k].x, expected.paths[i].points[k].x);
            EXPECT_EQ(doc.paths[i].points[k].y, expected.paths[i].points[k].y);
        }
    }
    ASSERT_EQ(doc.texts.size(), expected.texts.size());
    for (std::size_t i = 0; i < doc.texts.size(); ++i) {
        EXPECT_EQ(doc.texts[i].text, expected.texts[i].text);
        EXPECT_EQ(doc.texts[i].x, expected.texts[i].x);
        EXPECT_EQ(doc.texts[i].y, expected.texts[i].y);
        EXPECT_EQ(doc.texts[i].fill, expected.texts[i].fill);
    }
    auto elements = [](const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = text.find("<path "); at != std::string::npos;
             at = text.find("<path ", at + 1))
            ++count;
        return count;
    };
    EXPECT_LT(2 * elements(picture.body), elements(file));
    EXPECT_LT(picture.body.size(), file.size());
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    EXPECT_EQ(run.finish().status, 0);
}

// The view on the screen saved as SVG, PNG or PDF is, byte for byte, what orbel-svg, orbel-png
// or orbel-pdf writes for the same data and view (-o and -s from the end report) with its
// dialogue's defaults; the status screen is never saved.
TEST_F(WebProgram, TheSavedFilesAreThoseOfTheFileProgramsForTheView) {
    dir_.write("cities.dat", read_example("cities.dat"));
    WebRun run(dir_, {"cities.dat", "-ll", "-f", "-m", "-13"});
    ASSERT_TRUE(run.started()) << run.start_err();
    EXPECT_EQ(web_get(run.port(), "/save.svg").status, 403);
    ASSERT_EQ(number_of(post_move_and_wait(run, "37.5 0.5 1.3", 0)), 2);
    post_key_and_wait(run, "?", 2);  // the status screen
    struct Saved {
        const char* extension;
        const char* type;
        WebAnswer answer;
    };
    Saved saved[] = {
        {"svg", "image/svg+xml", {}}, {"png", "image/png", {}}, {"pdf", "application/pdf", {}}};
    for (Saved& f : saved) {
        SCOPED_TRACE(f.extension);
        f.answer = web_get(run.port(), std::string("/save.") + f.extension + query(run));
        ASSERT_EQ(f.answer.status, 200);
        EXPECT_EQ(f.answer.content_type, f.type);
        EXPECT_EQ(f.answer.header("Content-Disposition"),
                  std::string("attachment; filename=\"cities.") + f.extension + "\"");
    }
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), " ").status, 204);
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    const RunResult r = run.finish();
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> args = {"cities.dat", "-ll", "-f", "-m", "-13"};
    const std::size_t at = r.out.find("last viewpoint was (");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::string numbers = r.out.substr(at + std::string("last viewpoint was (").size());
    for (char& c : numbers) {
        if (c == ',' || c == ')' || c == '\n') c = ' ';
    }
    std::istringstream in(numbers);
    std::string x, y, z, word, scale;
    in >> x >> y >> z >> word >> word >> scale;
    args.insert(args.end(), {"-o", x, y, z, "-s", scale});
    for (const Saved& f : saved) {
        SCOPED_TRACE(f.extension);
        const RunResult made = run_program(orbel_program_path(std::string("orbel-") + f.extension),
                                           args, in_dir(dir_.path()));
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string file = dir_.read(std::string("cities.") + f.extension);
        EXPECT_FALSE(file.empty());
        EXPECT_TRUE(f.answer.body == file) << f.answer.body.size() << " and " << file.size();
    }
}

// A page that has the picture already is told so without the document (its number is the
// entity tag); the status screen says what it is; after the end the picture tells the end.
TEST_F(WebProgram, ThePictureAnswerTellsItsNumberItsKindAndTheEnd) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    const WebAnswer first = post_key_and_wait(run, "F1", 0);
    EXPECT_EQ(first.header("ETag"), "\"1\"");
    EXPECT_EQ(first.header("X-Orbel-Screen"), "picture");
    EXPECT_FALSE(first.has_header("X-Orbel-Ended"));
    const WebAnswer same =
        web_request(run.port(), "GET", "/picture" + query(run), "", {{"If-None-Match", "\"1\""}});
    EXPECT_EQ(same.status, 304);
    EXPECT_EQ(same.body, "");
    EXPECT_EQ(
        web_request(run.port(), "GET", "/picture" + query(run), "", {{"If-None-Match", "\"7\""}})
            .status,
        200);

    const WebAnswer status = post_key_and_wait(run, "?", 1);
    EXPECT_EQ(status.header("X-Orbel-Screen"), "status");
    const WebAnswer back = post_key_and_wait(run, " ", 2);
    EXPECT_EQ(back.header("X-Orbel-Screen"), "picture");
    EXPECT_EQ(back.header("ETag"), "\"3\"");
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    // Between the end and the exit the picture may still be asked for; once the key has been
    // taken it tells the end. The answer to the key comes before the program takes it, so a
    // picture without the end may come first; the server is asked again until it tells the end
    // or no longer answers.
    WebAnswer after = web_get(run.port(), "/picture" + query(run));
    for (int i = 0; i < 500 && after.status == 200 && !after.has_header("X-Orbel-Ended"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = web_get(run.port(), "/picture" + query(run));
    }
    if (after.status == 200) {
        EXPECT_EQ(after.header("X-Orbel-Ended"),
                  "last viewpoint was (4.811252, -8.333333, 2.405626), scale factor 1.000000");
    }
    EXPECT_EQ(run.finish().status, 0);
}

// --- slow clients and the end of the run -------------------------------------------------------

// A connection to the server that sends `bytes` and then nothing.
struct OpenConnection {
    int fd = -1;
    // With `receive_buffer` > 0, the connection takes no more than about that many bytes of
    // an answer that it does not read.
    OpenConnection(int port, const std::string& bytes, int receive_buffer = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer > 0) {
            // Small segments too, so that the server's send buffer, which grows with the segment
            // size (64 KiB on the loopback), stays small.
            const int segment = 536;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
            ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && !bytes.empty())
            (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    ~OpenConnection() { ::close(fd); }
    OpenConnection(const OpenConnection&) = delete;
    OpenConnection& operator=(const OpenConnection&) = delete;
    // True when the server has closed the connection within `ms`.
    bool closed_within(int ms) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p = {fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[512];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return true;
        }
    }
};

// Fifty connections that never finish their request hold nothing up: the page is answered while
// they are open, each is dropped within a few seconds, and Q ends the run at once even with
// fifty more open and event streams that are never read.
TEST_F(WebProgram, SlowClientsStallNeitherThePageNorTheEndOfTheRun) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    const std::string partial = "GET /?token=" + run.token() + " HTTP/1.1\r\nHost: 127.0.0.1";
    std::vector<std::unique_ptr<OpenConnection>> slow;
    for (int i = 0; i < 50; ++i)
        slow.push_back(std::make_unique<OpenConnection>(run.port(), i % 2 ? partial : ""));
    const WebAnswer page = web_get(run.port(), "/" + query(run));
    EXPECT_EQ(page.status, 200);
    for (const auto& c : slow)
        EXPECT_TRUE(c->closed_within(5000));

    slow.clear();
    for (int i = 0; i < 50; ++i)
        slow.push_back(std::make_unique<OpenConnection>(run.port(), i % 2 ? partial : ""));
    const std::string stream = "GET /events" + query(run) +
                               " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(run.port()) +
                               "\r\n\r\n";
    for (int i = 0; i < 4; ++i)
        slow.push_back(std::make_unique<OpenConnection>(run.port(), stream));
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    // The end report and the exit within two seconds, here with a second's grace for a busy
    // machine.
    const RunResult r = run.finish(3);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("scale factor 1.000000\n")) << r.out;
}

// Clients that ask for a large picture and never read it hold their threads in writing; the end
// of the run shuts their connections, and Q ends it within two seconds (here with a second's
// grace for a busy machine).
TEST_F(WebProgram, QEndsTheRunWithinTwoSecondsWhileClientsNeverRead) {
    std::string helix;
    for (int i = 0; i < 3000; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", std::cos(i * 0.02), std::sin(i * 0.02),
                      -1 + 2.0 * i / 2999);
        helix += line;
    }
    dir_.write("helix.dat", helix);
    WebRun run(dir_, {"helix.dat", "-m", "-13"});
    ASSERT_TRUE(run.started()) << run.start_err();
    ASSERT_EQ(number_of(wait_for_picture(run, 0)), 1);
    const std::string ask = "GET /picture" + query(run) +
                            " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(run.port()) +
                            "\r\n\r\n";
    std::vector<std::unique_ptr<OpenConnection>> readers;
    for (int i = 0; i < 8; ++i)
        readers.push_back(std::make_unique<OpenConnection>(run.port(), ask, 1024));
    // The answers are under way: their first bytes have come (the rest cannot).
    for (const auto& c : readers) {
        pollfd p = {c->fd, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1);
    }
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    const RunResult r = run.finish(3);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("scale factor 1.000000\n")) << r.out;
}

// The time a picture request takes, in milliseconds; -1 when it is not answered 200.
long picture_ms(const WebRun& run) {
    const auto start = std::chrono::steady_clock::now();
    const WebAnswer a = web_get(run.port(), "/picture" + query(run));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    return a.status == 200 ? static_cast<long>(ms) : -1;
}

// The processor time the process has used so far, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// A thousand connections that never send a byte wait without a thread: the page's picture is
// answered at once beside them (the goal is 200 ms; a busy machine is given 1 s), and Q ends
// the run within two seconds (with a second's grace).
TEST_F(WebProgram, AThousandIdleConnectionsHoldUpNeitherThePictureNorTheEnd) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    std::vector<std::unique_ptr<OpenConnection>> idle;
    for (int i = 0; i < 1000; ++i)
        idle.push_back(std::make_unique<OpenConnection>(run.port(), ""));
    for (int i = 0; i < 3; ++i) {
        const long ms = picture_ms(run);
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 1000);
    }
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    const RunResult r = run.finish(3);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("scale factor 1.000000\n")) << r.out;
}

// Five hundred clients that connect, send the start of a request byte by byte and come back
// when they are dropped: the picture is answered beside them as beside idle ones, and Q ends
// the run within two seconds.
TEST_F(WebProgram, FiveHundredSlowReconnectingClientsHoldUpNeitherThePictureNorTheEnd) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    std::atomic<bool> go_on{true};
    std::vector<std::thread> clients;
    const int port = run.port();
    for (int t = 0; t < 10; ++t) {
        clients.emplace_back([&go_on, port] {
            const std::string head = "GET /picture HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            std::vector<std::unique_ptr<OpenConnection>> mine;
            std::vector<std::size_t> sent;
            for (int i = 0; i < 50; ++i) {
                mine.push_back(std::make_unique<OpenConnection>(port, ""));
                sent.push_back(0);
            }
            while (go_on) {
                for (std::size_t i = 0; i < mine.size(); ++i) {
                    if (::send(mine[i]->fd, head.data() + sent[i] % head.size(), 1,
                               MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
                        mine[i] = std::make_unique<OpenConnection>(port, "");
                        sent[i] = 0;
                    } else {
                        ++sent[i];
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    // The clients are at it once the first has sent a few bytes; then a picture every 100 ms
    // for a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long worst = 0;
    for (int i = 0; i < 10; ++i) {
        const long ms = picture_ms(run);
        EXPECT_GE(ms, 0);
        worst = std::max(worst, ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(worst, 1000);
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    const RunResult r = run.finish(3);
    go_on = false;
    for (std::thread& c : clients)
        c.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("scale factor 1.000000\n")) << r.out;
    std::fprintf(stderr, "slowest picture beside the slow clients: %ld ms\n", worst);
}

// With 256 descriptors and 300 connections, more than the program can hold, it neither spins on
// the connections it cannot take nor stops answering its page.
TEST_F(WebProgram, RunningOutOfDescriptorsMakesNoSpin) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    const rlimit few = {256, 256};
    ASSERT_EQ(::prlimit(run.pid(), RLIMIT_NOFILE, &few, nullptr), 0);
    std::vector<std::unique_ptr<OpenConnection>> idle;
    for (int i = 0; i < 300; ++i)
        idle.push_back(std::make_unique<OpenConnection>(run.port(), ""));
    const long before = cpu_ticks(run.pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long used = cpu_ticks(run.pid()) - before;
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count() *
                       ::sysconf(_SC_CLK_TCK) / 1000;
    EXPECT_LT(used, ticks / 2) << used << " of " << ticks << " ticks";
    EXPECT_GE(picture_ms(run), 0);
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    EXPECT_EQ(run.finish(3).status, 0);
}

// While the program is busy (here held in opening its "debug" file, a FIFO that nobody reads,
// for an illegal key), four keys wait and the fifth is dropped.
TEST_F(WebProgram, AFifthWaitingKeyIsDropped) {
    ASSERT_EQ(::mkfifo((dir_.path() / "debug").c_str(), 0600), 0);
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    ASSERT_EQ(number_of(wait_for_picture(run, 0)), 1);  // the program waits for a key
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "F1").status, 204);
    // The main thread is in the open of the FIFO once its system call says so.
    const std::string syscall_file = "/proc/" + std::to_string(run.pid()) + "/syscall";
    auto in_open = [&] {
        std::ifstream in(syscall_file);
        long number = -1;
        return in >> number && number == SYS_openat;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!in_open() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(in_open());
    for (const char* key : {"+", "-", "+", "-"})
        EXPECT_EQ(web_post(run.port(), "/key" + query(run), key).status, 204) << key;
    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 429);

    // Read the FIFO: the program goes on with the four keys, then takes the Q, which is
    // dropped again for as long as the four still wait.
    const int reader = ::open((dir_.path() / "debug").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(post_when_room(run, "Q"), 204);
    const RunResult r = run.finish();
    ::close(reader);
    EXPECT_EQ(r.status, 0);
    // Each "+" and "-" ends a line on the standard output, as the bell of each illegal key does.
    EXPECT_EQ(r.out, std::string(hint) + "\a\n\n\n\n\n" +
                         "last viewpoint was (4.811252, -8.333333, 2.405626),\n"
                         "scale factor 1.000000\n");
}

// True when a TCP connection to `address` (IPv4 or IPv6) and `port` is accepted.
bool connects(const sockaddr* address, socklen_t size) {
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool accepted = ::connect(fd, address, size) == 0;
    ::close(fd);
    return accepted;
}

bool connects_ipv4(const std::string& text, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, text.c_str(), &a.sin_addr);
    return connects(reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

TEST_F(WebProgram, ReachableOn127001AndOnNoOtherAddress) {
    WebRun run(dir_, {"axes.dat", "-ll"});
    ASSERT_TRUE(run.started()) << run.start_err();
    EXPECT_TRUE(connects_ipv4("127.0.0.1", run.port()));
    EXPECT_FALSE(connects_ipv4("127.0.0.2", run.port()));  // loopback too, but not ours

    sockaddr_in6 loopback6{};
    loopback6.sin6_family = AF_INET6;
    loopback6.sin6_port = htons(static_cast<std::uint16_t>(run.port()));
    loopback6.sin6_addr = in6addr_loopback;
    EXPECT_FALSE(connects(reinterpret_cast<const sockaddr*>(&loopback6), sizeof loopback6));

    // Every other address of this machine's interfaces.
    ifaddrs* list = nullptr;
    ASSERT_EQ(::getifaddrs(&list), 0);
    int tried = 0;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr ||
            (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6))
            continue;
        if (i->ifa_addr->sa_family == AF_INET) {
            sockaddr_in a = *reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            if (a.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) continue;
            a.sin_port = htons(static_cast<std::uint16_t>(run.port()));
            EXPECT_FALSE(connects(reinterpret_cast<const sockaddr*>(&a), sizeof a)) << i->ifa_name;
        } else {
            sockaddr_in6 a = *reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
            a.sin6_port = htons(static_cast<std::uint16_t>(run.port()));
            EXPECT_FALSE(connects(reinterpret_cast<const sockaddr*>(&a), sizeof a)) << i->ifa_name;
        }
        ++tried;
    }
    ::freeifaddrs(list);
    std::cout << "tried " << tried << " other interface addresses\n";

    EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
    EXPECT_EQ(run.finish().status, 0);
}

// --- configuration -------------------------------------------------------------------------------

// A port that was free a moment ago.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST_F(WebProgram, ThePortComesFromTheConfigurationFile) {
    const int port = free_port();
    dir_.write("VECTOWB.CFG", "-p " + std::to_string(port) + "\n");
    {
        WebRun run(dir_, {"axes.dat", "-ll"});
        ASSERT_TRUE(run.started()) << run.start_err();
        EXPECT_EQ(run.port(), port);
        EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
        EXPECT_EQ(run.finish().status, 0);
    }
    dir_.write("other.cfg", "-p 0\n");
    {
        WebRun run(dir_, {"axes.dat", "-ll", "&other.cfg"});
        ASSERT_TRUE(run.started()) << run.start_err();
        EXPECT_NE(run.port(), port);
        EXPECT_EQ(web_post(run.port(), "/key" + query(run), "Q").status, 204);
        EXPECT_EQ(run.finish().status, 0);
    }
    for (const char* bad : {"70000", "-1", "80x"}) {
        SCOPED_TRACE(bad);
        dir_.write("VECTOWB.CFG", std::string("-p ") + bad + "\n");
        const RunResult r =
            run_program(orbel_program_path("orbel-web"), {"axes.dat", "-ll"}, in_dir(dir_.path()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  std::string("illegal parameter ") + bad + " in configuration file VECTOWB.CFG\n");
    }
}

// A port in use already: one message, status 1.
TEST_F(WebProgram, APortInUseEndsTheRun) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    const int port = ntohs(a.sin_port);
    dir_.write("VECTOWB.CFG", "-p " + std::to_string(port) + "\n");
    const RunResult r =
        run_program(orbel_program_path("orbel-web"), {"axes.dat", "-ll"}, in_dir(dir_.path()));
    ::close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, hint);
    EXPECT_EQ(r.err, "can't listen on 127.0.0.1 port " + std::to_string(port) + "\n");
}

}  // namespace
