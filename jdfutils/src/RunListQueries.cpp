/*
 * Gathers the runs of a run list tree, counts their pages and links a run list to the printing
 * node. Counting descends to the leaves, where Pages is cut to NPage, and adds up on the way back;
 * a failure anywhere makes the whole count -1.
 */
#include "JDFUtils.h"

#include <algorithm>
#include <limits>

namespace
{
// Appends the file-naming run lists of runList's tree to runs; a library
// exception ends the walk with what was gathered.
void CollectRuns(const JDF::JDFRunList& runList, JDF::vElement& runs)
{
    // Children come before their parent. A child without Run is skipped with its whole subtree,
    // but the top list is not asked for one.
    for (const JDF::KElement& child : runList.GetChildElementVector(L"RunList"))
        if (child.HasAttribute(L"Run"))
            CollectRuns(JDF::JDFRunList(child), runs);
    if (!runList.GetFileURL().empty())
        runs.push_back(runList);
}
} // namespace

JDF::vElement CJDFUtils::GetRuns(JDF::JDFRunList& runList)
{
    JDF::vElement runs;
    try
    {
        CollectRuns(runList, runs);
    }
    catch (const JDF::Exception&)
    {
    }
    return runs;
}

int CJDFUtils::RunListLeafPageCount(JDF::JDFRunList runList)
{
    const int pageCount = runList.HasAttribute(L"NPage") ? runList.GetIntAttribute(L"NPage") : 0;
    if (!runList.HasAttribute(L"Pages"))
        return pageCount;
    JDF::JDFIntegerRangeList pages(runList.GetAttribute(L"Pages"));
    // Gives negative page numbers their meaning: with NPage 10 the last page is 9, so 0~-1 covers
    // ten pages.
    pages.SetDef(pageCount - 1);
    JDF::JDFIntegerRangeList present;
    // A range stays if either end lies below NPage, and its ends are then cut. With NPage 10, 8~20
    // becomes 8~9 and 12~15 is dropped.
    for (const auto& [from, to] : pages.GetRanges())
        if (from < pageCount || to < pageCount)
            present.Append(std::min(from, pageCount - 1), std::min(to, pageCount - 1));
    return present.NumberOfElements();
}

int CJDFUtils::RunListCountPagesRecurse(JDF::JDFRunList runList)
{
    try
    {
        const JDF::vElement children = runList.GetChildElementVector(L"RunList");
        // Only a list without children counts its own NPage and Pages; on a parent they are
        // ignored.
        if (children.empty())
            return RunListLeafPageCount(runList);
        int pages = 0;
        for (const JDF::KElement& child : children)
        {
            const int childPages = RunListCountPagesRecurse(JDF::JDFRunList(child));
            // A count an int cannot hold is no count either.
            if (childPages < 0 || childPages > std::numeric_limits<int>::max() - pages)
                return -1;
            pages += childPages;
        }
        return pages;
    }
    catch (...)
    {
        return -1;
    }
}

int CJDFUtils::RunListCountPages()
{
    JDF::JDFNode printing;
    if (FindDPNode(printing) != 0)
        return -1;
    const JDF::JDFResource runList = printing.GetMatchingResource(L"RunList", JDF::JDFNode::ProcessUsage_Any);
    if (runList.isNull())
        return -1;
    return RunListCountPagesRecurse(JDF::JDFRunList(runList));
}

int CJDFUtils::PutRunList(JDF::JDFRunList& runList)
{
    JDF::JDFNode printing;
    if (FindDPNode(printing) != 0)
        return -1;
    printing.LinkMatchingResource(runList, JDF::JDFNode::ProcessUsage_Document);
    return 0;
}
