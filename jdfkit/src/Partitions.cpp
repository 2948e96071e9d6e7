/*
 * Handles partitioned resources, where a partition is a child element with the same node name as
 * its parent, nested to any depth. PartitionParent is the upward step shared by root lookup,
 * attribute inheritance and leaf filling; GetDirectPartitions is the downward one. AddPartition
 * records its key in the root's PartIDKeys, and Expand reads that list back to keep partition keys
 * out of what it copies to the leaves.
 */
#include "jdf/JDFResource.h"

#include <algorithm>

namespace JDF
{

namespace
{
const wchar_t* const PART_ID_KEY_NAMES[] = {
    L"Unknown",       L"BinderySignatureName", L"BlockName",     L"BundleItemIndex", L"CellIndex",
    L"Condition",     L"DocCopies",            L"DocIndex",      L"DocRunIndex",     L"DocSheetIndex",
    L"FountainNumber", L"ItemNames",           L"LayerIDs",      L"Location",        L"Option",
    L"PageNumber",    L"PartVersion",          L"PreflightRule", L"PreviewType",     L"RibbonName",
    L"Run",           L"RunIndex",             L"RunTags",       L"RunPage",         L"SectionIndex",
    L"Separation",    L"SetCopies",            L"SetDocIndex",   L"SetRunIndex",     L"SetSheetIndex",
    L"SetIndex",      L"SheetIndex",           L"SheetName",     L"Side",            L"SignatureName",
    L"StationName",   L"TileID",               L"WebName",       L"WebProduct",      L"WebSetup"};

// The element above that is a partition of the same resource; null at the
// resource element.
JDFResource PartitionParent(const JDFResource& partition)
{
    const KElement parent = partition.GetParentNode();
    if (parent.isNull() || parent.GetNodeName() != partition.GetNodeName())
        return JDFResource();
    return JDFResource(parent);
}
// Attributes that belong to the resource element alone.
bool IsResourceOwnAttribute(const WString& name)
{
    // FillLeaf must not copy these: an ID repeated on a leaf, for example, would no longer name
    // one element.
    static const wchar_t* const OWN[] = {L"ID", L"Class", L"Status", L"PartIDKeys", L"PartUsage",
                                         L"Locked", L"SpawnIDs", L"SpawnStatus", L"xmlns"};
    for (const wchar_t* own : OWN)
        if (name == own)
            return true;
    // Searching from position 0 only makes this a prefix test, so "xmlns:a" matches and "a:xmlns:"
    // does not.
    return name.rfind(L"xmlns:", 0) == 0;
}

// Copies into leaf what the elements from root down to leaf's parent hold
// and leaf lacks; nearer elements win.
void FillLeaf(JDFResource leaf, const std::vector<WString>& keys)
{
    // Runs from the nearest element up to the resource element, even when Expand was called on a
    // partition further down. A copied attribute counts as present from then on, so with "2" on
    // the middle level and "1" on the root the leaf ends up with "2".
    for (JDFResource above = PartitionParent(leaf); !above.isNull(); above = PartitionParent(above))
    {
        for (const auto& [name, value] : above.GetAttributeMap())
        {
            if (IsResourceOwnAttribute(name) || leaf.HasAttribute(name)
                || std::find(keys.begin(), keys.end(), name) != keys.end())
                continue;
            leaf.SetAttribute(name, value);
        }
        for (KElement child = above.GetFirstChildElement(); !child.isNull(); child = child.GetNextSiblingElement())
        {
            const WString name = child.GetNodeName();
            // A child with the leaf's own node name is a partition, not content; copying it would
            // nest new partitions inside the leaf.
            if (name != leaf.GetNodeName() && leaf.GetElement(name).isNull())
                leaf.CopyElement(child);
        }
    }
}

// Recurses until an element has no partitions of its own. Only such leaves are filled; the levels
// between keep what they have.
void ExpandBelow(const JDFResource& part, const std::vector<WString>& keys)
{
    const std::vector<JDFResource> partitions = part.GetDirectPartitions();
    if (partitions.empty())
    {
        FillLeaf(part, keys);
        return;
    }
    for (const JDFResource& partition : partitions)
        ExpandBelow(partition, keys);
}
} // namespace

WString JDFResource::PartIDKeyName(EnumPartIDKey key)
{
    return EnumName(key, Names(PART_ID_KEY_NAMES));
}

JDFResource JDFResource::GetResourceRoot() const
{
    JDFResource root = *this;
    for (JDFResource parent = PartitionParent(root); !parent.isNull(); parent = PartitionParent(parent))
        root = parent;
    return root;
}

JDFResource JDFResource::GetPartitionParent() const
{
    return isNull() ? JDFResource() : PartitionParent(*this);
}

bool JDFResource::HasPartAttribute(std::wstring_view name) const
{
    for (JDFResource part = *this; !part.isNull(); part = PartitionParent(part))
        if (part.HasAttribute(name))
            return true;
    return false;
}

WString JDFResource::GetPartAttribute(std::wstring_view name) const
{
    // The nearest value wins. The empty result for a missing attribute looks the same as an empty
    // value; HasPartAttribute tells the two apart.
    for (JDFResource part = *this; !part.isNull(); part = PartitionParent(part))
        if (part.HasAttribute(name))
            return part.GetAttribute(name);
    return WString();
}

JDFResource JDFResource::AddPartition(EnumPartIDKey key, const WString& value)
{
    RequireNotNull();
    const WString keyName = PartIDKeyName(key);
    // The name table has an entry for Unknown, so that key is tested apart from the empty name.
    if (key == PartIDKey_Unknown || keyName.empty())
        throw JDFException(L"Invalid partition key: " + std::to_wstring(static_cast<int>(key)));
    JDFResource root = GetResourceRoot();
    std::vector<WString> keys = root.GetListAttribute(L"PartIDKeys");
    // Each key is listed once, in order of first use: adding partitions by SheetName, Side and
    // SheetName again to an empty list leaves SheetName, Side.
    if (std::find(keys.begin(), keys.end(), keyName) == keys.end())
    {
        keys.push_back(keyName);
        root.SetListAttribute(L"PartIDKeys", keys);
    }
    JDFResource partition(AppendElement(GetNodeName()));
    partition.SetAttribute(keyName, value);
    return partition;
}

bool JDFResource::IsRootResource() const
{
    return !isNull() && PartitionParent(*this).isNull();
}

void JDFResource::Expand()
{
    RequireNotNull();
    // Without this return, ExpandBelow would take an unpartitioned element for a leaf and fill it
    // from above.
    if (GetDirectPartitions().empty())
        return;
    ExpandBelow(*this, GetResourceRoot().GetListAttribute(L"PartIDKeys"));
}

std::vector<JDFResource> JDFResource::GetDirectPartitions() const
{
    std::vector<JDFResource> partitions;
    if (isNull())
        return partitions;
    for (const KElement& child : GetChildElementVector(GetNodeName()))
        partitions.push_back(JDFResource(child));
    return partitions;
}

} // namespace JDF
