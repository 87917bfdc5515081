// The driver configuration file reader.
//
// A driver describes its settings as a table of typed cfg_param entries, made with the cfg_*
// functions below, and calls cfg_read_device_file once in dev_open, before its dialogue. The
// reader matches key tokens ("+k" or "-k": "+" makes the dialogue ask, "-" takes the value
// without asking) against the table and stores the values that follow where the table says. It
// knows nothing of what the settings mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

// A yes/no setting: the key token alone, "+k-" or "-k-" for no, any other form for yes.
struct cfg_yes_no_value {
    std::int16_t* value;
};

// A key whose value tokens are consumed and not stored (none for a key that only sets its ask
// flag).
struct cfg_skipped_values {
    std::int16_t count;
};

// Where an entry's values go; a span's size is the number of value tokens after the key token.
// Integers keep the leading decimal integer of their token, limited to 16 bits; characters the
// token's first character; strings a copy of the token, owned by the driver; reals the leading
// real number of the token (none gives 0).
using cfg_values = std::variant<cfg_yes_no_value, cfg_skipped_values, std::span<std::int16_t>,
                                std::span<char>, std::span<std::string>, std::span<double>>;

struct cfg_param {
    char key;           // compared case-sensitively with the second character of a token
    std::int16_t* ask;  // set to 1 by "+", 0 by "-"; may be null
    cfg_values values;
};

// The entries. `ask` may be null.

// Values of one kind, stored by the kind of `values`: an array of 16-bit integers, characters,
// strings or doubles (as many value tokens as it has elements), or a single one of them.
template <class Values>
cfg_param cfg_value(char key, std::int16_t* ask, Values& values) {
    if constexpr (std::is_array_v<Values>) {
        return {key, ask, std::span<std::remove_extent_t<Values>>(values)};
    } else {
        return {key, ask, std::span<Values>(&values, 1)};
    }
}
inline cfg_param cfg_yes_no(char key, std::int16_t* ask, std::int16_t& value) {
    return {key, ask, cfg_yes_no_value{&value}};
}
inline cfg_param cfg_skip(char key, std::int16_t* ask, std::int16_t count) {
    return {key, ask, cfg_skipped_values{count}};
}
// A key that only sets its ask flag, such as "+w" beside "+s width height".
inline cfg_param cfg_ask_only(char key, std::int16_t* ask) {
    return cfg_skip(key, ask, 0);
}

// Where the name came from: a file the user named ("&name") that is not read is told on the
// standard error stream, once, with the reason; a driver's default file that is missing is not.
enum class cfg_origin : std::uint8_t { default_name, named };

// Reads the configuration file `name` into `table`. When name is null the reader returns at
// once. `path_list` (may be null) holds directories separated by ";", tried after the bare name.
// `buffer_size` is the size of the work buffer the original drivers pass (80): the file is read
// in pieces of buffer_size - 1 characters, each treated as a line, and of a name longer than
// (buffer_size - 2) / 2 characters only its first buffer_size - 2 - length characters are tried.
// A missing file is no error. When the user named the file (origin named), a file not found,
// or a name cut to fit the buffer, is told once on the standard error stream as "configuration
// file %s not read: %s\n" with the name and why ("it does not exist", "it cannot be opened
// (<the system's reason>)", or "its name has more than 39 characters" with the drivers' 80), and
// the reading goes on as for any name. An illegal parameter ends the program through cfg_illegal; a
// file that exists but cannot be read (a directory, no read permission) ends it with "can't read
// configuration file %s\n", naming the file as it was found, on the standard error stream and
// status 1.
void cfg_read(const char* name, const char* path_list, std::span<const cfg_param> table,
              std::size_t buffer_size, cfg_origin origin = cfg_origin::default_name);

// The drivers' reading of their file: `named`, the one the user named (the driver passes
// dev_config_file), else `default_name`; an empty name reads no file. No path list, the work
// buffer of 80 characters. Returns the name used, for a driver's later cfg_illegal and for the
// drivers that keep it in dev_config_file.
std::string cfg_read_device_file(const std::optional<std::string>& named,
                                 std::span<const cfg_param> table, const char* default_name);

// Writes "illegal parameter %s in configuration file %s\n" on the standard error stream and ends
// the program with status 1.
[[noreturn]] void cfg_illegal(const std::string& token, const std::string& file_name);
