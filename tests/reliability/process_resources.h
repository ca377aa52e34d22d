// What the test process holds: open descriptors, threads and resident memory,
// read from /proc/self.
#pragma once

#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace reliability {

inline int countEntries(const char* directory)
{
    DIR* dir = ::opendir(directory);
    if (dir == nullptr)
        return -1;
    int n = 0;
    while (const dirent* entry = ::readdir(dir))
        n += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(dir);
    return n - (std::string(directory) == "/proc/self/fd" ? 1 : 0); // the listing's own
}

inline int openDescriptors() { return countEntries("/proc/self/fd"); }
inline int threads() { return countEntries("/proc/self/task"); }

inline long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace reliability
