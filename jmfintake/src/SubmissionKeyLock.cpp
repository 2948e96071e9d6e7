#include "SubmissionKeyLock.h"

#include "Logger.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace
{
// The keys held now; a key is gone once its holder is done, so the set
// stays as small as the number of submissions under way.
struct SHeldKeys
{
    std::mutex mutex;
    std::condition_variable released;
    std::set<std::pair<std::wstring, std::wstring>> keys;
};

SHeldKeys& HeldKeys()
{
    static SHeldKeys held;
    return held;
}
} // namespace

std::wstring CSubmissionKeyLock::Compared(const std::wstring& text)
{
    const size_t end = text.find_last_not_of(L' ');
    return end == std::wstring::npos ? std::wstring() : text.substr(0, end + 1);
}

CSubmissionKeyLock::CSubmissionKeyLock(const std::wstring& senderId, const std::wstring& jobId)
    : m_key(Compared(senderId), Compared(jobId))
{
    SHeldKeys& held = HeldKeys();
    std::unique_lock<std::mutex> lock(held.mutex);
    if (held.keys.count(m_key) != 0)
        Logger::Initialise()->Log(3, L"A submission of job \"%s\" from \"%s\" waits until another of the same job is "
                                     L"stored or refused",
                                  jobId, senderId);
    held.released.wait(lock, [&] { return held.keys.count(m_key) == 0; });
    held.keys.insert(m_key);
}

CSubmissionKeyLock::~CSubmissionKeyLock()
{
    SHeldKeys& held = HeldKeys();
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.keys.erase(m_key);
    }
    held.released.notify_all();
}
