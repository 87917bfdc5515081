// Creating a driver's output file or opening its port.
#pragma once

#include <cstdio>
#include <string>

// Opens `name` for writing, as the drivers do: an existing regular file (or a symbolic link,
// which is removed, not followed) of that name is deleted first; a device, FIFO or socket is never
// removed but opened and written to as it is. Returns null when the name cannot be opened.
std::FILE* dev_create_output(const std::string& name);

// Closes a driver's output. When anything written to it was lost (a full disk, a port that went
// away), writes "output could not be written completely\n" on the standard error stream and ends
// the program with status 1, so that a lost picture is never reported as a finished run.
void dev_close_output(std::FILE* out);
