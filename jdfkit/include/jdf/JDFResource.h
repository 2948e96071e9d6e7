#pragma once

#include "jdf/JDFElement.h"
#include "jdf/JDFTypes.h"

namespace JDF
{

class JDFRefElement;

// Any resource element of a resource pool (resources have many names).
class JDFResource : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFResource)

public:
    enum EnumStatus
    {
        Status_Unknown, Status_Incomplete, Status_Rejected, Status_Unavailable,
        Status_InUse, Status_Draft, Status_Complete, Status_Available
    };

    EnumStatus GetResStatus() const;
    void SetResStatus(EnumStatus status);

    // Class and references (ResourceLinking.cpp)
    enum EnumClass
    {
        Class_Unknown, Class_Consumable, Class_Handling, Class_Implementation, Class_Intent,
        Class_Parameter, Class_PlaceHolder, Class_Quantity
    };
    EnumClass GetClass() const;
    void SetClass(EnumClass resourceClass);
    // Appends "<TargetName>Ref" pointing at target (given an ID when it has none).
    JDFRefElement RefElement(const JDFResource& target);
    // The resource links of the document that point at this resource: of
    // the link name, or of any ("*" or empty); none without an ID.
    std::vector<KElement> GetLinks(const WString& linkName = L"*") const;

    // Partitions (Partitions.cpp): child elements of the resource's own name,
    // told apart by the attributes that the root's PartIDKeys name.
    enum EnumPartIDKey
    {
        PartIDKey_Unknown, PartIDKey_BinderySignatureName, PartIDKey_BlockName, PartIDKey_BundleItemIndex,
        PartIDKey_CellIndex, PartIDKey_Condition, PartIDKey_DocCopies, PartIDKey_DocIndex, PartIDKey_DocRunIndex,
        PartIDKey_DocSheetIndex, PartIDKey_FountainNumber, PartIDKey_ItemNames, PartIDKey_LayerIDs,
        PartIDKey_Location, PartIDKey_Option, PartIDKey_PageNumber, PartIDKey_PartVersion, PartIDKey_PreflightRule,
        PartIDKey_PreviewType, PartIDKey_RibbonName, PartIDKey_Run, PartIDKey_RunIndex, PartIDKey_RunTags,
        PartIDKey_RunPage, PartIDKey_SectionIndex, PartIDKey_Separation, PartIDKey_SetCopies, PartIDKey_SetDocIndex,
        PartIDKey_SetRunIndex, PartIDKey_SetSheetIndex, PartIDKey_SetIndex, PartIDKey_SheetIndex,
        PartIDKey_SheetName, PartIDKey_Side, PartIDKey_SignatureName, PartIDKey_StationName, PartIDKey_TileID,
        PartIDKey_WebName, PartIDKey_WebProduct, PartIDKey_WebSetup
    };
    static WString PartIDKeyName(EnumPartIDKey key);

    // The resource element that holds this partition (this element when it
    // is not a partition).
    JDFResource GetResourceRoot() const;
    // The partition directly above this one; null at the resource element.
    JDFResource GetPartitionParent() const;
    // A partition's attribute, or the nearest partition's above it that has
    // one, up to the resource element.
    bool HasPartAttribute(std::wstring_view name) const;
    WString GetPartAttribute(std::wstring_view name) const;
    // Appends a partition with the key's attribute set to value and names
    // the key in the root's PartIDKeys when it is not there yet.
    JDFResource AddPartition(EnumPartIDKey key, const WString& value);
    // The partitions directly below this element, in document order.
    std::vector<JDFResource> GetDirectPartitions() const;
    // Whether this element is the resource itself rather than a partition.
    bool IsRootResource() const;
    // Copies what the partitions above each leaf partition hold (attributes
    // other than the keys and the resource's own, and child elements) into
    // the leaf where it lacks them, so every leaf stands on its own. The
    // elements above keep theirs.
    void Expand();
};

// The file of a run list or of other content: where it is and what its
// author called it.
class JDFFileSpec : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFFileSpec, L"FileSpec")

public:
    WString GetURL() const { return GetAttribute(L"URL"); }
    void SetURL(const WString& url) { SetAttribute(L"URL", url); }
    WString GetUserFileName() const { return GetAttribute(L"UserFileName"); }
    void SetUserFileName(const WString& name) { SetAttribute(L"UserFileName", name); }
};

class JDFLayoutElement : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFLayoutElement, L"LayoutElement")

public:
    // The FileSpec inside, or the one a FileSpecRef points to; null when neither.
    JDFFileSpec GetFileSpec() const;
    JDFFileSpec AppendFileSpec() { return AppendElement(L"FileSpec"); }
};

// A RunList resource or one of its partitions (RunLists.cpp).
class JDFRunList : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFRunList, L"RunList")

public:
    // The LayoutElement inside, or the one a LayoutElementRef points to;
    // a partition without either has the one of the nearest partition
    // above that has one. Null when there is none.
    JDFLayoutElement GetLayoutElement() const;
    JDFLayoutElement AppendLayoutElement() { return AppendElement(L"LayoutElement"); }
    // The URL of the LayoutElement's FileSpec; empty when there is none.
    WString GetFileURL() const;
    // Writes the URL into the LayoutElement's FileSpec, making both when
    // missing; a partition that had its LayoutElement from above gets a
    // copy of its own first when the URL changes, so the partitions beside
    // it keep theirs.
    void SetFileURL(const WString& url);
    // The Run partition key, also from the partitions above.
    WString GetRun() const { return GetPartAttribute(L"Run"); }
    // The Directory that relative file URLs are read against, also from the
    // partitions above.
    WString GetDirectory() const { return GetPartAttribute(L"Directory"); }

    // Appends a Run partition with a Run value no direct partition has
    // ("0", "1", ...), Pages first to last and a LayoutElement/FileSpec with
    // the URL.
    JDFRunList AddRun(const WString& url, int firstPage, int lastPage);

    int GetNPage() const { return GetIntAttribute(L"NPage"); }
    void SetNPage(int pages) { SetAttribute(L"NPage", pages); }
    // Throws a JDFException when Pages is not an integer range list.
    JDFIntegerRangeList GetPages() const { return JDFIntegerRangeList(GetAttribute(L"Pages")); }
    void SetPages(const JDFIntegerRangeList& pages) { SetAttribute(L"Pages", pages.GetString()); }
};

// A Device: a resource of a node, or the description of a device in JMF.
class JDFDevice : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFDevice, L"Device")

public:
    WString GetDeviceID() const { return GetAttribute(L"DeviceID"); }
    void SetDeviceID(const WString& id) { SetAttribute(L"DeviceID", id); }
    WString GetFriendlyName() const { return GetAttribute(L"FriendlyName"); }
    void SetFriendlyName(const WString& name) { SetAttribute(L"FriendlyName", name); }
    WString GetJMFURL() const { return GetAttribute(L"JMFURL"); }
    void SetJMFURL(const WString& url) { SetAttribute(L"JMFURL", url); }
    WString GetJMFSenderID() const { return GetAttribute(L"JMFSenderID"); }
    void SetJMFSenderID(const WString& id) { SetAttribute(L"JMFSenderID", id); }
    WString GetDeviceType() const { return GetAttribute(L"DeviceType"); }
    void SetDeviceType(const WString& type) { SetAttribute(L"DeviceType", type); }
    void SetModelName(const WString& name) { SetAttribute(L"ModelName", name); }
    void SetModelNumber(const WString& number) { SetAttribute(L"ModelNumber", number); }
    void SetModelURL(const WString& url) { SetAttribute(L"ModelURL", url); }
    void SetManufacturer(const WString& name) { SetAttribute(L"Manufacturer", name); }
    void SetManufacturerURL(const WString& url) { SetAttribute(L"ManufacturerURL", url); }
    void SetSerialNumber(const WString& number) { SetAttribute(L"SerialNumber", number); }
};

} // namespace JDF
