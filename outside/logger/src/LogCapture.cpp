/*
 * Stands in as the process logger's sink and keeps its lines in memory for a test to search.
 * Construction saves the level before changing it, and destruction removes the sink and then
 * restores that level. One mutex guards the lines and the awaited action.
 */
#include "LogCapture.h"

CLogCapture::CLogCapture(int level) : m_previousLevel(Logger::Initialise()->GetLevel())
{
    Logger::Initialise()->SetLevel(level);
    Logger::Initialise()->SetSink(this);
}

CLogCapture::~CLogCapture()
{
    Logger::Initialise()->SetSink(nullptr);
    Logger::Initialise()->SetLevel(m_previousLevel);
}

void CLogCapture::WriteLine(int, const std::wstring& message)
{
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The swap empties m_action under the lock, so a second matching line can't run it again.
        if (m_action && message.find(m_awaited) != std::wstring::npos)
            action.swap(m_action);
    }
    // Runs with the mutex released, so the action may call Messages() or Contains() without a
    // deadlock.
    if (action)
        action();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(message);
}

std::vector<std::wstring> CLogCapture::Messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

bool CLogCapture::Contains(const std::wstring& part) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::wstring& message : m_messages)
    {
        if (message.find(part) != std::wstring::npos)
            return true;
    }
    return false;
}

void CLogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
}

void CLogCapture::OnceLogged(const std::wstring& part, std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_awaited = part;
    m_action = std::move(action);
}
