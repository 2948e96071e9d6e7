#pragma once

#include "jdf/JDFElement.h"
#include "jdf/JDFResource.h"

#include <map>
#include <vector>

namespace JDF
{

class JDFNode;
using vJDFNode = std::vector<JDFNode>;
using mAttribute = std::map<WString, WString>;

// A link from a node's ResourceLinkPool to a resource ("<Name>Link").
class JDFResourceLink : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFResourceLink)

public:
    enum EnumUsage
    {
        Usage_Unknown, Usage_Input, Usage_Output
    };

    EnumUsage GetUsage() const;
    void SetUsage(EnumUsage usage);
    WString GetProcessUsage() const { return GetAttribute(L"ProcessUsage"); }
    WString GetrRef() const { return GetAttribute(L"rRef"); }
    // The resource name: the link's name without "Link".
    WString GetLinkedName() const;
    // The resource whose ID is rRef, anywhere in the document.
    JDFResource GetTarget() const;
};

class JDFResourceLinkPool : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFResourceLinkPool, L"ResourceLinkPool")
};

// A JDF node.
class JDFNode : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFNode, L"JDF")

public:
    enum EnumActivation
    {
        Activation_Unknown, Activation_Inactive, Activation_Informative, Activation_Held,
        Activation_TestRun, Activation_TestRunAndGo, Activation_Active
    };

    // How a resource link is chosen: inputs, outputs, inputs then outputs,
    // or (from ProcessUsage_Accepted on) the link whose ProcessUsage
    // attribute is the value's name.
    enum EnumProcessUsage
    {
        ProcessUsage_Unknown, ProcessUsage_AnyInput, ProcessUsage_AnyOutput, ProcessUsage_Any,
        ProcessUsage_Accepted, ProcessUsage_Application, ProcessUsage_BackEndSheet,
        ProcessUsage_BookBlock, ProcessUsage_Case, ProcessUsage_Cover, ProcessUsage_Document,
        ProcessUsage_FrontEndSheet, ProcessUsage_Good, ProcessUsage_Jacket, ProcessUsage_Marks,
        ProcessUsage_Mother, ProcessUsage_Plate, ProcessUsage_Proof, ProcessUsage_Rejected,
        ProcessUsage_SpineBoard, ProcessUsage_Surface, ProcessUsage_Waste
    };

    WString GetType() const { return GetAttribute(L"Type"); }
    void SetType(const WString& type) { SetAttribute(L"Type", type); }
    // The Types list, split at white space.
    std::vector<WString> GetTypes() const;
    void SetTypes(const std::vector<WString>& types);

    // A missing Activation reads as Active, the JDF default.
    EnumActivation GetActivation() const;
    void SetActivation(EnumActivation activation);
    EnumStatus GetStatus() const;
    void SetStatus(EnumStatus status);

    WString GetJobID(bool inherit = false) const;
    void SetJobID(const WString& id) { SetAttribute(L"JobID", id); }
    WString GetJobPartID(bool inherit = false) const;
    void SetJobPartID(const WString& id) { SetAttribute(L"JobPartID", id); }

    // The JDF nodes of the given Type (every type when empty) in document
    // order, the node itself first when it matches; Activation_Unknown
    // takes every activation, another value only nodes that have it; with
    // direct, only the node and its own JDF children are looked at.
    vJDFNode GetvJDFNode(const WString& type = WString(),
                         EnumActivation activation = Activation_Unknown, bool direct = false) const;
    JDFNode GetParentJDF() const;

    JDFResourceLinkPool GetResourceLinkPool() const;
    JDFResourceLinkPool GetCreateResourceLinkPool();
    // The position-th link to a resource of that name matching the usage;
    // links in document order (inputs before outputs for ProcessUsage_Any).
    JDFResourceLink GetMatchingLink(const WString& resourceName, EnumProcessUsage usage,
                                    int position = 0) const;
    // The target of that link. The partition map is accepted for callers'
    // sake; partitions are not selected.
    JDFResource GetMatchingResource(const WString& resourceName, EnumProcessUsage usage,
                                    const mAttribute* partMap = nullptr, int position = 0) const;
};

} // namespace JDF
