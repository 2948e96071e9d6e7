#pragma once

#include "jdf/JDFElement.h"
#include "jdf/JDFResource.h"

#include <map>
#include <vector>

namespace JDF
{

class JDFAmountPool;
class JDFAuditPool;
class JDFIntegerList;
class JDFNode;
using vJDFNode = std::vector<JDFNode>;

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
    // That resource only when it is of the kind (its local name); else
    // null, as if there were none.
    JDFResource GetTargetOfKind(const WString& kind) const;

    // Link details (ResourceLinking.cpp)
    void SetActualAmount(double amount) { SetRealAttribute(L"ActualAmount", amount); }
    JDFAmountPool AppendAmountPool();
    void SetProcessUsage(const WString& usage) { SetAttribute(L"ProcessUsage", usage); }
    JDFIntegerList GetCombinedProcessIndex() const;
    void SetCombinedProcessIndex(const JDFIntegerList& indexes);
    double GetAmount() const { return GetRealAttribute(L"Amount"); }
    void SetAmount(double amount) { SetRealAttribute(L"Amount", amount); }
    JDFAmountPool GetAmountPool() const;
};

class JDFResourceLinkPool : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFResourceLinkPool, L"ResourceLinkPool")

public:
    // A link to the resource as input or output (the resource gets an ID
    // when it has none); without force an equal link that is already
    // there is returned instead.
    JDFResourceLink AppendResource(const JDFResource& resource, bool input, bool force);
};

// When a node is to be done: its LastEnd is the due date (ISO text).
class JDFNodeInfo : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFNodeInfo, L"NodeInfo")

public:
    WString GetLastEnd() const { return GetAttribute(L"LastEnd"); }
    void SetLastEnd(const WString& date) { SetAttribute(L"LastEnd", date); }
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

    WString GetCommentURL() const { return GetAttribute(L"CommentURL"); }
    // The node's own NodeInfo child; null when it has none.
    JDFNodeInfo GetNodeInfo() const { return GetElement(L"NodeInfo"); }
    // The target of the node's first "<name>Link" (document order, any
    // usage); null when there is none or it points nowhere.
    JDFResource GetLinkedResource(const WString& resourceName) const;
    // The first resource of that name in the node's own ResourcePool.
    JDFResource GetPoolResource(const WString& resourceName) const;

    JDFResourceLinkPool GetResourceLinkPool() const;
    JDFResourceLinkPool GetCreateResourceLinkPool();
    // The links to resources of that name matching the usage, in document
    // order (inputs before outputs for ProcessUsage_Any).
    std::vector<JDFResourceLink> GetMatchingLinks(const WString& resourceName, EnumProcessUsage usage) const;
    // The position-th of those links; null when there are fewer.
    JDFResourceLink GetMatchingLink(const WString& resourceName, EnumProcessUsage usage,
                                    int position = 0) const;
    // The target of that link. The partition map is accepted for callers'
    // sake; partitions are not selected.
    JDFResource GetMatchingResource(const WString& resourceName, EnumProcessUsage usage,
                                    const mAttribute* partMap = nullptr, int position = 0) const;
    // How many links to resources of that name match the usage; with
    // follow, only links whose resource is in the document count.
    int NumMatchingLinks(const WString& resourceName, bool follow, EnumProcessUsage usage) const;
    static WString ProcessUsageName(EnumProcessUsage usage);

    // Node creation and audits (NodeCreation.cpp)
    enum EnumType
    {
        Type_Unknown, Type_Product, Type_ProcessGroup, Type_Combined, Type_Approval, Type_Buffer,
        Type_Combine, Type_Delivery, Type_ManualLabor, Type_Ordering, Type_Packing, Type_QualityControl,
        Type_ResourceDefinition, Type_Split, Type_Verification
    };
    // The null node: "this node" where a node argument is optional.
    static const JDFNode DefJDFNode;

    // With inherit, the Activation of the nearest node up the tree that has
    // one (Active when none has).
    EnumActivation GetActivation(bool inherit) const;
    // A new child node of the type, initialised (init).
    JDFNode AddJDFNode(EnumType type);
    JDFNode AddJDFNode(const WString& type);
    JDFNode AddProcess(const WString& type);
    JDFNode AddCombined(const std::vector<WString>& types);
    // Gives the node what a new node needs: an ID, a JobPartID dotted below
    // the parent's (parent, else the node's own parent node) and Status
    // Waiting; with keepExisting only those it lacks.
    void init(bool keepExisting = true, const JDFNode& parent = DefJDFNode);
    JDFAuditPool GetAuditPool() const;
    JDFAuditPool GetCreateAuditPool();

    // Resources and links (ResourceLinking.cpp)
    // A new resource (ID, Class, Status Unavailable) in the ResourcePool of
    // resourceRoot (this node when null), linked from this node for usage.
    JDFResource AppendMatchingResource(const WString& name, EnumProcessUsage usage,
                                       const JDFNode& resourceRoot = DefJDFNode);
    // A link from this node to the resource as input or output; without
    // force an equal link that is already there is returned instead.
    JDFResourceLink LinkResource(const JDFResource& resource, bool input, bool force);
    // A new link for the usage: inputs and outputs as the usage says, and the
    // ProcessUsage attribute for a named usage.
    JDFResourceLink LinkMatchingResource(const JDFResource& resource, EnumProcessUsage usage);
};

} // namespace JDF
