/*
 * Collects the Media of a ticket and tells what they lack. The job queries start from the node
 * FindDPNode answers and walk its input links or resources by position until a null one;
 * GetMediaCatalog reads a catalog root or a ResourcePool instead. The resulting vectors are what
 * the two readiness checks take. Library exceptions end as result codes in the queries, while
 * CopyResource and the EngineMID conversion let them through.
 */
#include "JDFUtils.h"

namespace
{
// How a media is not ready, as JobMediaNotReady reports it.
enum eMediaLack
{
    // One bit per lack, so lacks of several media combine: 1 | 4 = 5 means a product ID and a
    // location are missing somewhere in the list.
    LACKS_PRODUCT_ID = 1,
    LACKS_DIMENSION = 2,
    LACKS_LOCATION = 4
};

// Lies above the lack bits, whose sum is at most 7.
constexpr int PAPER_CATALOG_ID_MISSING = 8;

// Appends the Media children of parent, by position, up to the first gap.
void AppendMedia(const JDF::KElement& parent, std::vector<JDF::JDFMedia>& media)
{
    // Positions count Media children alone, so another element between two Media does not end the
    // walk.
    for (int position = 0;; ++position)
    {
        const JDF::KElement element = parent.GetElement(L"Media", {}, position);
        if (element.isNull())
            return;
        media.push_back(JDF::JDFMedia(element));
    }
}
} // namespace

int CJDFUtils::GetJobMediaLinks(std::vector<JDF::JDFResourceLink>& links)
{
    JDF::JDFNode printing;
    if (FindDPNode(printing) != 0)
        return -1;
    try
    {
        // Emptied only once the printing node is found; without one the caller's links stay as
        // they were.
        links.clear();
        for (int position = 0;; ++position)
        {
            const JDF::JDFResourceLink link =
                printing.GetMatchingLink(L"Media", JDF::JDFNode::ProcessUsage_AnyInput, position);
            if (link.isNull())
                return 0;
            links.push_back(link);
        }
    }
    catch (...)
    {
        return -1;
    }
}

int CJDFUtils::GetJobMedia(std::vector<JDF::JDFMedia>& media)
{
    JDF::JDFNode printing;
    if (FindDPNode(printing) != 0)
        return -1;
    try
    {
        // Appends behind what the caller's vector holds, unlike GetJobMediaLinks, which empties it
        // first.
        for (int position = 0;; ++position)
        {
            const JDF::JDFResource resource =
                printing.GetMatchingResource(L"Media", JDF::JDFNode::ProcessUsage_AnyInput, nullptr, position);
            if (resource.isNull())
                return 0;
            media.push_back(JDF::JDFMedia(resource));
        }
    }
    catch (...)
    {
        return -1;
    }
}

int CJDFUtils::JobMediaPCIDReady(std::vector<JDF::JDFMedia> media)
{
    for (const JDF::JDFMedia& one : media)
    {
        bool named = false;
        try
        {
            named = one.HasAttribute(L"ZQL:QKPaperCatalogID", JDF::ZQL_NAMESPACE_URI);
        }
        catch (...)
        {
        }
        // An exception leaves named false, so an unreadable medium counts as one without the ID.
        // An empty list passes with 0.
        if (!named)
            return PAPER_CATALOG_ID_MISSING;
    }
    return 0;
}

int CJDFUtils::JobMediaNotReady(std::vector<JDF::JDFMedia> media)
{
    if (media.empty())
        return -1;
    // The bits are gathered over the whole list and do not tell which medium lacks what.
    int lacks = 0;
    for (const JDF::JDFMedia& one : media)
    {
        try
        {
            // An empty ProductID counts as missing, while Dimension need only be present. An
            // exception skips this medium's remaining checks but keeps the bits already set.
            if (!one.HasAttribute(L"ProductID") || one.GetAttribute(L"ProductID").empty())
                lacks |= LACKS_PRODUCT_ID;
            if (!one.HasAttribute(L"Dimension"))
                lacks |= LACKS_DIMENSION;
            if (one.GetElement(L"Location").isNull())
                lacks |= LACKS_LOCATION;
        }
        catch (...)
        {
        }
    }
    return lacks;
}

int CJDFUtils::GetMediaCatalog(std::vector<JDF::JDFMedia>& media)
{
    // Runs step; a library exception adds line to the error text.
    auto guarded = [this](const wchar_t* line, const std::function<void()>& step) {
        try
        {
            step();
            return true;
        }
        catch (const JDF::Exception& exception)
        {
            AddError(line, exception);
            return false;
        }
    };
    JDF::KElement root;
    bool catalog = false;
    if (!guarded(L"JDF Exception in GetMediaCatalog while getting top element name", [&] {
            root = m_document.GetRoot();
            catalog = root.GetNodeName() == L"PaperCatalog";
        }))
        return -1;
    JDF::KElement parent = root;
    // A root that is no JDF node throws here and leaves an error text; a JDF node without a pool
    // gives -1 silently below.
    if (!catalog && !guarded(L"JDF Exception in GetMediaCatalog while getting resource pool",
                             [&] { parent = JDF::JDFNode(root).GetElement(L"ResourcePool"); }))
        return -1;
    if (parent.isNull())
        return -1;
    return guarded(L"JDF Exception in GetMediaCatalog while getting media resource",
                   [&] { AppendMedia(parent, media); })
               ? 0
               : -1;
}

void CJDFUtils::CopyResource(JDF::JDFResource& target, const JDF::JDFResource& source)
{
    if (target.GetOwnerDocument().GetRoot() == source.GetOwnerDocument().GetRoot())
        return;
    // The target becomes the source under its own ID: a source ID would
    // name another document's resource.
    const JDF::WString id = target.GetID();
    for (const auto& [name, value] : target.GetAttributeMap())
        target.RemoveAttribute(name);
    // Emptied before the merge, so that repeated copies do not pile up children.
    target.RemoveChildren();
    target.MergeElement(source, false);
    // The merge can bring in the source's ID, which a target without one must not keep.
    if (id.empty())
        target.RemoveAttribute(L"ID");
    else
        target.SetAttribute(L"ID", id);
}

void CJDFUtils::ConvertEngineMIDToZQLEngineMID(JDF::JDFMedia& media)
{
    if (media.HasAttribute(L"EngineMID"))
        media.SetAttribute(L"ZQL:EngineMID", media.GetAttribute(L"EngineMID"), JDF::ZQL_NAMESPACE_URI);
}
