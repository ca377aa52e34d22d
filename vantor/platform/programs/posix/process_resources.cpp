#include "vantor/platform/programs/process_resources.h"

#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace vantor::platform::programs {

namespace {

int countEntries(const char* directory)
{
    DIR* dir = ::opendir(directory);
    if (dir == nullptr) {
        return -1;
    }
    int n = 0;
    while (const dirent* entry = ::readdir(dir)) {
        n += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(dir);
    return n;
}

} // namespace

int openHandles()
{
    const int entries = countEntries("/proc/self/fd");
    return entries < 0 ? -1 : entries - 1; // the listing's own
}

int threadCount() { return countEntries("/proc/self/task"); }

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    if (!(statm >> size >> resident)) {
        return -1;
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

bool openHandlesCanBeLimited() { return true; }

void useUpOpenHandles(int limit)
{
    const rlimit lowered{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    while (::dup(STDIN_FILENO) >= 0) {
    }
}

} // namespace vantor::platform::programs
