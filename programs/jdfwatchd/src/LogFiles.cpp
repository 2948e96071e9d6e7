/*
 * Keeps numbered generations of the log, where a higher number means an older file, either plain
 * or compressed.
 */
#include "Watchdog.h"

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string Generation(int i)
{
    return log_fname + "." + std::to_string(i);
}

std::string Compressed(int i)
{
    return Generation(i) + ".bz2";
}

// Moves from over to when from exists.
void Shift(const std::string& from, const std::string& to)
{
    if (!file_exists(from))
        return;
    unlink(to.c_str());
    rename(from.c_str(), to.c_str());
}
} // namespace

bool file_exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void roll_logfiles()
{
    unlink(Generation(n_history).c_str());
    unlink(Compressed(n_history).c_str());
    // Going from the oldest down frees each name before the next file needs it: .19 becomes .20,
    // then .18 becomes .19.
    for (int i = n_history; i >= 1; --i)
    {
        Shift(Generation(i - 1), Generation(i));
        Shift(Compressed(i - 1), Compressed(i));
    }
    Shift(log_fname, Generation(1));
}

void compress_logfiles(int n)
{
    for (int i = n_history; i >= 1 && n > 0; --i)
    {
        if (!file_exists(Generation(i)))
            continue;
        // bzip2 replaces the file with its .bz2, so later runs pass over this number, and n counts
        // only the files handed to it.
        RunCommand({"bzip2", Generation(i)});
        --n;
    }
}
