// The driver configuration file reader: key tokens "+k" / "-k" followed by their value tokens,
// stored where the driver's cfg_param table says.
#include "device/config.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "device/console.h"

namespace {

// The reader's one state record: the open file and the piece of it being split into tokens.
struct ConfigReader {
    std::FILE* file = nullptr;
    std::size_t piece_max = 79;  // characters per piece: the work buffer's size - 1
    std::string piece;           // the current piece, cut at its comment
    std::size_t next = 0;        // where the search for the next token starts in `piece`
    std::string file_name;       // the candidate that was opened
};

ConfigReader cfg;

// Blanks, tabs and line ends separate tokens. A carriage return counts as one too, so the CR of
// a CR LF line end never sticks to the last token of a line.
bool cfg_separator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads the next piece: up to a line end (kept) or piece_max characters, whichever comes first,
// then cut at a NUL byte (the piece is text) and at its first ";". False at end of file.
bool cfg_read_piece() {
    cfg.piece.clear();
    cfg.next = 0;
    int c = 0;
    while (cfg.piece.size() < cfg.piece_max && (c = std::getc(cfg.file)) != EOF) {
        cfg.piece.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    if (cfg.piece.empty()) return false;
    cfg.piece.resize(std::strlen(cfg.piece.c_str()));
    const std::size_t comment = cfg.piece.find(';');
    if (comment != std::string::npos) cfg.piece.resize(comment);
    return true;
}

// Stores the leading decimal integer of a token in a 16-bit value, limited to its range.
std::int16_t cfg_integer_value(const std::string& token) {
    long v = text_to_long(token.c_str());
    if (v > INT16_MAX) v = INT16_MAX;
    if (v < INT16_MIN) v = INT16_MIN;
    return static_cast<std::int16_t>(v);
}

// The number of value tokens that follow the entry's key token.
std::size_t cfg_count(const cfg_param& entry) {
    return std::visit(
        [](const auto& values) -> std::size_t {
            using Values = std::decay_t<decltype(values)>;
            if constexpr (std::is_same_v<Values, cfg_yes_no_value>) {
                return 0;
            } else if constexpr (std::is_same_v<Values, cfg_skipped_values>) {
                return values.count > 0 ? static_cast<std::size_t>(values.count) : 0;
            } else {
                return values.size();
            }
        },
        entry.values);
}

void cfg_store(const cfg_param& entry, std::size_t i, const std::string& token) {
    std::visit(
        [&](const auto& values) {
            using Values = std::decay_t<decltype(values)>;
            if constexpr (std::is_same_v<Values, std::span<std::int16_t>>) {
                values[i] = cfg_integer_value(token);
            } else if constexpr (std::is_same_v<Values, std::span<char>>) {
                values[i] = token[0];
            } else if constexpr (std::is_same_v<Values, std::span<std::string>>) {
                values[i] = token;
            } else if constexpr (std::is_same_v<Values, std::span<double>>) {
                values[i] = text_to_real(token.c_str());
            }  // skipped values are consumed; a yes/no setting has none
        },
        entry.values);
}

// A file the user named and that is not read would otherwise leave the user believing it was.
void cfg_not_read(const char* name, const char* why) {
    std::fflush(stdout);
    std::fprintf(stderr, "configuration file %s not read: %s\n", name, why);
}

// A configuration file that is there but cannot be read would otherwise pass for a missing one,
// and the run would go on with settings the user did not choose.
[[noreturn]] void cfg_unreadable(const std::string& file_name) {
    std::fflush(stdout);
    std::fprintf(stderr, "can't read configuration file %s\n", file_name.c_str());
    std::exit(1);
}

// Opens the first candidate that exists: the name itself, then the name under each element of
// the path list. Null when none does; a candidate that exists but cannot be read ends the program.
std::FILE* cfg_open(const char* name, const char* path_list, std::size_t buffer_size,
                    cfg_origin origin) {
    const std::size_t name_length = std::strlen(name);
    // The candidate is built in a work buffer of buffer_size characters: at most
    // buffer_size - 2 - name_length characters of the name are appended to the prefix (the whole
    // name up to 39 characters with the drivers' 80), and the candidate never grows beyond
    // buffer_size - 1 characters, however long the path element.
    const std::size_t room = buffer_size > name_length + 2 ? buffer_size - 2 - name_length : 0;
    const std::size_t candidate_max = buffer_size > 0 ? buffer_size - 1 : 0;
    const bool told = origin == cfg_origin::named && name_length > room;
    if (told) {
        const std::string why = "its name has more than " +
                                std::to_string(buffer_size > 2 ? (buffer_size - 2) / 2 : 0) +
                                " characters";
        cfg_not_read(name, why.c_str());
    }
    std::string prefix;
    const char* path = path_list;
    for (;;) {
        std::string candidate = prefix;
        candidate.append(name, name_length < room ? name_length : room);
        if (candidate.size() > candidate_max) candidate.resize(candidate_max);
        if (std::FILE* f = std::fopen(candidate.c_str(), "r")) {
            cfg.file_name = candidate;
            return f;
        }
        struct stat info {};
        const int open_error = errno;
        if (::stat(candidate.c_str(), &info) == 0) cfg_unreadable(candidate);  // no permission
        if (path == nullptr || *path == '\0') {
            if (origin == cfg_origin::named && !told) {
                const std::string why =
                    open_error == ENOENT
                        ? std::string("it does not exist")
                        : std::string("it cannot be opened (") + std::strerror(open_error) + ")";
                cfg_not_read(name, why.c_str());
            }
            return nullptr;
        }
        const char* end = std::strchr(path, ';');
        if (end == nullptr) end = path + std::strlen(path);
        prefix.assign(path, end);
        path = *end == ';' ? end + 1 : end;
        if (!prefix.empty() && std::strchr(":\\/", prefix.back()) == nullptr) prefix.push_back('/');
    }
}

// The next token of the open file, reading further pieces as needed. False at end of file.
bool cfg_next_token(std::string& token) {
    for (;;) {
        while (cfg.next < cfg.piece.size() && cfg_separator(cfg.piece[cfg.next]))
            ++cfg.next;
        if (cfg.next < cfg.piece.size()) {
            std::size_t end = cfg.next;
            while (end < cfg.piece.size() && !cfg_separator(cfg.piece[end]))
                ++end;
            token.assign(cfg.piece, cfg.next, end - cfg.next);
            cfg.next = end;
            return true;
        }
        if (!cfg_read_piece()) return false;
    }
}

}  // namespace

void cfg_read(const char* name, const char* path_list, std::span<const cfg_param> table,
              std::size_t buffer_size, cfg_origin origin) {
    if (name == nullptr) return;
    cfg = ConfigReader{};
    cfg.file = cfg_open(name, path_list, buffer_size, origin);
    if (cfg.file == nullptr) return;
    cfg.piece_max = buffer_size > 1 ? buffer_size - 1 : 1;

    std::string token;
    bool more = cfg_next_token(token);
    while (more) {
        if (token[0] != '+' && token[0] != '-') cfg_illegal(token, name);
        const std::int16_t ask = token[0] == '+' ? 1 : 0;
        const char key = token.size() > 1 ? token[1] : '\0';
        const cfg_param* entry = nullptr;
        for (const cfg_param& candidate : table) {
            if (key != '\0' && candidate.key == key) {
                entry = &candidate;
                break;
            }
        }
        if (entry == nullptr) cfg_illegal(token, name);
        if (entry->ask != nullptr) *entry->ask = ask;
        if (const auto* yes_no = std::get_if<cfg_yes_no_value>(&entry->values)) {
            // A third character "-" says no.
            *yes_no->value = token.size() > 2 && token[2] == '-' ? 0 : 1;
        }
        const std::size_t count = cfg_count(*entry);
        for (std::size_t i = 0; i < count; ++i) {
            if (!cfg_next_token(token)) {
                more = false;
                break;
            }
            cfg_store(*entry, i, token);
        }
        if (more) more = cfg_next_token(token);
    }
    // A directory opens but cannot be read, and a read can fail part way.
    if (std::ferror(cfg.file)) cfg_unreadable(cfg.file_name);
    std::fclose(cfg.file);
    cfg.file = nullptr;
}

std::string cfg_read_device_file(const std::optional<std::string>& named,
                                 std::span<const cfg_param> table, const char* default_name) {
    const cfg_origin origin = named ? cfg_origin::named : cfg_origin::default_name;
    std::string name = named.value_or(default_name);
    cfg_read(name.empty() ? nullptr : name.c_str(), nullptr, table, 80, origin);
    return name;
}

void cfg_illegal(const std::string& token, const std::string& file_name) {
    std::fflush(stdout);
    std::fprintf(stderr, "illegal parameter %s in configuration file %s\n", token.c_str(),
                 file_name.c_str());
    std::exit(1);
}
