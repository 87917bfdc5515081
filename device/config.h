// The driver configuration file reader.
//
// A driver describes its settings as a table of cfg_param entries ended by an entry whose key is
// 0, and calls cfg_read once in dev_open, before its dialogue. The reader matches key tokens
// ("+k" or "-k": "+" makes the dialogue ask, "-" takes the value without asking) against the
// table and stores the values that follow where the table says. It knows nothing of what the
// settings mean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum cfg_type : std::int16_t {
    cfg_integer = 1,    // values: std::int16_t[]; a count-0 entry is a yes/no setting
    cfg_character = 2,  // values: char[]
    cfg_string = 3,     // values: std::string[], new copies of the tokens, owned by the driver
    cfg_skip = 4,       // consumes `count` value tokens and stores nothing
    cfg_real = 5,       // values: double[]
};

struct cfg_param {
    char key;            // compared case-sensitively with the second character of a token
    std::int16_t type;   // a cfg_type
    std::int16_t* ask;   // set to 1 by "+", 0 by "-"; may be null
    void* values;        // first element of the value array; an entry without one never matches
    std::int16_t count;  // number of value tokens after the key token
};

// Reads the configuration file `name` into `table`. When name is null the reader returns at
// once. `path_list` (may be null) holds directories separated by ";", tried after the bare name.
// `buffer_size` is the size of the work buffer the original drivers pass (80): the file is read
// in pieces of buffer_size - 1 characters, each treated as a line. A missing file is no error.
// An illegal parameter ends the program through cfg_illegal; a file that exists but cannot be
// read (a directory, no read permission) ends it with "can't read configuration file %s\n",
// naming the file as it was found, on the standard error stream and status 1.
void cfg_read(const char* name, const char* path_list, cfg_param* table, std::size_t buffer_size);

// Writes "illegal parameter %s in configuration file %s\n" on the standard error stream and ends
// the program with status 1.
[[noreturn]] void cfg_illegal(const std::string& token, const std::string& file_name);
