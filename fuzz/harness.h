// What the fuzz targets share: a private working directory, inputs handed to the code under test
// as files and as the standard input, the output files the drivers create, and the reset of each
// subsystem's one state record so that every input runs as a fresh program would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Makes a private temporary directory the current directory (once), sends the program's
// standard output to /dev/null and, unless FONTCONFIG_FILE is set, makes fuzz/fonts.conf the
// font configuration. Call at the start of every input.
void fuzz_begin();

// Writes `content` to the file `name` in the working directory; returns the name.
std::string fuzz_write_file(const std::string& name, std::string_view content);

// Makes `content` the standard input, from its start.
void fuzz_feed_stdin(std::string_view content);

// Splits `data` at each occurrence of `separator` into at most `max_parts` parts (the last part
// keeps the rest).
std::vector<std::string_view> fuzz_split(std::string_view data, std::string_view separator,
                                         std::size_t max_parts);

// The words of `text` (parted by blanks, tabs and line ends) that begin with "-", the options of
// a fuzzed command line; at most `max_words` of them.
std::vector<std::string> fuzz_option_words(std::string_view text, std::size_t max_words);

// Closes the output a driver opened and did not close because the run ended early. Output files
// are never created on disk: dev_create_output gives a stream that counts and discards, so no
// name from an input can touch the file system.
void fuzz_close_outputs();
// How many outputs were created since fuzz_begin.
std::size_t fuzz_outputs_created();
// How many outputs are open now.
std::size_t fuzz_outputs_open();
// Bytes written to the outputs since fuzz_begin.
std::size_t fuzz_output_bytes();

// Stops the fuzzer with a message when `condition` is false: a broken invariant is a finding.
void fuzz_check(bool condition, const char* what);

// Restores the initial state of the console reader, the configuration reader and the linked
// driver (each defined beside the code it resets).
void fuzz_reset_console();
void fuzz_reset_config();
void fuzz_reset_driver();

// Runs the whole program with `args` (the program name is added): data, device opening, one
// picture and the report. With `keys`, the device is made interactive and the picture loop takes
// its key commands from them (as a terminal sends them) until they run out, which ends the run
// as Q does. Returns the exit status.
int fuzz_run_program(const std::vector<std::string>& args, const std::string* keys = nullptr);

// Called by fuzz_run_program after it has reset the driver, before the run, when set.
extern void (*fuzz_driver_ready)();

// Makes the linked driver's dev_draw_line and dev_text check, before they do their work, that
// they are called while an output is open and that no end point lies outside the drawing area
// by more than the reach of a marker stroke or a widened line (neither is clipped to it). Call
// after fuzz_reset_driver.
void fuzz_check_driver_calls();
