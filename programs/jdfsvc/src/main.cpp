// jdfsvc: runs the connector until SIGTERM (or SIGINT). The signal handler only
// records the signal on a pipe; the main thread wakes from its sleep, shuts
// the connector down and ends. A connector that cannot start is shut down
// at once and the program ends with a failure status after a pause, so a
// launcher that starts it again at once does not roll its logs away while
// the job database stays down.
#include "JDFSvc.h"
#include "ProcessMemory.h"

#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
// How often the main thread wakes to give freed memory back to the system.
const int FREE_PAGES_SECONDS = 10;
// How long a failed start waits before the program ends (SIGTERM ends it at once).
const int FAILED_START_PAUSE_SECONDS = 30;

CJDFSvc* g_ptrJDFSvc = nullptr;
int g_signalPipe[2] = {-1, -1};

void signal_handler(int sig)
{
    const unsigned char number = static_cast<unsigned char>(sig);
    const int savedErrno = errno;
    if (write(g_signalPipe[1], &number, 1) < 0)
    {
        // Nothing can be done in a handler; a full pipe already wakes the loop.
    }
    errno = savedErrno;
}

bool InstallSignalHandler()
{
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = signal_handler;
    sigemptyset(&action.sa_mask);
    // SIGINT too: Ctrl-C on a foreground run stops the connector the same way.
    return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

// Sleeps the given seconds; the signal number when one came, else 0.
int SleepUntilSignal(int seconds)
{
    pollfd wake = {g_signalPipe[0], POLLIN, 0};
    const int ready = poll(&wake, 1, seconds * 1000);
    unsigned char number = 0;
    if (ready > 0 && read(g_signalPipe[0], &number, 1) == 1)
        return number;
    return 0;
}

void shutDownServer()
{
    if (g_ptrJDFSvc)
        g_ptrJDFSvc->stopServer();
}

// Shuts the connector down after the line that says why.
void ShutDownAfter(const std::string& reason)
{
    printf("%s\nShutting down JDFSvc ...\n", reason.c_str());
    fflush(stdout);
    shutDownServer();
    printf("JDFSvc is down now.");
    fflush(stdout);
}
} // namespace

int main()
{
    ProcessMemory::Configure();
    std::setlocale(LC_ALL, "C.UTF-8");
    if (!InstallSignalHandler())
        perror("jdfsvc: cannot install the SIGTERM handler");
    g_ptrJDFSvc = CJDFSvc::getInstance();
    if (!g_ptrJDFSvc->startServer() || !g_ptrJDFSvc->isServerRunning())
    {
        // Nothing of it keeps running; the launcher tries again.
        ShutDownAfter("JDFSvc could not start the connector.");
        printf("\nJDFSvc ends in %d seconds, or at SIGTERM.\n", FAILED_START_PAUSE_SECONDS);
        fflush(stdout);
        SleepUntilSignal(FAILED_START_PAUSE_SECONDS);
        return EXIT_FAILURE;
    }
    bool healthy = true;
    do
    {
        healthy = g_ptrJDFSvc->healthCheck();
        if (const int sig = SleepUntilSignal(FREE_PAGES_SECONDS))
        {
            ShutDownAfter("JDFSvc received signal.." + std::to_string(sig));
            return 0;
        }
        ProcessMemory::GiveBackFreePages();
    } while (healthy);
    g_ptrJDFSvc->stopServer();
    return 0;
}
