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

bool JDFResource::HasPartAttribute(std::wstring_view name) const
{
    for (JDFResource part = *this; !part.isNull(); part = PartitionParent(part))
        if (part.HasAttribute(name))
            return true;
    return false;
}

WString JDFResource::GetPartAttribute(std::wstring_view name) const
{
    for (JDFResource part = *this; !part.isNull(); part = PartitionParent(part))
        if (part.HasAttribute(name))
            return part.GetAttribute(name);
    return WString();
}

JDFResource JDFResource::AddPartition(EnumPartIDKey key, const WString& value)
{
    RequireNotNull();
    const WString keyName = PartIDKeyName(key);
    if (key == PartIDKey_Unknown || keyName.empty())
        throw JDFException(L"Invalid partition key: " + std::to_wstring(static_cast<int>(key)));
    JDFResource root = GetResourceRoot();
    std::vector<WString> keys = root.GetListAttribute(L"PartIDKeys");
    if (std::find(keys.begin(), keys.end(), keyName) == keys.end())
    {
        keys.push_back(keyName);
        root.SetListAttribute(L"PartIDKeys", keys);
    }
    JDFResource partition(AppendElement(GetNodeName()));
    partition.SetAttribute(keyName, value);
    return partition;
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
