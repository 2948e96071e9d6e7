/*
 * Creates child JDF nodes and gives them their starting attributes. The Add methods all end in the
 * AddJDFNode that takes a type name: it appends the element, sets its type and calls init for ID,
 * JobPartID and Status. The element must be in the tree before init runs, because its JobPartID
 * comes from its place among the parent's children.
 */
#include "jdf/JDFNode.h"

#include "ElementIDs.h"
#include "jdf/JDFAudit.h"

namespace JDF
{

const JDFNode JDFNode::DefJDFNode;

namespace
{
const wchar_t* const TYPE_NAMES[] = {
    L"Unknown", L"Product", L"ProcessGroup", L"Combined",
    L"Approval", L"Buffer", L"Combine", L"Delivery", L"ManualLabor", L"Ordering", L"Packing",
    L"QualityControl", L"ResourceDefinition", L"Split", L"Verification",
};

// The parent's JobPartID (inherited) and the child's place among the
// parent's JDF children, e.g. "P1.2".
WString DottedJobPartID(const JDFNode& parent, const JDFNode& child)
{
    // Counts from 1 and stops at the child itself, so the third JDF child of a parent with
    // JobPartID "P1" gets "P1.3", or just "3" when the parent has none.
    int position = 1;
    for (const KElement& sibling : parent.GetChildElementVector(L"JDF"))
    {
        if (sibling == child)
            break;
        ++position;
    }
    const WString base = parent.GetJobPartID(true);
    const WString number(std::to_wstring(position));
    return base.empty() ? number : WString(base + L"." + number);
}
} // namespace

JDFNode::EnumActivation JDFNode::GetActivation(bool inherit) const
{
    if (!inherit)
        return GetActivation();
    // The nearest node that has the attribute decides, starting with this one; Active is the
    // default when none up to the root has it.
    for (JDFNode node = *this; !node.isNull(); node = node.GetParentJDF())
        if (node.HasAttribute(L"Activation"))
            return node.GetActivation();
    return Activation_Active;
}

JDFNode JDFNode::AddJDFNode(EnumType type)
{
    const WString name = EnumName(type, Names(TYPE_NAMES));
    if (name.empty())
        throw JDFException(L"Invalid node type: " + std::to_wstring(static_cast<int>(type)));
    return AddJDFNode(name);
}

JDFNode JDFNode::AddJDFNode(const WString& type)
{
    RequireNotNull();
    JDFNode child(AppendElement(L"JDF"));
    child.SetType(type);
    // With keepExisting true, init fills only the attributes that are still absent.
    child.init(true, *this);
    return child;
}

JDFNode JDFNode::AddProcess(const WString& type)
{
    return AddJDFNode(type);
}

JDFNode JDFNode::AddCombined(const std::vector<WString>& types)
{
    JDFNode combined = AddJDFNode(L"Combined");
    combined.SetTypes(types);
    return combined;
}

void JDFNode::init(bool keepExisting, const JDFNode& parent)
{
    RequireNotNull();
    if (!keepExisting || !HasAttribute(L"ID"))
        SetID(NewElementID(L"n"));
    if (!keepExisting || !HasAttribute(L"JobPartID"))
    {
        // A null parent argument means the enclosing JDF node; a node without either gets no
        // JobPartID.
        const JDFNode jobParent = parent.isNull() ? GetParentJDF() : parent;
        if (!jobParent.isNull())
            SetJobPartID(DottedJobPartID(jobParent, *this));
    }
    if (!keepExisting || !HasAttribute(L"Status"))
        SetStatus(Status_Waiting);
}

JDFAuditPool JDFNode::GetAuditPool() const
{
    return JDFAuditPool(GetElement(L"AuditPool"));
}

JDFAuditPool JDFNode::GetCreateAuditPool()
{
    return JDFAuditPool(GetCreateElement(L"AuditPool"));
}

} // namespace JDF
