// Creating a driver's output file or opening its port, and finishing it.
//
// A picture written to a regular file (or to a name that does not exist yet) goes to a temporary
// file beside it, which takes the name only when dev_close_output has written everything: a run
// that fails on the way (an ended dialogue, a full disk, a fatal signal) leaves the picture that
// was there before, and no temporary file. The new file takes the old one's permission bits, and
// as root its owner and group; extended attributes (and so access control lists) are not carried
// over, and other hard links of the old file keep the old picture. Where no temporary file can
// be made beside the name (a directory we may not write in, no free inode), the picture is kept
// in memory and written over the old file at the close; where the temporary file may not take
// the name (a sticky directory, an old file of another owner), it is written over the old file
// then. Written over, the old file keeps its mode, owner, attributes and links; the room for the
// new picture is reserved before the old one is touched, so that a full disk leaves it whole.
// A symbolic link stays, and the file it leads to (through a chain of links) is replaced as a
// regular name would be: its temporary file is made in that file's directory. Devices, FIFOs and
// sockets, also behind a link, are opened and written as they are, never removed.
#pragma once

#include <cstdio>
#include <string>

// How line feeds written to an output reach the file or port.
enum class dev_line_ends {
    lf,     // as they are
    cr_lf,  // a DOS text stream: each line feed becomes carriage return and line feed
};

// Opens `name` for writing. A regular file or a name that does not exist yet is written through a
// temporary file in the same directory (named ".NAME.XXXXXX", the name cut where it would be too
// long); where none can be made there, an existing regular file is opened for writing, not yet
// emptied, and the picture kept in memory. A symbolic link counts as the name it leads to. Any
// other name (a device, a FIFO) is opened with "w" as it is. Returns null when the name cannot
// be opened. The stream is owned by the caller and ends with dev_close_output or
// dev_abandon_output; a program that ends before that, by exit or by a signal that ends it (see
// device/signals.h), removes the temporary file. Only SIGKILL leaves it behind.
std::FILE* dev_create_output(const std::string& name, dev_line_ends line_ends = dev_line_ends::lf);

// Closes a driver's output and gives a temporary file its name, or writes the picture over the old
// file (see above). When anything written to it was lost (a full disk, a port that went away) or
// the picture cannot reach the name, removes the temporary file, writes "output could not be
// written completely\n" on the standard error stream and ends the program with status 1, so that
// a lost picture is never reported as a finished run. When that happened while writing over the
// old file, so that the old file is lost too, a second line says "the previous content of NAME
// is lost\n".
void dev_close_output(std::FILE* out);

// Closes an output without finishing it: a temporary file is removed, so the name keeps what it
// held before. For a driver that is reset with its output still open.
void dev_abandon_output(std::FILE* out);

// The two ways a run ends when its picture cannot be made, for a driver that finds out itself.
// Each flushes the standard output first, so that what was said before stays in order.
//
// Memory (or another resource the picture needs) could not be had: "can't allocate buffer\n" on
// the standard output, status 1.
[[noreturn]] void dev_fail_allocation();

// The picture could not be written whole: "output could not be written completely\n" on the
// standard error stream, status 1. The caller has already closed or abandoned the output.
[[noreturn]] void dev_fail_output();
