/*
 * Chooses the base name of a JMF log file, and the logging level from which it is wanted, by
 * searching the text for marker words. There is one table of rules for received messages and one
 * for responses, each with a fallback. Texts held in memory are searched whole, while a spooled
 * response is searched piece by piece and gives the same choice. The caller compares the level
 * with the configured one and decides whether to write the file.
 */
#include "JMFInterpreter.h"

#include "SpooledText.h"

#include <algorithm>
#include <cwchar>
#include <initializer_list>
#include <string_view>

namespace
{
// The first rule one of whose markers occurs anywhere in the text names
// the file.
struct SLogFileRule
{
    // One marker is enough for a match; an empty list, as in the two defaults, matches nothing.
    std::initializer_list<const wchar_t*> markers;
    const wchar_t* baseName;
    // The file is recorded when the configured level is at least this.
    int level;
};

// The order counts where one marker lies inside another. "CommandResumeQueueEntry" contains
// "ResumeQueue", so its rule must stand above that one, or a resumed entry would be filed as
// ResumeQ.
const SLogFileRule RECEIVED_RULES[] = {
    {{L"CommandSubmitQueueEntry"}, L"SubmitQE", 1},
    {{L"ResubmitQueueEntry"}, L"ReSubmitQE", 1},
    {{L"CommandAbortQueueEntry"}, L"AbortQE", 1},
    {{L"HoldQueueEntry"}, L"HoldQE", 1},
    {{L"RemoveQueueEntry"}, L"RemoveQE", 1},
    {{L"CommandResumeQueueEntry"}, L"ResumeQE", 1},
    {{L"ReturnQueueEntry"}, L"ReturnQE", 1},
    {{L"ResumeQueue"}, L"ResumeQ", 1},
    {{L"QueryKnownDevices"}, L"KnownDev", 2},
    {{L"QueryKnownMessages"}, L"KnownMsg", 1},
    {{L"QueueStatus"}, L"QueStatus", 1},
    {{L"SubmissionMethods"}, L"SubMethods", 1},
    {{L"StopPersistentChannel"}, L"StopPerChannel", 1},
    {{L"SuspendQueueEntry"}, L"SuspendQE", 1},
    {{L"QueryResource", L"SignalResource", L"CommandResource"}, L"QuerryResource", 1},
    {{L"SignalStatus", L"QueryStatus"}, L"SignalStatus", 1},
};
const SLogFileRule RECEIVED_DEFAULT = {{}, L"JMFReceived", 1};

// Level 0 has a response recorded at every configured level from 1 up; level 0 itself turns
// recording off before these rules are asked.
const SLogFileRule RESPONSE_RULES[] = {
    {{L"ResponseSubmitQueueEntry"}, L"ResSQE", 0},
    {{L"ResubmitQueueEntry"}, L"ResReSubmitQE", 0},
    {{L"ResponseAbortQueueEntry"}, L"ResAbortQE", 0},
    {{L"HoldQueueEntry"}, L"ResHoldQE", 0},
    {{L"RemoveQueueEntry"}, L"ResRemoveQE", 0},
    {{L"ResponseResumeQueueEntry"}, L"ResResumeQE", 0},
    {{L"ReturnQueueEntry"}, L"ResRetQE", 0},
    {{L"ResumeQueue"}, L"ResResumeQ", 0},
    {{L"ResponseKnownDevices"}, L"ResKnowDev", 2},
    {{L"ResponseKnownMessages"}, L"ResKownMsg", 0},
    {{L"QueueStatus"}, L"ResQueStatus", 0},
    {{L"ResponseSubmissionMethods"}, L"ResSubMethods", 0},
    {{L"StopPersistentChannel"}, L"ResStopPerChannels", 0},
    {{L"SuspendQueueEntry"}, L"ResSuspendQE", 0},
    {{L"ResponseResource"}, L"ResResource", 0},
    {{L"ResponseStatus"}, L"ResStatus", 0},
};
const SLogFileRule RESPONSE_DEFAULT = {{}, L"JMFRespose", 0};

bool Contains(const std::wstring& text, const wchar_t* marker)
{
    return text.find(marker) != std::wstring::npos;
}

// The markers are ASCII: they read the same in the bytes of every encoding
// a JMF may come in but UTF-16.
bool Contains(const std::string& text, const wchar_t* marker)
{
    return text.find(std::string(marker, marker + std::wcslen(marker))) != std::string::npos;
}

// The result refers to a row of the table or to the fallback, so both must outlive it; the callers
// pass constants that last as long as the program.
template <typename Text, size_t N>
const SLogFileRule& MatchingRule(const Text& text, const SLogFileRule (&rules)[N], const SLogFileRule& fallback)
{
    for (const SLogFileRule& rule : rules)
    {
        for (const wchar_t* marker : rule.markers)
        {
            if (Contains(text, marker))
                return rule;
        }
    }
    return fallback;
}

// The first rule one of whose markers occurs in a text read in pieces,
// found also where it stands across two pieces.
template <size_t N>
const SLogFileRule& MatchingRule(const CSpooledText& text, const SLogFileRule (&rules)[N],
                                 const SLogFileRule& fallback)
{
    // The length of the longest marker sets how much text must be carried from one piece to the
    // next.
    size_t longest = 0;
    for (const SLogFileRule& rule : rules)
    {
        for (const wchar_t* marker : rule.markers)
            longest = std::max(longest, std::wcslen(marker));
    }
    // Only rules before the first one matched so far can still win.
    size_t matched = N;
    std::string window;
    text.ReadPieces([&](std::string_view piece) {
        window.append(piece);
        for (size_t i = 0; i < matched; ++i)
        {
            for (const wchar_t* marker : rules[i].markers)
            {
                if (Contains(window, marker))
                {
                    // This also ends the loop over the rules, whose bound is matched; the break
                    // leaves only the loop over the markers.
                    matched = i;
                    break;
                }
            }
        }
        // A marker cut by the end of a piece has at most longest - 1 characters before the cut, so
        // that much is kept. The longest response marker, "ResponseSubmissionMethods", has 25
        // characters: a window of 1000 loses its first 976 and keeps 24. The min keeps the
        // subtraction from wrapping when the window is shorter than that.
        window.erase(0, window.size() - std::min(window.size(), longest - 1));
        // Nothing can beat rule 0, so false stops the reading early.
        return matched > 0;
    });
    return matched < N ? rules[matched] : fallback;
}
} // namespace

JDF::WString CJMFInterpreter::GetReeivedFilePath(JDF::WString jmfText, int& level)
{
    const SLogFileRule& rule = MatchingRule(jmfText, RECEIVED_RULES, RECEIVED_DEFAULT);
    // Set in every case, from the fallback when no marker occurs.
    level = rule.level;
    return rule.baseName;
}

JDF::WString CJMFInterpreter::GetReeivedFilePath(const std::string& jmfBytes, int& level)
{
    const SLogFileRule& rule = MatchingRule(jmfBytes, RECEIVED_RULES, RECEIVED_DEFAULT);
    level = rule.level;
    return rule.baseName;
}

JDF::WString CJMFInterpreter::GetResponseFilePath(std::wstring responseText, int& level)
{
    const SLogFileRule& rule = MatchingRule(responseText, RESPONSE_RULES, RESPONSE_DEFAULT);
    level = rule.level;
    return rule.baseName;
}

JDF::WString CJMFInterpreter::GetResponseFilePath(const std::string& responseBytes, int& level)
{
    const SLogFileRule& rule = MatchingRule(responseBytes, RESPONSE_RULES, RESPONSE_DEFAULT);
    level = rule.level;
    return rule.baseName;
}

JDF::WString CJMFInterpreter::GetResponseFilePath(const CSpooledText& response, int& level)
{
    // Both templates fit a CSpooledText; the one reading in pieces is taken because it is the more
    // specialised.
    const SLogFileRule& rule = MatchingRule(response, RESPONSE_RULES, RESPONSE_DEFAULT);
    level = rule.level;
    return rule.baseName;
}
