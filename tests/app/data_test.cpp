// The point data format, the bounds and what the view derives from them, read from small files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "tests/app/args.h"
#include "tests/support/process.h"

namespace {

using Labels = std::vector<std::pair<int, std::string>>;

class ReadPoints : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_run();
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());  // data file names stay short and plain
    }
    void TearDown() override { std::filesystem::current_path(home_); }

    void write(const std::string& name, const std::string& content) { dir_.write(name, content); }

    // read_points as main calls it, with the program name in front.
    static void read(std::vector<std::string> args) {
        args.insert(args.begin(), "orbel");
        Args a(args);
        read_points(a.count(), a.argv());
    }

    static std::vector<Point3> stored() {
        std::vector<Point3> out;
        for (std::size_t i = 0; i < points.px.size(); ++i)
            out.push_back({points.px[i], points.py[i], points.pz[i]});
        EXPECT_EQ(points.last_point, static_cast<int>(out.size()) - 1);
        return out;
    }

    static Labels labels() {
        Labels out;
        EXPECT_EQ(points.label_count, static_cast<int>(points.label_text.size()));
        for (std::size_t i = 0; i < points.label_text.size(); ++i)
            out.emplace_back(points.label_point[i], points.label_text[i]);
        return out;
    }

    static void expect_points(const std::vector<Point3>& want) {
        const auto got = stored();
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 1e-6) << "point " << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-6) << "point " << i;
            EXPECT_NEAR(got[i].z, want[i].z, 1e-6) << "point " << i;
        }
    }

   private:
    TempDir dir_;
    std::filesystem::path home_;
};

TEST_F(ReadPoints, BoxWindowAndDefaultObserver) {
    write("alpha.dat", "0 0 0\n1 2 2\n");
    read({"alpha.dat", "-f"});
    expect_points({{0, 0, 0}, {1, 2, 2}});
    EXPECT_EQ(points.xmax, 1.0);
    EXPECT_EQ(points.ymax, 2.0);
    EXPECT_EQ(points.zmax, 2.0);
    EXPECT_DOUBLE_EQ(app.window_base, 3.0 / 2.0 / 0.72);
    EXPECT_DOUBLE_EQ(app.window_size, app.window_base);
    EXPECT_DOUBLE_EQ(app.height_step, app.window_base);
    const double h = app.height_step;
    EXPECT_DOUBLE_EQ(app.observer.x, 2 * h);
    EXPECT_DOUBLE_EQ(app.observer.y, -2 * std::sqrt(3.0) * h);
    EXPECT_DOUBLE_EQ(app.observer.z, h);
    EXPECT_EQ(app.opt_frame, 1);
    EXPECT_EQ(default_output_name, "alpha.f");
    EXPECT_EQ(points.console_input, 0);
    EXPECT_TRUE(labels().empty());
}

TEST_F(ReadPoints, ScaleFactorAndGivenObserverCoordinates) {
    write("d", "0 0 0\n1 2 2\n");
    read({"d", "-s", "2", "-o", "7"});
    const double h = 3.0 / 2.0 / 0.72 / 2.0;
    EXPECT_DOUBLE_EQ(app.window_size, h);
    EXPECT_DOUBLE_EQ(app.observer.x, 7.0);
    EXPECT_DOUBLE_EQ(app.observer.y, -2 * std::sqrt(3.0) * h);
    EXPECT_DOUBLE_EQ(app.observer.z, h);
    EXPECT_EQ(default_output_name, "d.f");
}

TEST_F(ReadPoints, CommentsBlankLinesLineEndsAndUnreadFields) {
    write("f.dat",
          "; a comment\n"
          "x 5 6\n"      // nothing read on the first line: 0 0 0
          "\n   \t\r\n"  // blank lines
          "1 2 3\r\n"
          " ; remark\n"  // not a comment: repeats the point before
          "4 y 6\n"      // reading stops at y
          "7 8\n"
          ";1 1 1\n");
    read({"f.dat"});
    expect_points({{0, 0, 0}, {1, 2, 3}, {1, 2, 3}, {4, 2, 3}, {7, 8, 3}});
    EXPECT_TRUE(labels().empty());
}

TEST_F(ReadPoints, NonFiniteAndHugeNumbersAreNotRead) {
    write("f.dat",
          "1 2 3\n"
          "nan 5 6\n"
          "7 inf 9\n"
          "1e999 0 0\n"
          "-infinity 0 0\n"
          "1e300 -1e300 1\n");  // finite, beyond single precision: limited to it
    read({"f.dat"});
    expect_points({{1, 2, 3}, {1, 2, 3}, {7, 2, 3}, {7, 2, 3}, {7, 2, 3}, {FLT_MAX, -FLT_MAX, 1}});
    EXPECT_EQ(points.xmax, FLT_MAX);
    EXPECT_TRUE(std::isfinite(app.window_base));
}

TEST_F(ReadPoints, Labels) {
    write("l.dat",
          "0 0 1 north\n"
          "1 2 3 \"two words\" more\n"
          "1 2 3 a b\n"
          "1\t2\t3 tabbed\n"  // only blanks separate the words skipped before a label
          "1 2 3 \"open to the end\n"
          "1 2 3   \n"
          "1 2 3 \"\"\n"
          // The words counted before a label are the space-separated ones, whatever the
          // numbers read from them.
          "1 \t 2 3 tab\n"
          "1,5 2 3 4 comma\n"
          "1 2 3x after\n"
          "1 2 3\vv w\n"
          "  -1.5  +.5  2e1   spaced\n"
          "1 2 3 name\r\n"  // a DOS line end is no part of the label
          "1 2 3 \"open to a DOS end\r\n");
    read({"l.dat"});
    EXPECT_EQ(labels(), (Labels{{0, "north"},
                                {1, "two words"},
                                {2, "a"},
                                {4, "open to the end"},
                                {6, ""},
                                {7, "3"},
                                {8, "4"},
                                {9, "after"},
                                {10, "w"},
                                {11, "spaced"},
                                {12, "name"},
                                {13, "open to a DOS end"}}));
}

TEST_F(ReadPoints, LongitudeLatitude) {
    write("ll.dat", "90 0 east\n0 90\n180 0\nx\n");
    read({"ll.dat", "-ll", "-r", "3"});  // on the unit sphere whatever the radius
    expect_points({{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {-1, 0, 0}});
    EXPECT_EQ(labels(), (Labels{{0, "east"}}));
}

TEST_F(ReadPoints, AutomaticAbscissas) {
    struct Case {
        std::vector<std::string> options;
        std::vector<double> x;
    };
    const Case cases[] = {
        {{"-a"}, {0, 1, 2}},
        {{"-a", "0.5", "10"}, {10, 10.5, 11}},
        {{"-a", "-x", "-4", "4"}, {-4, -3, -2}},
        {{"-x", "-4", "4", "-a", "2"}, {0, 2, 4}},
    };
    for (const auto& c : cases) {
        reset_run();
        write("a.dat", "5 6 one\nq\n8 9\n");
        std::vector<std::string> args = c.options;
        args.push_back("a.dat");
        read(args);
        ASSERT_EQ(points.px.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(points.px[i], c.x[i]) << c.options.back();
        EXPECT_EQ(points.py[1], 5.0f);  // the unread line keeps y and z
        EXPECT_EQ(labels(), (Labels{{0, "one"}}));
    }
}

TEST_F(ReadPoints, BoundsStartAtZeroOrAtTheGivenRange) {
    write("b.dat", "5 1 1\n7 2 2\n");
    read({"b.dat"});
    EXPECT_EQ(points.xmin, 0.0);
    reset_run();
    read({"-x", "5", "7", "b.dat", "-y", "-1", "0"});
    EXPECT_EQ(points.xmin, 5.0);
    EXPECT_EQ(points.xmax, 7.0);
    EXPECT_EQ(points.ymin, -1.0);
    EXPECT_EQ(points.ymax, 2.0);  // the data widen a given range
}

TEST_F(ReadPoints, CubeScaling) {
    write("c.dat", "-2 0 0\n2 1 1\n");
    read({"c.dat", "-s"});
    expect_points({{-0.5, 0, 0}, {0.5, 1, 1}});
    EXPECT_EQ(points.xmin, -0.5);
    EXPECT_EQ(points.xmax, 0.5);
    EXPECT_EQ(points.zmax, 1.0);
    EXPECT_DOUBLE_EQ(app.window_base, std::sqrt(3.0) / 2.0 / 0.72);
}

TEST_F(ReadPoints, CubeScalingLeavesAFlatAxisFlat) {
    write("c.dat", "0 0 0\n0 1 2\n");
    read({"c.dat", "-s"});
    expect_points({{0, 0, 0}, {0, 1, 1}});
    EXPECT_EQ(points.xmax, 0.0);
    EXPECT_TRUE(std::isfinite(app.window_base));
}

TEST_F(ReadPoints, SeveralFilesAreSeparatedByFileBreaks) {
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += std::to_string(i) + " 0 0\n";
    write("one.dat", ten);
    write("two.dat", ten);
    read({"one.dat", "two.dat"});
    EXPECT_EQ(stored().size(), 20u);
    EXPECT_EQ(labels(), (Labels{{9, ""}}));
    EXPECT_EQ(app.opt_break, 1);
    EXPECT_EQ(default_output_name, "one.f");
}

TEST_F(ReadPoints, FileBreaksOfEmptyFilesAndAfterALabel) {
    write("empty.dat", "; nothing\n");
    write("p.dat", "0 0 0\n1 1 1 end\n");
    read({"empty.dat", "empty.dat", "p.dat", "p.dat"});
    // Empty files before the first point end no curve and add no entry; the label at the end of
    // the first p.dat already ends its curve.
    EXPECT_EQ(labels(), (Labels{{1, "end"}, {3, "end"}}));
    EXPECT_EQ(default_output_name, "empty.f");

    // Still a file followed by another: labels end curves, as with -b.
    reset_run();
    read({"empty.dat", "p.dat"});
    EXPECT_EQ(labels(), (Labels{{1, "end"}}));
    EXPECT_EQ(app.opt_break, 1);
}

// An empty first file leaves the labels and the break of the files after it as they are
// without it.
TEST_F(ReadPoints, AnEmptyFirstFileChangesNoLaterEntry) {
    write("e.dat", "");
    write("a.dat", "0 0 0\n1 1 1 one\n2 2 2\n");
    write("b.dat", "3 3 3 two\n4 4 4\n");
    read({"a.dat", "b.dat"});
    const Labels without = labels();
    const std::int16_t break_without = app.opt_break;
    reset_run();
    read({"e.dat", "a.dat", "b.dat"});
    EXPECT_EQ(labels(), without);
    EXPECT_EQ(labels(), (Labels{{1, "one"}, {2, ""}, {3, "two"}}));
    EXPECT_EQ(app.opt_break, break_without);
    EXPECT_EQ(default_output_name, "e.f");
}

TEST_F(ReadPoints, LongLinesAreReadIn199CharacterPieces) {
    const std::string label(300, 'a');
    write("long.dat", "1 2 3 " + label + "\n4 5 6\n");
    read({"long.dat"});
    // The first 199 characters are a line; the rest of the label is a line of its own, a data
    // line whose numbers cannot be read.
    expect_points({{1, 2, 3}, {1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(labels(), (Labels{{0, std::string(193, 'a')}}));
}

TEST_F(ReadPoints, LabelsBeyondTheTableAreDroppedAndThePointsKept) {
    std::string data;
    for (int i = 0; i < 250; ++i)
        data += std::to_string(i) + " 0 0 L" + std::to_string(i) + "\n";
    write("many.dat", data);
    write("more.dat", "0 500 0\n0 0 0\n");
    read({"many.dat", "more.dat"});
    const auto p = stored();
    ASSERT_EQ(p.size(), 252u);
    EXPECT_EQ(p[249].x, 249.0);
    EXPECT_EQ(points.ymax, 500.0);
    const auto l = labels();
    ASSERT_EQ(l.size(), static_cast<std::size_t>(max_labels));
    EXPECT_EQ(l.back(), (std::pair<int, std::string>{199, "L199"}));  // and no file break
}

std::string numbered_lines(int count) {
    std::string data;
    for (int i = 0; i < count; ++i)
        data += std::to_string(i % 10) + " 0 0\n";
    return data;
}

const char* const left_out =
    "only the first 3000 points are plotted: the rest of the data was not read\n";

TEST_F(ReadPoints, DataBeyond3000PointsAreReportedOnce) {
    write("big.dat", numbered_lines(3004));
    write("rest.dat", "; more\n100 100 100\n\n200 200 200\n");
    testing::internal::CaptureStderr();
    read({"big.dat", "rest.dat"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), left_out);
    EXPECT_EQ(stored().size(), static_cast<std::size_t>(max_points));
    EXPECT_EQ(points.xmax, 9.0);  // points not kept do not widen the box
    EXPECT_EQ(labels(), (Labels{{2999, ""}}));
}

// Whether data were left out is known from at most one data line beyond the 3000th point, in
// the same file or a later one; comments, blank lines and empty files are no data.
TEST_F(ReadPoints, ExactlyThreeThousandPointsAreNoLoss) {
    struct Case {
        const char* name;
        std::string first, second;
        bool reported;
    };
    const Case cases[] = {
        {"nothing after", numbered_lines(3000), "", false},
        {"comments and blanks after", numbered_lines(3000) + ";c\n  \n\t\r\n", "; c\n\n", false},
        {"one line more", numbered_lines(3001), "", true},
        {"more in the next file", numbered_lines(3000), "\n7 7 7\n", true},
        {"a piece of a long line", numbered_lines(2999) + "1 1 1 " + std::string(200, 'x'), "",
         true},
    };
    for (const Case& c : cases) {
        reset_run();
        write("a.dat", c.first);
        write("b.dat", c.second);
        testing::internal::CaptureStderr();
        read({"a.dat", "b.dat"});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.reported ? left_out : "") << c.name;
        EXPECT_EQ(points.px.size(), static_cast<std::size_t>(max_points)) << c.name;
    }
}

// Sets (or with nullptr removes) an environment variable for the life of the object.
class ScopedEnv {
   public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() { unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

   private:
    const char* name_;
};

// Lines "i 0 0", the ones from `first_label` on with the label Li.
std::string labelled_lines(int count, int first_label) {
    std::string data;
    for (int i = 0; i < count; ++i) {
        data += std::to_string(i % 100) + " " + std::to_string(i / 100) + " 0";
        if (i >= first_label) {
            data += " L";
            data += std::to_string(i);
        }
        data += '\n';
    }
    return data;
}

// The limits in force: stored points and label entries, and the message that names the limit.
// A NUL byte ends a line's text: what follows it up to the line end is not read. Many lines,
// some cut after their first number and some at their start, so that cut lines lie in every
// block of the source and several in each.
TEST_F(ReadPoints, ANulByteEndsTheLine) {
    ScopedEnv limit("ORBEL_MAX_POINTS", "none");
    std::string data;
    std::vector<Point3> want;
    float y = 0, z = 0;
    for (int i = 0; i < 30000; ++i) {
        const std::string n = std::to_string(i);
        if (i % 13 == 6) {  // nothing before the NUL: a blank line
            data += std::string(1, '\0') + n + " 1 1\n";
            continue;
        }
        if (i % 7 == 3) {  // only the first number, the others as before
            data += n + std::string(1, '\0') + " 9 9 label\n";
        } else {
            data += n + " " + n + " " + n + "\n";
            y = z = static_cast<float>(i);
        }
        want.push_back({static_cast<float>(i), y, z});
    }
    write("nul.dat", data);
    read({"nul.dat"});
    expect_points(want);
    EXPECT_EQ(labels(), Labels{});
}

TEST_F(ReadPoints, LimitsFromTheEnvironment) {
    struct Case {
        const char* points;  // nullptr: unset
        const char* labels;
        int lines, first_label;
        std::size_t kept_points, kept_labels;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, nullptr, 3001, 2700, 3000, 200,
         "only the first 3000 points are plotted: the rest of the data was not read\n"},
        {"10", "3", 12, 0, 10, 3,
         "only the first 10 points are plotted: the rest of the data was not read\n"},
        {"none", "none", 40000, 7000, 40000, 33000, ""},
        {"40000", "33000", 40001, 7000, 40000, 33000,
         "only the first 40000 points are plotted: the rest of the data was not read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points ? c.points : "unset");
        reset_run();
        ScopedEnv points_env("ORBEL_MAX_POINTS", c.points);
        ScopedEnv labels_env("ORBEL_MAX_LABELS", c.labels);
        write("big.dat", labelled_lines(c.lines, c.first_label));
        testing::internal::CaptureStderr();
        read({"big.dat"});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(points.px.size(), c.kept_points);
        EXPECT_EQ(points.last_point, static_cast<long>(c.kept_points) - 1);
        ASSERT_EQ(points.label_text.size(), c.kept_labels);
        EXPECT_EQ(points.label_count, static_cast<long>(c.kept_labels));
        // Every label on its own point, also past index 32767.
        for (std::size_t k = 0; k < c.kept_labels; ++k) {
            const long point = c.first_label + static_cast<long>(k);
            ASSERT_EQ(points.label_point[k], point) << k;
            ASSERT_EQ(points.label_text[k], std::string("L").append(std::to_string(point))) << k;
        }
    }
}

// File breaks are label entries: a lifted label limit keeps every one of them.
TEST_F(ReadPoints, FileBreaksCountAgainstTheLabelLimit) {
    for (const char* limit : {"2", "none"}) {
        reset_run();
        ScopedEnv labels_env("ORBEL_MAX_LABELS", limit);
        for (const char* name : {"a", "b", "c", "d"})
            write(name, "1 1 1\n2 2 2\n");
        read({"a", "b", "c", "d"});
        EXPECT_EQ(labels(), std::string(limit) == "2" ? (Labels{{1, ""}, {3, ""}})
                                                      : (Labels{{1, ""}, {3, ""}, {5, ""}}))
            << limit;
    }
}

// The columns layout against the seed's on the same small files: the points, the label entries
// (an empty text is a break) and what is said of skipped lines.
TEST_F(ReadPoints, ColumnFilesReadBothWays) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> args;
        std::vector<Point3> seed_points;
        Labels seed_labels;
        std::vector<Point3> columns_points;
        Labels columns_labels;
        const char* columns_message;
    };
    const std::string two_curves = "1 0 0\n2 0 0\n\n3 0 0\n4 0 0\n";
    const Case cases[] = {
        {"one blank line",
         two_curves,
         {},
         {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
         {},
         {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
         {{1, ""}},
         ""},
        {"several blank lines, leading and trailing",
         "\n \n1 0 0\n2 0 0\n\n\t\n\r\n3 0 0\n4 0 0\n\n\n",
         {},
         {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
         {},
         {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
         {{1, ""}},
         ""},
        {"comments",
         "# a\n1 0 0\n  # b c d\n;1 1 1\n2 0 0\n",
         {},
         {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}},
         {{2, "d"}},
         {{1, 0, 0}, {2, 0, 0}},
         {},
         ""},
        {"commas and tabs",
         "1,2,3\n4\t5\t6\n7, 8 ,9\n",
         {},
         {{1, 0, 0}, {4, 5, 6}, {7, 5, 6}},
         {},
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
         {},
         ""},
        {"a header and a missing number",
         "lon lat\n0 0\n30\n90 0\n",
         {"-ll"},
         {},
         {},
         {{1, 0, 0}, {0, 1, 0}},
         {},
         "2 data lines skipped: their numbers could not all "
         "be read (the first: f.dat, line 1)\n"},
        {"labels quoted and plain",
         "1 2 3 north\n4 5 6 \"New York, NY\"\n\n7,8,9,\"a, b\"\n",
         {},
         {},
         {},
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
         {{0, "north"}, {1, "New York, NY"}, {2, "a, b"}},
         ""},
        {"automatic abscissas",
         "y z\n1 2\n\n3,4 top\n5\n",
         {"-a"},
         {},
         {},
         {{0, 1, 2}, {1, 3, 4}},
         {{0, ""}, {1, "top"}},
         "2 data lines skipped: their numbers could not all be read (the first: f.dat, line 1)\n"},
        {"one skipped line",
         "1 2 3\n4 5\n6 7 8\n",
         {},
         {},
         {},
         {{1, 2, 3}, {6, 7, 8}},
         {},
         "1 data line skipped: its numbers could not all be read (the first: f.dat, line 2)\n"},
    };
    for (const Case& c : cases) {
        for (const char* layout : {"seed", "columns"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + layout);
            const bool columns = std::string(layout) == "columns";
            if (!columns && c.seed_points.empty()) continue;  // the seed's own tests cover it
            reset_run();
            ScopedEnv env("ORBEL_DATA", layout);
            write("f.dat", c.text);
            std::vector<std::string> args = {"f.dat"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            testing::internal::CaptureStderr();
            read(args);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), columns ? c.columns_message : "");
            expect_points(columns ? c.columns_points : c.seed_points);
            EXPECT_EQ(labels(), columns ? c.columns_labels : c.seed_labels);
        }
    }
}

TEST_F(ReadPoints, ConfigurationArgumentIsNoDataFile) {
    write("p.dat", "0 0 0\n1 1 1\n");
    read({"&first.cfg", "p.dat", "&my.cfg"});
    ASSERT_TRUE(device.dev_config_file.has_value());
    EXPECT_EQ(*device.dev_config_file, "my.cfg");
    EXPECT_EQ(app.data_files, (std::vector<std::string>{"p.dat"}));
}

}  // namespace
