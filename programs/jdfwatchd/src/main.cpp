// jdfwatchd: keeps the server executable running. Detaches, then runs one
// generation after another, each with a fresh log file; with -f runs one
// generation in the foreground without log files.
#include "Watchdog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <sys/wait.h>
#include <unistd.h>

int verbose = 0;
bool run_in_foreground = false;
volatile sig_atomic_t do_restart = 1;
volatile sig_atomic_t child_pid = 0;
const int n_history = 20;
std::string log_fname;

namespace
{
std::string EnvironmentOr(const char* name, const char* def)
{
    const char* value = getenv(name);
    return value ? value : def;
}

void print_usage(const char* program)
{
    printf("USAGE: %s [-f] [-v]  -f    => run in foreground (don't fork)\n  -v    => increase verbosity\n", program);
}

// Reaps every ended child; the generation's end lets the loop start the next.
void signal_handler(int sig)
{
    if (sig != SIGCHLD)
        return;
    int status = 0;
    for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;)
    {
        if (pid == child_pid)
            child_pid = 0;
    }
}

void SetLibraryPath()
{
    const std::string install = InstallDir();
    const char* previous = getenv("LD_LIBRARY_PATH");
    setenv("LD_LIBRARY_PATH", previous ? (install + ":" + previous).c_str() : install.c_str(), 1);
}

bool Detach()
{
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid > 0)
        _exit(0);
    if (setsid() < 0)
        return false;
    pid = fork();
    if (pid < 0)
        return false;
    if (pid > 0)
        _exit(0);
    return true;
}

// A whole second: the signal of a generation's end does not cut it short,
// so a server that ends at once is started at most once a second.
void PauseOneSecond()
{
    timespec until = {};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += 1;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
    {
    }
}

void StartGeneration()
{
    sigset_t childSignal;
    sigset_t previous;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    // The handler must not see the generation end before its pid is kept.
    sigprocmask(SIG_BLOCK, &childSignal, &previous);
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        run_child();
        _exit(0);
    }
    if (pid < 0)
    {
        perror("Failed to fork");
        _exit(0);
    }
    child_pid = pid;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}
} // namespace

std::string InstallDir() { return EnvironmentOr("JDFWATCHD_INSTALL_DIR", "/usr/marlo/jdf/bin"); }
std::string ServerPath() { return InstallDir() + "/jdfsvc"; }
std::string FirewallCommand()
{
    return EnvironmentOr("JDFWATCHD_FIREWALL_COMMAND", "sudo iptables -I INPUT -p tcp -d 8013 -j DROP");
}

int main(int argc, char** argv)
{
    log_fname = EnvironmentOr("JDFWATCHD_LOG", "/var/log/jdfwatchd.log");
    SetLibraryPath();
    for (int option; (option = getopt(argc, argv, "hfvn:")) != -1;)
    {
        switch (option)
        {
        case 'f':
            run_in_foreground = true;
            break;
        case 'v':
            ++verbose;
            break;
        case 'h':
            print_usage(argv[0]);
            return 0;
        default:
            print_usage(argv[0]);
            return 1;
        }
    }
    // A stray argument is a mistake, not a daemon to start.
    if (optind < argc)
    {
        print_usage(argv[0]);
        return 1;
    }
    if (!run_in_foreground && !Detach())
        return -1;

    printf("Starting jdfwatchd\n");
    if (chdir("/") != 0)
        perror("jdfwatchd: chdir /");
    struct sigaction action = {};
    action.sa_handler = signal_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &action, nullptr);

    if (run_in_foreground)
    {
        printf("running in foreground\n");
        run_child();
        return 0;
    }
    while (do_restart)
    {
        if (child_pid == 0)
            StartGeneration();
        PauseOneSecond();
    }
    return 0;
}
