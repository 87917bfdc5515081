// orbel-web over HTTP as its page uses it: the keys reach the key commands, the pictures come
// back as SVG documents, and the server answers no one but its own page.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/outline.h"
#include "tests/support/process.h"
#include "tests/svg/svg_decode.h"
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
    SvgDocument doc = svg_decode(picture.body);
    EXPECT_EQ(doc.error, "");
    return doc;
}

long number_of(const WebAnswer& picture) {
    return std::atol(picture.picture_number.c_str());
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
    EXPECT_NE(page.body.find("<script src=\"/page.js?token=" + run.token() + "\">"),
              std::string::npos);
    EXPECT_EQ(page.body.find("http"), std::string::npos);  // nothing fetched from outside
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
    struct Case {
        const char* why;
        std::string query;
        std::string host;
        int status;
    };
    const Case cases[] = {
        {"no token", "", "", 403},
        {"empty token", "?token=", "", 403},
        {"one digit off", "?token=" + near_miss, "", 403},
        {"a prefix", "?token=" + run.token().substr(0, 16), "", 403},
        {"a wrong token beside", good + "&token=" + near_miss, "", 403},
        {"another site", good, "evil.example:" + port, 403},
        {"rebound name", good, "evil.example", 403},
        {"another port", good, "127.0.0.1:" + std::to_string(run.port() + 1), 403},
        {"no port", good, "127.0.0.1", 403},
        {"localhost", good, "localhost:" + port, 200},
        {"the address", good, "127.0.0.1:" + port, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (const char* path : {"/", "/page.js", "/picture"}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(web_get(run.port(), path + c.query, c.host).status, c.status);
        }
        if (c.status == 403) {
            EXPECT_EQ(web_post(run.port(), "/key" + c.query, "Q", c.host).status, 403);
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
