/*
 * Sorts content rows by the place of their run in the ticket's run list, and leaves them untouched
 * when that list cannot be read.
 */
#include "RunListOrder.h"

#include "JDFUtils.h"

#include <algorithm>
#include <map>
#include <string>

void OrderByRunList(const JDF::JDFNode& ticket, std::vector<ContentTableRecord>& rows)
{
    std::map<std::wstring, size_t> position;
    try
    {
        CJDFUtils utils;
        utils.InitFromNode(ticket);
        JDF::JDFRunList runList;
        if (utils.GetRunList(runList) != 0 || runList.isNull())
            return;
        // A run named twice keeps its first place: A, B, A, C gives A 0, B 1 and C 2.
        for (const JDF::KElement& run : utils.GetRuns(runList))
            position.emplace(JDF::JDFRunList(run).GetRun(), position.size());
    }
    catch (const JDF::Exception&)
    {
        return;
    }
    const auto rank = [&position](const ContentTableRecord& row) {
        const auto found = position.find(row.m_runId);
        return found == position.end() ? position.size() : found->second;
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&rank](const ContentTableRecord& a, const ContentTableRecord& b) { return rank(a) < rank(b); });
}
