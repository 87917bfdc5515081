#include "device/output.h"

#include <sys/stat.h>
#include <unistd.h>

std::FILE* dev_create_output(const std::string& name) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
        ::unlink(name.c_str());  // a failure shows when the name is opened
    }
    return std::fopen(name.c_str(), "w");
}
