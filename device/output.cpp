#include "device/output.h"

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

std::FILE* dev_create_output(const std::string& name) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
        ::unlink(name.c_str());  // a failure shows when the name is opened
    }
    return std::fopen(name.c_str(), "w");
}

void dev_close_output(std::FILE* out) {
    bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0) failed = true;
    if (failed) {
        std::fflush(stdout);
        std::fputs("output could not be written completely\n", stderr);
        std::exit(1);
    }
}
