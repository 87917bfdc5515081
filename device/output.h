// Creating a driver's output file or opening its port, and finishing it.
//
// A picture written to a regular file (or to a name that does not exist yet) goes to a temporary
// file beside it, which takes the name only when dev_close_output has written everything: a run
// that fails on the way (an ended dialogue, a full disk) leaves the picture that was there before.
// Symbolic links, devices, FIFOs and sockets are opened and written as they are, never removed.
#pragma once

#include <cstdio>
#include <string>

// How line feeds written to an output reach the file or port.
enum class dev_line_ends {
    lf,     // as they are
    cr_lf,  // a DOS text stream: each line feed becomes carriage return and line feed
};

// Opens `name` for writing. A regular file or a name that does not exist yet is written through a
// temporary file in the same directory; where none can be made there, an existing regular file
// is removed and the name itself opened. Any other name (a symbolic link, a device, a FIFO) is
// opened with "w" as it is: a link is followed, never removed. Returns null when the name cannot
// be opened. The stream is owned by the caller and ends with dev_close_output or
// dev_abandon_output; a program that ends before that removes the temporary file.
std::FILE* dev_create_output(const std::string& name, dev_line_ends line_ends = dev_line_ends::lf);

// Closes a driver's output and gives a temporary file its name. When anything written to it was
// lost (a full disk, a port that went away) or the name cannot be given, removes the temporary
// file, writes "output could not be written completely\n" on the standard error stream and ends
// the program with status 1, so that a lost picture is never reported as a finished run.
void dev_close_output(std::FILE* out);

// Closes an output without finishing it: a temporary file is removed, so the name keeps what it
// held before. For a driver that is reset with its output still open.
void dev_abandon_output(std::FILE* out);
