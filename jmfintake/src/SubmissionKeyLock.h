#pragma once

#include <string>
#include <utility>

// Holds back, for its lifetime, every other submission of the same job from
// the same sender: the duplicate test and the insert of one job are one
// step, while submissions of other jobs go on side by side. Two submissions
// can only be duplicates of each other when sender and job id are equal as
// the job database compares them (its collation pads: trailing spaces do
// not count; case and every other character do), so this key, which ignores
// them too, covers every pair the duplicate test compares.
class CSubmissionKeyLock
{
public:
    CSubmissionKeyLock(const std::wstring& senderId, const std::wstring& jobId);
    ~CSubmissionKeyLock();
    CSubmissionKeyLock(const CSubmissionKeyLock&) = delete;
    CSubmissionKeyLock& operator=(const CSubmissionKeyLock&) = delete;

    // The text as the job database compares it: without trailing spaces.
    static std::wstring Compared(const std::wstring& text);

private:
    std::pair<std::wstring, std::wstring> m_key;
};
