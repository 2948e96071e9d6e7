// One server generation: the log file, the firewall command, the server
// and the compression of old logs.
#include "Watchdog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
// Set by the SIGTERM handler; the server is stopped and the generation ends.
volatile sig_atomic_t termination_signal = 0;
volatile sig_atomic_t server_pid = 0;

void siggy_handler(int sig)
{
    termination_signal = sig;
    if (server_pid > 0)
        kill(server_pid, SIGTERM);
}

// Inserts the firewall rule only when a check ("-C" in place of "-I")
// says it is missing; any other command runs as it is.
void RunFirewallCommand(const std::string& command)
{
    const std::vector<std::string> insert = SplitWords(command);
    std::vector<std::string> check = insert;
    const auto flag = std::find(check.begin(), check.end(), "-I");
    if (flag != check.end())
    {
        *flag = "-C";
        if (RunCommand(check) == 0)
            return;
    }
    RunCommand(insert);
}

void* jdfsvc_thread_fn(void*)
{
    const std::string firewall = FirewallCommand();
    if (!firewall.empty())
    {
        printf("Release port 8013 :%s", firewall.c_str());
        RunFirewallCommand(firewall);
    }
    const std::string server = ServerPath();
    if (verbose > 0)
        printf("STARTING JDFSvc:\n%s\n", server.c_str());
    if (!termination_signal)
    {
        const pid_t pid = StartCommand({server});
        server_pid = pid;
        // A SIGTERM between the start and the line above found no pid.
        if (termination_signal && pid > 0)
            kill(pid, SIGTERM);
        WaitCommand(pid);
        server_pid = 0;
    }
    if (verbose > 0)
        printf("FINISHED JDFSvc\n");
    fflush(stdout);
    return nullptr;
}
} // namespace

void run_child()
{
    int log_fd = -1;
    if (!run_in_foreground)
    {
        roll_logfiles();
        log_fd = open(log_fname.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
        if (log_fd >= 0)
        {
            fflush(stdout);
            fflush(stderr);
            dup2(log_fd, STDOUT_FILENO);
            dup2(log_fd, STDERR_FILENO);
        }
        else
        {
            perror(("jdfwatchd: cannot open " + log_fname).c_str());
        }
    }
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    // The generation waits for its own commands; none is reaped behind its back.
    action.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &action, nullptr);
    action.sa_handler = siggy_handler;
    sigaction(SIGTERM, &action, nullptr);
    if (chdir(InstallDir().c_str()) != 0)
        perror(("jdfwatchd: cannot change to " + InstallDir()).c_str());

    pthread_t thread;
    if (pthread_create(&thread, nullptr, jdfsvc_thread_fn, nullptr) != 0)
    {
        printf("Error creating thread for jdfSvc\n");
        do_restart = 0;
        return;
    }
    if (!run_in_foreground)
        compress_logfiles(3);
    pthread_join(thread, nullptr);
    if (termination_signal)
        printf("Terminating jdfsvc daemon%d\n", static_cast<int>(termination_signal));
    fflush(stdout);
    if (log_fd >= 0)
        close(log_fd);
}
