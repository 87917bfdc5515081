// The Debian package of the release build, read as Debian's own tools read it and never
// installed: dpkg-deb lists its files and gives its fields, lintian checks it, and the package
// unpacked into a temporary directory runs its orbel-ps on its example data and man opens its
// pages. The package is made by the test orbel_package_build before these run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/ps_decode.h"

namespace fs = std::filesystem;

namespace {

RunResult shell(const std::string& command) {
    return run_program("/bin/sh", {"-c", command});
}

std::string sh_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The leaf names of the source folder `dir` (relative to the tree) that end in `extension`
// (every file when empty).
std::vector<std::string> source_files(const std::string& dir, const std::string& extension) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(ORBEL_SOURCE_DIR) / dir))
        if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The program's version as its banner prints it ("ORBEL   version 1.03, ...").
std::string banner_version() {
    RunResult usage = run_program(orbel_ps_path(), {"?"});
    std::smatch m;
    const std::regex banner(R"(^ORBEL   version (\S+), )");
    return std::regex_search(usage.out, m, banner) ? m[1].str() : "";
}

class Package : public ::testing::Test {
   protected:
    void SetUp() override {
        if (std::string(ORBEL_BUILD_TYPE) != "Release")
            GTEST_SKIP() << "the Debian package is made from the release build "
                            "(scripts/package.sh); this build is "
                         << ORBEL_BUILD_TYPE;
        for (const auto& entry : fs::directory_iterator(ORBEL_PACKAGE_DIR))
            if (entry.path().extension() == ".deb") debs_.push_back(entry.path());
        ASSERT_EQ(debs_.size(), 1u) << "one package in " << ORBEL_PACKAGE_DIR;
        deb_ = debs_.front();
    }

    // dpkg-deb -f: the value of control field `name`, continuation lines included.
    std::string field(const std::string& name) const {
        RunResult r = run_program("/usr/bin/dpkg-deb", {"-f", deb_.string(), name});
        EXPECT_EQ(r.status, 0) << r.err;
        return trimmed(r.out);
    }

    // Unpacks the package's files into `dir` (dpkg-deb -x).
    void unpack(const fs::path& dir) const {
        RunResult r = run_program("/usr/bin/dpkg-deb", {"-x", deb_.string(), dir.string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    std::vector<fs::path> debs_;
    fs::path deb_;
};

TEST_F(Package, IsNamedAfterTheVersionAndTheArchitectureAsTheReadmeSays) {
    const std::string version = banner_version();
    ASSERT_FALSE(version.empty());
    const std::string arch = trimmed(shell("dpkg --print-architecture").out);
    EXPECT_EQ(deb_.filename().string(), "orbel_" + version + "-1_" + arch + ".deb");

    std::ifstream readme(ORBEL_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << readme.rdbuf();
    const std::string install =
        "sudo apt install ./build/release/orbel_" + version + "-1_amd64.deb";
    EXPECT_NE(text.str().find(install), std::string::npos) << install;
}

// The items of a relation field ("a, b | c, d"), alternatives kept together: {"a", "b | c", "d"}.
std::set<std::string> relation_items(const std::string& field_text) {
    std::set<std::string> items;
    std::istringstream in(field_text);
    for (std::string item; std::getline(in, item, ',');) {
        std::string joined;
        for (const std::string& w : words_of(item))
            joined += (joined.empty() ? "" : " ") + w;
        if (!joined.empty()) items.insert(joined);
    }
    return items;
}

// The font packages of doc/palette.md's table, by the field that declares them: a row
// "| Arabic, Hebrew | `fonts-dejavu-core` | Recommends |", alternatives written "`a` or `b`".
std::map<std::string, std::set<std::string>> documented_fonts() {
    std::ifstream in(ORBEL_SOURCE_DIR "/doc/palette.md");
    std::map<std::string, std::set<std::string>> fields;
    const std::regex row(R"(^\|[^|]+\| (`fonts-[^|]+) \| (Recommends|Suggests) \|$)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        std::string packages = m[1];
        packages = std::regex_replace(packages, std::regex("` or `"), " | ");
        packages.erase(std::remove(packages.begin(), packages.end(), '`'), packages.end());
        fields[m[2]].insert(packages);
    }
    return fields;
}

TEST_F(Package, HasTheFieldsOfTheProject) {
    const std::string version = banner_version();
    EXPECT_EQ(field("Package"), "orbel");
    EXPECT_EQ(field("Version"), version + "-1");
    EXPECT_EQ(field("Architecture"), trimmed(shell("dpkg --print-architecture").out));
    EXPECT_EQ(field("Section"), "graphics");
    EXPECT_TRUE(std::regex_match(field("Maintainer"), std::regex(R"([^<>]+ <[^<>@ ]+@[^<>@ ]+>)")))
        << field("Maintainer");
    // The label fonts, a package for each script, as the palette page lists them.
    const auto fonts = documented_fonts();
    ASSERT_EQ(fonts.size(), 2u) << "rows for Recommends and Suggests in doc/palette.md";
    for (const auto& [name, packages] : fonts) {
        EXPECT_EQ(relation_items(field(name)), packages) << name << ": " << field(name);
    }
    EXPECT_TRUE(fonts.at("Recommends").count("fonts-urw-base35"));
    // A short description on the field's line, a long one of several lines below it.
    const std::vector<std::string> description = lines_of(field("Description"));
    ASSERT_GE(description.size(), 3u);
    EXPECT_FALSE(description[0].empty());
    for (std::size_t i = 1; i < description.size(); ++i)
        EXPECT_EQ(description[i].rfind(" ", 0), 0u) << description[i];

    // The Debian changelog's latest entry is this version, by this maintainer.
    TempDir root;
    unpack(root.path());
    const std::string changelog =
        sh_quoted((root.path() / "usr/share/doc/orbel/changelog.Debian.gz").string());
    for (const char* name : {"Version", "Maintainer"}) {
        RunResult entry = shell("gzip -dc " + changelog + " | dpkg-parsechangelog -l - -S " + name);
        EXPECT_EQ(entry.status, 0) << entry.err;
        EXPECT_EQ(trimmed(entry.out), field(name));
    }
}

// Every shared library that an executable of the package names (NEEDED) is found where the
// loader finds it, the Debian package that owns that file is asked of dpkg, and Depends must
// name it: a dependency lost or hard-coded wrong shows here.
TEST_F(Package, DependsNamesThePackagesOfEveryLinkedLibrary) {
    // "libc6 (>= 2.36), libcairo2 (>= 1.2.4), ...": the package names, alternatives too.
    std::set<std::string> depends;
    std::string field_text = field("Depends");
    std::replace(field_text.begin(), field_text.end(), '|', ',');
    std::istringstream items(field_text);
    for (std::string item; std::getline(items, item, ',');) {
        const std::vector<std::string> w = words_of(item);
        if (!w.empty()) depends.insert(w[0]);
    }
    ASSERT_FALSE(depends.empty());

    TempDir root;
    unpack(root.path());
    std::map<std::string, std::string> library_path;  // soname -> file the loader takes
    std::set<std::string> needed;
    for (const auto& entry : fs::directory_iterator(root.path() / "usr/bin")) {
        const std::string exe = sh_quoted(entry.path().string());
        RunResult elf =
            shell("readelf -d " + exe + " | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'");
        ASSERT_EQ(elf.status, 0) << elf.err;
        for (const std::string& soname : words_of(elf.out))
            needed.insert(soname);
        RunResult ldd = shell("ldd " + exe);
        ASSERT_EQ(ldd.status, 0) << ldd.out << ldd.err;
        for (const std::string& line : lines_of(ldd.out)) {
            std::smatch m;
            static const std::regex mapped(R"(^\s*(\S+) => (/\S+) )");
            static const std::regex direct(R"(^\s*(/\S+/([^/\s]+)) )");
            if (std::regex_search(line, m, mapped))
                library_path[m[1]] = m[2];
            else if (std::regex_search(line, m, direct))
                library_path[m[2]] = m[1];
        }
    }
    ASSERT_FALSE(needed.empty());
    for (const std::string& soname : needed) {
        SCOPED_TRACE(soname);
        ASSERT_TRUE(library_path.count(soname)) << "the loader does not find it";
        // dpkg knows a file by the path its package ships, with or without the /usr of a
        // merged /usr.
        std::string path = library_path[soname];
        const std::string other = path.rfind("/usr/", 0) == 0 ? path.substr(4) : "/usr" + path;
        RunResult owner =
            shell("dpkg -S " + sh_quoted(path) + " 2>/dev/null || dpkg -S " + sh_quoted(other) +
                  " 2>/dev/null || dpkg -S " + sh_quoted(fs::canonical(path).string()));
        ASSERT_EQ(owner.status, 0) << owner.err;
        // "libcairo2:amd64: /usr/lib/x86_64-linux-gnu/libcairo.so.2"
        const std::string packages = owner.out.substr(0, owner.out.find(": "));
        bool named = false;
        std::istringstream in(packages);
        for (std::string p; std::getline(in, p, ',');) {
            p = words_of(p).at(0);
            named = named || depends.count(p.substr(0, p.find(':')));
        }
        EXPECT_TRUE(named) << packages << " missing from Depends: " << field("Depends");
    }
}

TEST_F(Package, HoldsEveryExecutablePageNoteExampleAndCompletion) {
    RunResult list = run_program("/usr/bin/dpkg-deb", {"-c", deb_.string()});
    ASSERT_EQ(list.status, 0) << list.err;
    // "-rwxr-xr-x root/root  345888 2026-12-25 08:26 ./usr/bin/orbel-ps"
    std::map<std::string, std::string> modes, targets;
    for (const std::string& line : lines_of(list.out)) {
        const std::vector<std::string> w = words_of(line);
        ASSERT_GE(w.size(), 6u) << line;
        EXPECT_EQ(w[1], "root/root") << line;
        modes[w[5]] = w[0];
        if (w.size() == 8 && w[6] == "->") targets[w[5]] = w[7];
    }
    auto expect_file = [&](const std::string& path, const std::string& mode) {
        ASSERT_TRUE(modes.count(path)) << path << " missing from\n" << list.out;
        EXPECT_EQ(modes[path], mode) << path;
    };
    const std::string doc = "./usr/share/doc/orbel/";
    for (const std::string& exe : words_of(ORBEL_EXECUTABLE_NAMES)) {
        expect_file("./usr/bin/" + exe, "-rwxr-xr-x");
        expect_file("./usr/share/bash-completion/completions/" + exe, "lrwxrwxrwx");
        EXPECT_EQ(targets["./usr/share/bash-completion/completions/" + exe], "orbel");
    }
    expect_file("./usr/share/bash-completion/completions/orbel", "-rw-r--r--");
    // `orbel`, the usage text's name, is a second name of orbel-tty.
    expect_file("./usr/bin/orbel", "lrwxrwxrwx");
    EXPECT_EQ(targets["./usr/bin/orbel"], "orbel-tty");
    for (const std::string& page : source_files("doc", ".1"))
        expect_file("./usr/share/man/man1/" + page + ".gz", "-rw-r--r--");
    for (const std::string& note : source_files("doc", ".md"))
        expect_file(doc + note, "-rw-r--r--");
    for (const std::string& example : source_files("examples", ""))
        expect_file(doc + "examples/" + example, "-rw-r--r--");
    for (const char* file : {"README.md", "copyright", "changelog.Debian.gz"})
        expect_file(doc + file, "-rw-r--r--");
    for (const auto& [path, mode] : modes) {
        if (mode[0] == 'd') {
            EXPECT_EQ(mode, "drwxr-xr-x") << path;
        }
    }
}

TEST_F(Package, LintianFindsNoError) {
    RunResult lintian = run_tool("lintian", "lintian", {deb_.string()});
    EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
    for (const std::string& line : lines_of(lintian.out))
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
}

TEST_F(Package, UnpackedItDrawsItsExampleAndManOpensItsPages) {
    TempDir root, work;
    unpack(root.path());
    const fs::path doc = root.path() / "usr/share/doc/orbel";
    fs::copy_file(doc / "examples/cities.dat", work.path() / "cities.dat");
    RunResult run = run_program((root.path() / "usr/bin/orbel-ps").string(),
                                {"cities.dat", "-ll", "-f", "-m", "-13"}, in_dir(work.path()));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    PsDocument ps = ps_decode(work.read("cities.ps"));
    EXPECT_EQ(ps.error, "");
    EXPECT_TRUE(ps.page_shown);
    EXPECT_FALSE(ps.picture.segments.empty());
    std::set<std::string> labels;
    for (const PictureText& t : ps.picture.texts)
        labels.insert(t.text);
    EXPECT_TRUE(labels.count("London") && labels.count("Cape Town")) << ps.picture.texts.size();

    RunOptions plain;
    plain.env = {{"MANPAGER", "cat"}, {"PAGER", "cat"}, {"MANWIDTH", "80"}};
    plain.unset_env = {"MANPATH"};
    int pages = 0;
    for (const auto& entry : fs::directory_iterator(root.path() / "usr/share/man/man1")) {
        const std::string name = entry.path().stem().stem().string();  // orbel-ps.1.gz
        SCOPED_TRACE(name);
        RunResult man = run_program("/usr/bin/man", {"-l", entry.path().string()}, plain);
        EXPECT_EQ(man.status, 0) << man.err;
        EXPECT_EQ(man.err, "");
        EXPECT_NE(man.out.find("NAME\n       " + name), std::string::npos) << man.out;
        ++pages;
    }
    EXPECT_EQ(pages, static_cast<int>(source_files("doc", ".1").size()));
}

// Installed, bash-completion finds the completion by the command's name in
// <data dir>/bash-completion/completions when the command is first completed; here the data
// dir is the unpacked package's usr/share.
TEST_F(Package, UnpackedBashCompletionLoadsTheCompletionOfEveryExecutable) {
    TempDir root;
    unpack(root.path());
    std::vector<std::string> names = words_of(ORBEL_EXECUTABLE_NAMES);
    names.push_back("orbel");
    std::string script = "source /usr/share/bash-completion/bash_completion || exit 97\n";
    for (const std::string& exe : names)
        script += "__load_completion " + exe + " && complete -p " + exe + "\n";
    RunOptions options;
    options.env = {{"XDG_DATA_DIRS", (root.path() / "usr/share").string()}};
    RunResult bash = run_program("/bin/bash", {"--norc", "--noprofile", "-c", script}, options);
    EXPECT_EQ(bash.status, 0) << bash.err;
    std::string expected;
    for (const std::string& exe : names)
        expected += "complete -F _orbel " + exe + "\n";
    EXPECT_EQ(bash.out, expected);
}

// Made twice from the same build, the package has the same bytes: nothing in it (a time stamp,
// a name, an order) depends on when or where it was made.
TEST_F(Package, MadeTwiceHasTheSameBytes) {
    std::vector<fs::path> again;
    for (const auto& entry : fs::directory_iterator(ORBEL_PACKAGE_AGAIN_DIR))
        if (entry.path().extension() == ".deb") again.push_back(entry.path());
    ASSERT_EQ(again.size(), 1u) << "one package in " << ORBEL_PACKAGE_AGAIN_DIR;
    EXPECT_EQ(again.front().filename(), deb_.filename());
    RunResult cmp = run_program("/usr/bin/cmp", {deb_.string(), again.front().string()});
    EXPECT_EQ(cmp.status, 0) << cmp.out << cmp.err;
}

// Every gzipped file of the package (the manual pages, the changelog) carries neither the name
// nor the time stamp of the file it was made from (gzip -n): its header's flags have no FNAME
// bit and its MTIME is 0, as lintian's package-contains-timestamped-gzip asks.
TEST_F(Package, ItsGzippedFilesCarryNoNameNorTimeStamp) {
    TempDir root;
    unpack(root.path());
    int gzipped = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".gz") continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        unsigned char header[10] = {};
        in.read(reinterpret_cast<char*>(header), sizeof header);
        ASSERT_EQ(in.gcount(), 10);
        EXPECT_EQ(header[0], 0x1f);
        EXPECT_EQ(header[1], 0x8b);
        EXPECT_EQ(header[3] & 0x08, 0) << "FNAME set: the original name is stored";
        EXPECT_EQ(header[4] | header[5] | header[6] | header[7], 0) << "MTIME set";
        ++gzipped;
    }
    EXPECT_EQ(gzipped, static_cast<int>(source_files("doc", ".1").size()) + 1);
}

}  // namespace
