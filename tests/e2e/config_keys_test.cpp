// Every key of every file driver's configuration, and one letter that the driver does not
// accept, judged by what each does to the setup dialogue: a "-" key switches its question off, a
// "+" key with values offers them as the question's default, and an unknown letter ends the run
// with the message on the standard error stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

struct KeyCase {
    const char* config;                       // the whole configuration file
    std::vector<std::string> shown = {};      // texts of the dialogue, in this order
    std::vector<std::string> not_shown = {};  // texts that must not appear
    const char* answers = "";                 // the standard input (empty: ended at once)
    int status = 0;
    std::string err = "";  // the standard error stream
};

// Runs `program` on alpha.dat in a fresh directory with `config_name` holding each case's file,
// the cases of `shared` first.
void check_keys(const std::string& program, const std::string& config_name,
                const std::vector<KeyCase>& shared, const std::vector<KeyCase>& own) {
    std::vector<KeyCase> cases = shared;
    cases.insert(cases.end(), own.begin(), own.end());
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.config);
        TempDir dir;
        dir.write("alpha.dat", helix_data());
        dir.write(config_name, c.config);
        const RunResult r = run_program(program, {"alpha.dat"}, in_dir(dir.path(), c.answers));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        std::size_t at = 0;
        for (const std::string& piece : c.shown) {
            const std::size_t found = r.out.find(piece, at);
            EXPECT_NE(found, std::string::npos) << "missing, in order: " << piece << "\nin:\n"
                                                << r.out;
            if (found != std::string::npos) at = found + piece.size();
        }
        for (const std::string& piece : c.not_shown)
            EXPECT_EQ(r.out.find(piece), std::string::npos) << "shown: " << piece;
    }
}

std::string illegal(const std::string& key, const std::string& config_name) {
    return "illegal parameter " + key + " in configuration file " + config_name + "\n";
}

const std::string margins_question = "Enter left and top margin in inches";
const std::string size_question = "Enter width and height of plot area in inches";
const std::string orientation_question = "Portrait or landscape orientation?";
const std::string file_question = "Enter output file";
const std::string landscape_maximum = "maximum for landscape orientation, ";
const std::string portrait_maximum = "maximum for portrait orientation,  ";
const std::string velocity_question = "Enter pen velocity";

// The margin, size and orientation keys, which orbel-ps and orbel-li (both on a letter page)
// take alike.
const std::vector<KeyCase> page_printer_keys = {
    {"+o 2 1\n", {"(default 2.000 and 1.000): ", landscape_maximum + "8.750 by 7.150\n"}},
    {"-o 2 1\n", {landscape_maximum + "8.750 by 7.150\n"}, {margins_question}},
    {"-r\n", {landscape_maximum + "9.250 by 7.025\n"}, {margins_question}},
    {"-d\n", {landscape_maximum + "9.250 by 7.025\n"}, {margins_question}},
    {"+s 5 4\n", {"(default, 5.000 by 4.000): "}},
    {"-s 5 4\n", {margins_question}, {size_question}},
    {"-w\n", {margins_question}, {size_question}},
    {"-h\n", {margins_question}, {size_question}},
    {"+p\n", {"('p' or 'l', default p): "}},
};

// The size keys of the drivers whose only question is the size; a run without it tells the
// output alpha.`ending` (alpha.svg) at once.
std::vector<KeyCase> size_keys(const std::string& ending) {
    const std::string written = "\noutput written to alpha." + ending + "\n";
    return {
        {"+s 5 4\n", {"(default, 5.000 by 4.000): "}},
        {"-s 5 4\n", {written}, {size_question}},
        {"-w\n", {written}, {size_question}},
        {"-h\n", {written}, {size_question}},
    };
}

TEST(ConfigurationKeys, PostScript) {
    check_keys(orbel_ps_path(), "VECTOPS.CFG", page_printer_keys,
               {
                   {"-p\n",
                    {portrait_maximum + "6.650 by 9.625\n"},
                    {orientation_question, landscape_maximum}},
                   {"-l\n",
                    {landscape_maximum + "9.250 by 7.025\n"},
                    {orientation_question, portrait_maximum}},
                   // A configured name is taken without the file question, "+" or "-".
                   {"+f named.ps\n", {"\noutput written to named.ps\n"}, {file_question}},
                   {"-f named.ps\n", {"\noutput written to named.ps\n"}, {file_question}},
                   {"-n\n", {}, {orientation_question}, "", 1, illegal("-n", "VECTOPS.CFG")},
               });
}

TEST(ConfigurationKeys, HoustonInstrumentsDmp) {
    const std::string origin_question = "Enter x and y displacement of plot origin in inches";
    const std::string plotter_question = "Enter plotter name:  DMP-29 or DMP-7  (default DMP-29): ";
    check_keys(
        orbel_hi_path(), "VECTOHI.CFG", {},
        {
            {"+o 2 1\n", {"(default 2.00 and 1.00): "}},
            {"-o 2 1\n", {size_question}, {origin_question}},
            {"-r\n", {size_question}, {origin_question}},
            {"+s 5 4\n", {"(default, 5.000 by 4.000): "}},
            {"-s 5 4\n", {origin_question}, {size_question}},
            {"-w\n", {origin_question}, {size_question}},
            {"-h\n", {origin_question}, {size_question}},
            {"+f named.hi\n", {"Enter output file                        (default named.hi): "}},
            {"-f named.hi\n", {"\noutput written to named.hi\n"}, {file_question}},
            // A configured plotter name is taken without asking, "+" or "-"; one that names
            // no model leads to the question.
            {"+n 29\n", {velocity_question}, {plotter_question}},
            {"-n 30\n", {plotter_question, velocity_question}},
            {"+v 4\n", {"(power of 2, default  4 in/sec): "}},
            {"-v 4\n", {origin_question}, {velocity_question}},
            {"-d\n", {}, {plotter_question}, "", 1, illegal("-d", "VECTOHI.CFG")},
        });
}

TEST(ConfigurationKeys, CieLips10) {
    check_keys(
        orbel_li_path(), "VECTOLI.CFG", page_printer_keys,
        {
            // Portrait set without asking, and the landscape flag keeps its 1: neither maximum is
            // shown.
            {"-p\n",
             {"(default, 8.000 by 6.250): "},
             {orientation_question, landscape_maximum, portrait_maximum},
             "\n5 5\n"},
            {"-l\n",
             {landscape_maximum + "9.250 by 7.025\n"},
             {orientation_question, portrait_maximum}},
            {"+f named.li\n", {"Enter output file                        (default named.li): "}},
            {"-f named.li\n", {"\noutput written to named.li\n"}, {file_question}},
            {"-v\n", {}, {orientation_question}, "", 1, illegal("-v", "VECTOLI.CFG")},
        });
}

TEST(ConfigurationKeys, HewlettPackard7470A) {
    check_keys(
        orbel_hp_path(), "VECTOHP.CFG", {},
        {
            {"+o 2 1.5\n", {"(default  2.00 and  1.50): "}},
            {"-o 2 1.5\n", {size_question}, {margins_question}},
            {"-r\n", {size_question}, {margins_question}},
            {"-d\n", {size_question}, {margins_question}},
            {"+s 5 4\n", {"(default, 5.000 by 4.000): "}},
            {"-s 5 4\n", {margins_question}, {size_question}},
            {"-w\n", {margins_question}, {size_question}},
            {"-h\n", {margins_question}, {size_question}},
            {"+f named.hp\n", {"Enter output file                        (default named.hp): "}},
            {"-f named.hp\n", {"\noutput written to named.hp\n"}, {file_question}},
            {"+v 20\n", {"(default 20 cm/sec): "}},
            {"-v 20\n", {margins_question}, {velocity_question}},
            {"-p\n", {}, {velocity_question}, "", 1, illegal("-p", "VECTOHP.CFG")},
        });
}

// The background key of the SVG, PDF and PNG devices: "+b" asks (after the size), "-b" takes the
// value without asking; a value other than white or none is told and white taken.
const std::string background_question = "\nEnter background, white or none          (default ";

TEST(ConfigurationKeys, Svg) {
    check_keys(
        orbel_svg_path(), "VECTOSV.CFG", size_keys("svg"),
        {
            {"+b none\n", {size_question, background_question + "none): "}},
            {"-b none\n", {size_question}, {background_question}},
            {"-b grey\n",
             {"background grey neither white nor none\n", background_question + "white): "}},
            {"+f named.svg\n", {"Enter output file                        (default named.svg): "}},
            {"-f named.svg\n", {"\noutput written to named.svg\n"}, {file_question}},
            {"-o\n", {}, {size_question}, "", 1, illegal("-o", "VECTOSV.CFG")},
        });
}

TEST(ConfigurationKeys, Png) {
    const std::string resolution_question = "Enter resolution in pixels per inch";
    check_keys(
        orbel_program_path("orbel-png"), "VECTOPN.CFG", size_keys("png"),
        {
            {"+f named.png\n", {"Enter output file                        (default named.png): "}},
            {"-f named.png\n", {"\noutput written to named.png\n"}, {file_question}},
            {"+r 300\n", {resolution_question + "      (default 300): ", size_question}},
            {"-r 300\n", {size_question}, {resolution_question}},
            {"+b none\n", {size_question, background_question + "none): "}},
            {"-b none\n", {size_question}, {background_question}},
            {"-o\n", {}, {size_question}, "", 1, illegal("-o", "VECTOPN.CFG")},
        });
}

}  // namespace

// Every question of the page devices, all asked, puts its "(default" at one column, the output
// file question's.
TEST(ConfigurationKeys, ThePageDevicesQuestionsLineUpTheirDefaults) {
    const struct {
        const char* program;
        const char* config_name;
        const char* config;
        int questions;
    } cases[] = {
        {"orbel-svg", "VECTOSV.CFG", "+f a.svg\n+s 8 6.25\n+b white\n", 3},
        {"orbel-pdf", "VECTOPD.CFG", "+f a.pdf\n+s 8 6.25\n+b white\n", 3},
        {"orbel-png", "VECTOPN.CFG", "+f a.png\n+r 150\n+s 8 6.25\n+b white\n", 4},
    };
    const std::size_t column = std::string("Enter output file                        ").size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir dir;
        dir.write("alpha.dat", helix_data());
        dir.write(c.config_name, c.config);
        const RunResult r =
            run_program(orbel_program_path(c.program), {"alpha.dat"}, in_dir(dir.path()));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        int questions = 0;
        std::size_t line_start = 0;
        for (std::size_t at = r.out.find("(default"); at != std::string::npos;
             at = r.out.find("(default", at + 1)) {
            line_start = r.out.rfind('\n', at);
            line_start = line_start == std::string::npos ? 0 : line_start + 1;
            EXPECT_EQ(at - line_start, column) << r.out.substr(line_start, at - line_start + 20);
            ++questions;
        }
        EXPECT_EQ(questions, c.questions) << r.out;
    }
}
