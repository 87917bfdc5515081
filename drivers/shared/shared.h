// Routines shared by the plotter and printer drivers (DMP, LIPS 10, HP-GL).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// Chooses, announces and opens the output: the configured name (key "f") if there is one, else
// the environment variable PLOT_PORT, else default_output_name up to its first "." with
// `extension` appended. With `ask_file` set the user is asked for the name
// ("Enter output file                        (default %s): "), otherwise the name is announced
// ("\noutput written to %s\n"). Ends the program with "can't open output file %s" and status 1
// when the output cannot be opened. Returns the open stream, owned by the caller.
std::FILE* select_output(const char* extension, const std::optional<std::string>& configured_name,
                         std::int16_t ask_file);

// Rewrites a setup string in place: "$e" becomes the escape character; a backslash before "n",
// "t" or "r" becomes line feed, tab or carriage return, before any other character that
// character; a backslash at the very end is dropped.
void expand_setup_escapes(std::string& text);
