#pragma once

#include "jdf/JDFElement.h"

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
};

class JDFRunList : public JDFResource
{
    JDF_ELEMENT_HANDLE(JDFRunList, L"RunList")

public:
    // The URL of the file the run list names: LayoutElement (or the
    // resource of a LayoutElementRef), its FileSpec (or FileSpecRef), URL.
    // Empty when any of these is missing.
    WString GetFileURL() const;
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
};

} // namespace JDF
