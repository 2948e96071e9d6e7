/*
 * Flattens a nested run list into partitions of one target list and counts its pages.
 * RunListCopyHelper recurses down to the leaves, copies the file reference and page attributes of
 * each leaf that has a file URL, and adds up what RunListLeafPageCount gives for the copies. A
 * result of -1 ends the whole copy, though partitions added before it stay in the target.
 */
#include "IntentConverter.h"

#include "Logger.h"

#include <algorithm>
#include <limits>
#include <string>

int CIntentConverter::RunListCopyHelper(JDF::JDFRunList target, JDF::JDFRunList source, int sectionNumber,
                                        int& fileCounter)
{
    m_logger->Log(5, L"%s", L"inside CIntentConverter::RunListCopyHelper()");
    try
    {
        if (!source.GetElement(L"RunList").isNull())
        {
            int total = 0;
            for (int i = 0; i < source.NumChildElements(L"RunList"); ++i)
            {
                const int pages =
                    RunListCopyHelper(target, source.GetElement(L"RunList", JDF::WString(), i), sectionNumber,
                                      fileCounter);
                if (pages < 0)
                    return -1;
                // A book of more pages than an int counts is refused.
                if (pages > std::numeric_limits<int>::max() - total)
                    return -1;
                total += pages;
            }
            return total;
        }
        m_logger->Log(5, L"%s", L"inside CIntentConverter::RunListCopyHelper() - Leaf of the runlist");
        // A partition takes what it lacks from the partitions above it.
        const JDF::JDFLayoutElement layout = source.GetLayoutElement();
        if (layout.isNull())
            return 0;
        m_logger->Log(5, L"%s", L"inside CIntentConverter::RunListCopyHelper() - Found a Layout Element");
        const JDF::JDFFileSpec fileSpec = layout.GetFileSpec();
        if (fileSpec.isNull() || !fileSpec.HasAttribute(L"URL"))
            return 0;

        // The counter is shared through the recursion and advances just for leaves with a URL, so
        // in section 2, starting from 0, the partitions are named 2_0, 2_1 and so on.
        const int file = fileCounter++;
        JDF::JDFRunList partition = target.AddPartition(
            JDF::JDFResource::PartIDKey_Run, JDF::WString(std::to_wstring(sectionNumber) + L"_" + std::to_wstring(file)));
        JDF::JDFFileSpec copy = partition.AppendLayoutElement().AppendFileSpec();
        copy.SetURL(fileSpec.GetURL());
        if (fileSpec.HasAttribute(L"UserFileName"))
            copy.SetUserFileName(fileSpec.GetUserFileName());
        // Both attributes must be on the partition before RunListLeafPageCount is called, because
        // it reads them from there.
        for (const wchar_t* pages : {L"NPage", L"Pages"})
            if (source.HasPartAttribute(pages))
                partition.SetAttribute(pages, source.GetPartAttribute(pages));
        return RunListLeafPageCount(partition);
    }
    catch (const JDF::Exception& exception)
    {
        m_logger->Log(5, L"%s %s", L"inside CIntentConverter::RunListCopyHelper():catch ", exception.getMessage());
        return -1;
    }
}

// A stated NPage wins, with a negative one taken as 0; otherwise the count for a file is stored as
// NPage.
int CIntentConverter::RunListLeafPageCount(JDF::JDFRunList runList)
{
    m_logger->Log(5, L"%s", L"inside CIntentConverter::RunListLeafPageCount()");
    int pages = 0;
    if (runList.HasAttribute(L"NPage"))
        pages = std::max(0, runList.GetNPage());
    else if (runList.GetLayoutElement().GetFileSpec().HasAttribute(L"URL"))
    {
        pages = CountPDLPages(runList);
        runList.SetNPage(pages);
    }
    if (!runList.HasAttribute(L"Pages"))
        return pages;

    // With 10 pages, a range of 8 to 12 is clipped to 8 to 9 and one of 12 to 14 is dropped, so
    // the result is 2 and Pages is rewritten to match, while NPage stays 10.
    JDF::JDFIntegerRangeList selected = runList.GetPages();
    selected.SetDef(pages - 1);
    JDF::JDFIntegerRangeList kept;
    kept.SetDef(pages - 1);
    for (int i = 0; i < selected.NumRanges(); ++i)
    {
        auto [from, to] = selected.GetRange(i);
        // Pages before the first one do not exist either.
        if ((from >= pages && to >= pages) || from < 0 || to < 0)
            continue;
        kept.Append(std::min(from, pages - 1), std::min(to, pages - 1));
    }
    runList.SetPages(kept);
    return kept.NumberOfElements();
}

int CIntentConverter::CountPDLPages(JDF::JDFRunList /*runList*/)
{
    return 1;
}
