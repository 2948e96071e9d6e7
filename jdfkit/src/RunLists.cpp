/*
 * Finds and sets the file behind a run list by way of its LayoutElement and FileSpec, each either
 * a child or the target of a reference. Reading searches upward through the partitions, so a run
 * can inherit its layout element. Writing first gives the partition its own copy of an inherited
 * one, and AddRun relies on this for the runs it creates.
 */
#include "jdf/JDFResource.h"
#include "jdf/JDFResourceKinds.h"

#include <set>

namespace JDF
{

namespace
{
// The child element, or the resource its "<name>Ref" child points to.
KElement ChildOrReferenced(const KElement& parent, const wchar_t* name)
{
    const KElement child = parent.GetElement(name);
    if (!child.isNull())
        return child;
    return JDFRefElement(parent.GetElement(WString(name) + L"Ref")).GetTargetOfKind(name);
}
} // namespace

JDFFileSpec JDFLayoutElement::GetFileSpec() const
{
    return JDFFileSpec(ChildOrReferenced(*this, L"FileSpec"));
}

JDFLayoutElement JDFRunList::GetLayoutElement() const
{
    for (JDFResource part = *this; !part.isNull(); part = part.GetPartitionParent())
    {
        const KElement layout = ChildOrReferenced(part, L"LayoutElement");
        if (!layout.isNull())
            return JDFLayoutElement(layout);
    }
    return JDFLayoutElement();
}

WString JDFRunList::GetFileURL() const
{
    return GetLayoutElement().GetFileSpec().GetURL();
}

void JDFRunList::SetFileURL(const WString& url)
{
    RequireNotNull();
    JDFLayoutElement layout = GetLayoutElement();
    if (layout.isNull())
        layout = AppendLayoutElement();
    else if (ChildOrReferenced(*this, L"LayoutElement").isNull())
    {
        // The layout element comes from a partition above and may serve other runs, so it is
        // copied before the change, unless its URL is already the wanted one.
        if (!layout.GetFileSpec().isNull() && layout.GetFileSpec().GetURL() == url)
            return;
        // The copy is this partition's own element: no resource ID.
        layout = JDFLayoutElement(CopyElement(layout));
        layout.RemoveAttribute(L"ID");
    }
    JDFFileSpec fileSpec = layout.GetFileSpec();
    if (fileSpec.isNull())
        fileSpec = layout.AppendFileSpec();
    fileSpec.SetURL(url);
}

JDFRunList JDFRunList::AddRun(const WString& url, int firstPage, int lastPage)
{
    RequireNotNull();
    std::set<WString> taken;
    for (const JDFResource& partition : GetDirectPartitions())
        taken.insert(partition.GetAttribute(L"Run"));
    // Takes the lowest free number: with runs "0" and "2" present, the new one is "1".
    int number = 0;
    while (taken.count(std::to_wstring(number)))
        ++number;
    JDFRunList run(AddPartition(PartIDKey_Run, std::to_wstring(number)));
    // Pages 0 to 7 give "0 ~ 7"; a single page 3 gives "3".
    run.SetAttribute(L"Pages", firstPage == lastPage ? std::to_wstring(firstPage)
                                                     : std::to_wstring(firstPage) + L" ~ " + std::to_wstring(lastPage));
    run.SetFileURL(url);
    return run;
}

} // namespace JDF
