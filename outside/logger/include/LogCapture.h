#pragma once

#include "Logger.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Test helper: collects the process logger's lines while it lives and
// restores the previous level afterwards.
class CLogCapture : public ILogSink
{
public:
    explicit CLogCapture(int level = 5);
    ~CLogCapture() override;
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    void WriteLine(int level, const std::wstring& message) override;

    std::vector<std::wstring> Messages() const;
    bool Contains(const std::wstring& part) const;
    void Clear();
    // Runs action once, on the thread that logs it, before the first line
    // holding part is kept. The logger waits meanwhile: it must not log.
    void OnceLogged(const std::wstring& part, std::function<void()> action);

private:
    int m_previousLevel;
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_messages;
    std::wstring m_awaited;
    std::function<void()> m_action;
};
