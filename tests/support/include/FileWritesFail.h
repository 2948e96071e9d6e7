#pragma once

// Test helper: while it lives, every write of this process that would make
// a file larger than a few bytes fails (EFBIG), as on a full disk; unlike
// a read-only folder this holds for root too.

#include <csignal>
#include <sys/resource.h>

class CFileWritesFail
{
public:
    CFileWritesFail()
    {
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_oldLimit);
        struct rlimit small = m_oldLimit;
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~CFileWritesFail()
    {
        setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    CFileWritesFail(const CFileWritesFail&) = delete;
    CFileWritesFail& operator=(const CFileWritesFail&) = delete;

private:
    struct rlimit m_oldLimit;
    void (*m_oldSignal)(int);
};
