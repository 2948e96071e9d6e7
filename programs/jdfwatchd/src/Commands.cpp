/*
 * Runs other programs by fork and exec. RunCommand is StartCommand followed by WaitCommand, and a
 * failed start passes through as pid -1, which WaitCommand answers with -1 without waiting.
 */
#include "Watchdog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

pid_t StartCommand(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return -1;
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which therefore has to stay unchanged until the
    // exec.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        // execvp returns only on failure; the child then ends with 127, which the waiting caller
        // gets as an ordinary exit status.
        execvp(args[0], args.data());
        fprintf(stderr, "jdfwatchd: cannot run %s: %s\n", args[0], strerror(errno));
        fflush(stderr);
        _exit(127);
    }
    if (pid < 0)
        perror("jdfwatchd: fork");
    return pid;
}

int WaitCommand(pid_t pid)
{
    if (pid <= 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
    {
        // A signal handler can interrupt the wait, which is then simply repeated.
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunCommand(const std::vector<std::string>& argv)
{
    return WaitCommand(StartCommand(argv));
}
