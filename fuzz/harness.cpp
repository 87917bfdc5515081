// The shared part of every fuzz target; see harness.h.
#include "fuzz/harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "device/output.h"

void orbel_fuzz_exit(int status) {
    throw FuzzExit{status};
}

namespace {

std::string work_dir;  // the private working directory, removed when the fuzzer ends
std::vector<std::FILE*> open_outputs;
std::size_t output_bytes = 0;
std::size_t outputs_created = 0;

ssize_t discard_write(void*, const char*, std::size_t size) {
    output_bytes += size;
    return static_cast<ssize_t>(size);
}

// The cookie is a slot holding the stream itself, filled in once fopencookie has made it.
int forget_output(void* cookie) {
    auto* slot = static_cast<std::FILE**>(cookie);
    open_outputs.erase(std::remove(open_outputs.begin(), open_outputs.end(), *slot),
                       open_outputs.end());
    delete slot;
    return 0;
}

}  // namespace

// Replaces the real creation of the output (device/output.cpp is not linked here): a name that
// could not be opened anywhere fails as it would, every other name gets a stream that discards.
std::FILE* dev_create_output(const std::string& name, dev_line_ends) {
    if (name.empty() || name.back() == '/' || name.size() > 4095) return nullptr;
    cookie_io_functions_t io{};
    io.write = discard_write;
    io.close = forget_output;
    auto* slot = new std::FILE*(nullptr);
    std::FILE* file = fopencookie(slot, "w", io);
    if (file == nullptr) {
        delete slot;
        return nullptr;
    }
    *slot = file;
    open_outputs.push_back(file);
    ++outputs_created;
    return file;
}

void fuzz_close_outputs() {
    const std::vector<std::FILE*> still_open = open_outputs;
    for (std::FILE* f : still_open)
        std::fclose(f);
}

std::size_t fuzz_outputs_created() {
    return outputs_created;
}

std::size_t fuzz_outputs_open() {
    return open_outputs.size();
}

std::size_t fuzz_output_bytes() {
    return output_bytes;
}

void fuzz_begin() {
    static bool ready = false;
    if (!ready) {
        ready = true;
        // In memory where the system has it: every input writes a few small files.
        struct stat shm {};
        std::string dir =
            ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && ::access("/dev/shm", W_OK) == 0
                ? "/dev/shm/orbel-fuzz-XXXXXX"
                : "/tmp/orbel-fuzz-XXXXXX";
        if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) {
            std::perror("fuzz working directory");
            std::abort();
        }
        work_dir = dir;
        std::atexit([] { std::filesystem::remove_all(work_dir); });
        // Before any driver starts the font map (see fuzz/fonts.conf); a configuration the
        // caller names is kept.
        ::setenv("FONTCONFIG_FILE", ORBEL_FUZZ_FONTS_CONF, 0);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    }
    output_bytes = 0;
    outputs_created = 0;
}

std::string fuzz_write_file(const std::string& name, std::string_view content) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) {
        std::perror(name.c_str());
        std::abort();
    }
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return name;
}

void fuzz_feed_stdin(std::string_view content) {
    fuzz_write_file("stdin.txt", content);
    if (std::freopen("stdin.txt", "r", stdin) == nullptr) {
        std::perror("stdin.txt");
        std::abort();
    }
}

std::vector<std::string_view> fuzz_split(std::string_view data, std::string_view separator,
                                         std::size_t max_parts) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < max_parts) {
        const std::size_t at = data.find(separator);
        if (at == std::string_view::npos) break;
        parts.push_back(data.substr(0, at));
        data.remove_prefix(at + separator.size());
    }
    parts.push_back(data);
    return parts;
}

std::vector<std::string> fuzz_option_words(std::string_view text, std::size_t max_words) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i <= text.size() && words.size() < max_words; ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if (c != ' ' && c != '\t' && c != '\n') {
            word.push_back(c);
            continue;
        }
        if (!word.empty() && word[0] == '-') words.push_back(word);
        word.clear();
    }
    return words;
}

void fuzz_check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
}

// The outputs given above never fail: closing one only forgets it.
void dev_close_output(std::FILE* out) {
    std::fclose(out);
}

void dev_abandon_output(std::FILE* out) {
    std::fclose(out);
}
