#pragma once

// A loopback FTP server for transfer tests: pyftpdlib under the system's
// Python serving one folder (accounts and the faults it can play in
// ftp_server.py). Link testloopback.

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class CLoopbackFtpServer
{
public:
    // fault: empty, or one of ftp_server.py's ways to misbehave.
    explicit CLoopbackFtpServer(const std::string& root, const std::string& fault = std::string())
    {
        int channel[2];
        if (pipe(channel) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, channel[0]);
        std::string script = TEST_FTP_SERVER_SCRIPT;
        char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                        const_cast<char*>(root.c_str()), fault.empty() ? nullptr : const_cast<char*>(fault.c_str()),
                        nullptr};
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(channel[1]);
        FILE* output = fdopen(channel[0], "r");
        if (output)
        {
            if (fscanf(output, "%d", &m_port) != 1)
                m_port = 0;
            fclose(output);
        }
        else
            close(channel[0]);
    }

    ~CLoopbackFtpServer()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // 0 when the server did not start.
    int Port() const { return m_port; }
    std::string Url(const std::string& userInfo, const std::string& path) const
    {
        return "ftp://" + userInfo + (userInfo.empty() ? "" : "@") + "127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};
