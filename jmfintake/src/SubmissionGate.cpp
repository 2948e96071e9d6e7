/*
 * Stops the calling thread at a named point for as long as a gate file exists, by testing for that
 * file over and over.
 */
#include "SubmissionGate.h"

#include "Logger.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <time.h>
#include <unistd.h>

namespace
{
const char* const GATES_VARIABLE = "JDFSVC_SUBMISSION_GATES";
// This is 10 ms. nanosleep takes only values below 1,000,000,000 here; a longer step would need
// the seconds field.
const long WAIT_STEP_NANOSECONDS = 10 * 1000 * 1000;
} // namespace

void PassSubmissionGate(const char* point)
{
    const char* folder = std::getenv(GATES_VARIABLE);
    if (!folder || !*folder)
        return;
    const std::string gate = std::string(folder) + "/" + point;
    if (access(gate.c_str(), F_OK) != 0)
        return;
    Logger::Initialise()->Log(3, L"The submission waits at the gate %s", gate);
    // Written before the wait starts, so that whoever sees the marker knows the submission has
    // stopped here. If it cannot be created, the wait takes place all the same.
    if (FILE* reached = std::fopen((gate + ".reached").c_str(), "w"))
        std::fclose(reached);
    const timespec step = {0, WAIT_STEP_NANOSECONDS};
    while (access(gate.c_str(), F_OK) == 0)
        nanosleep(&step, nullptr);
    Logger::Initialise()->Log(3, L"The submission passed the gate %s", gate);
}
