/*
 * Builds audit elements inside an audit pool and finds them again. The typed Add methods of the
 * pool go through AddAudit, which appends an element named after the audit type and gives it an ID
 * and a time stamp; they then set the attributes or children special to their type on the handle
 * they got back. Reading runs through GetAudits, which selects by element name and attribute
 * values, and GetAudit picks one entry of that list.
 */
#include "jdf/JDFAudit.h"

#include "ElementIDs.h"
#include "ResourceLinks.h"

namespace JDF
{

namespace
{
// AuditTypeName looks a type up here, so the order has to follow EnumAuditType. The first entry is
// never given out, because AuditTypeName answers an empty name for the unknown type.
const wchar_t* const AUDIT_TYPE_NAMES[] = {L"Unknown",      L"Created",   L"Deleted",    L"Merged",
                                           L"Modified",     L"Notification", L"PhaseTime", L"ProcessRun",
                                           L"ResourceAudit", L"Spawned"};

// Adds one Part child per map, in order. An empty list adds nothing, while an empty map still adds
// a Part without attributes.
void AppendParts(KElement audit, const vmAttribute& partitions)
{
    for (const mAttribute& partition : partitions)
    {
        KElement part = audit.AppendElement(L"Part");
        for (const auto& [key, value] : partition)
            part.SetAttribute(key, value);
    }
}

// An empty filter matches every element. An absent attribute fails the match even when the wanted
// value is an empty string.
bool HoldsAll(const KElement& element, const mAttribute& filter)
{
    for (const auto& [name, value] : filter)
    {
        if (!element.HasAttribute(name) || element.GetAttribute(name) != value)
            return false;
    }
    return true;
}
} // namespace

WString JDFAudit::AuditTypeName(EnumAuditType type)
{
    // The empty name has two readers: AddAudit refuses it, and GetAudits takes it as "no
    // particular type" when the type is the unknown one.
    return type == AuditType_Unknown ? WString() : EnumName(type, Names(AUDIT_TYPE_NAMES));
}

JDFElement::EnumStatus JDFPhaseTime::GetStatus() const
{
    return static_cast<EnumStatus>(GetEnumAttribute(L"Status", NodeStatusNames()));
}

void JDFPhaseTime::SetStatus(EnumStatus status)
{
    SetEnumAttribute(L"Status", status, NodeStatusNames());
}

JDFAudit JDFAuditPool::AddAudit(JDFAudit::EnumAuditType type, const WString& author)
{
    RequireNotNull();
    const WString name = JDFAudit::AuditTypeName(type);
    // Checked before anything is appended, so an invalid type leaves the pool as it was.
    if (name.empty())
        throw JDFException(L"Invalid audit type: " + std::to_wstring(static_cast<int>(type)));
    JDFAudit audit(AppendElement(name));
    audit.SetID(NewElementID(L"a"));
    audit.SetTimeStamp(JDFDate());
    if (!author.empty())
        audit.SetAuthor(author);
    return audit;
}

JDFCreated JDFAuditPool::AddCreated(const WString& author, const JDFElement& refElement)
{
    JDFCreated created(AddAudit(JDFAudit::AuditType_Created, author));
    // The reference is left out when the element is null or has no ID; no ID is made for it here.
    if (!refElement.isNull() && refElement.HasAttribute(L"ID"))
        created.SetAttribute(L"ref", refElement.GetID());
    return created;
}

JDFNotification JDFAuditPool::AddNotification(JDFNotification::EnumClass notificationClass, const WString& author)
{
    JDFNotification notification(AddAudit(JDFAudit::AuditType_Notification, author));
    notification.SetClass(notificationClass);
    return notification;
}

JDFPhaseTime JDFAuditPool::AddPhaseTime(EnumStatus status, const WString& author, const vmAttribute& partitions)
{
    JDFPhaseTime phaseTime(AddAudit(JDFAudit::AuditType_PhaseTime, author));
    phaseTime.SetStatus(status);
    // One instant serves as both start and end, so a new phase has zero length until the caller
    // moves its end.
    const MyDate now(std::time(nullptr));
    phaseTime.SetStart(now);
    phaseTime.SetEnd(now);
    AppendParts(phaseTime, partitions);
    return phaseTime;
}

JDFResourceAudit JDFAuditPool::AddResourceAudit(const WString& author)
{
    return JDFResourceAudit(AddAudit(JDFAudit::AuditType_ResourceAudit, author));
}

JDFProcessRun JDFAuditPool::AddProcessRun(EnumStatus endStatus, const WString& author, const vmAttribute& partitions)
{
    JDFProcessRun processRun(AddAudit(JDFAudit::AuditType_ProcessRun, author));
    processRun.SetEndStatus(endStatus);
    AppendParts(processRun, partitions);
    return processRun;
}

JDFResourceLink JDFResourceAudit::AddNewLink(const JDFResource& resource, bool input)
{
    return AppendResourceLink(*this, resource, input);
}

JDFElement::EnumStatus JDFProcessRun::GetEndStatus() const
{
    return static_cast<EnumStatus>(GetEnumAttribute(L"EndStatus", NodeStatusNames()));
}

void JDFProcessRun::SetEndStatus(EnumStatus status)
{
    SetEnumAttribute(L"EndStatus", status, NodeStatusNames());
}

std::vector<JDFAudit> JDFAuditPool::GetAudits(JDFAudit::EnumAuditType type, const mAttribute& filter) const
{
    std::vector<JDFAudit> audits;
    const WString name = JDFAudit::AuditTypeName(type);
    // An invalid type also yields an empty name; without this return it would be searched for just
    // like the unknown type.
    if (type != JDFAudit::AuditType_Unknown && name.empty())
        return audits;
    for (const KElement& element : GetChildElementVector(name))
    {
        if (HoldsAll(element, filter))
            audits.push_back(JDFAudit(element));
    }
    return audits;
}

JDFAudit JDFAuditPool::GetAudit(int index, JDFAudit::EnumAuditType type, const mAttribute& filter) const
{
    // Builds the whole filtered list on each call, so a loop over many audits is cheaper on
    // GetAudits itself. The index counts matches from 0: with two matches, index 2 or -1 gives a
    // default JDFAudit.
    const std::vector<JDFAudit> audits = GetAudits(type, filter);
    return index >= 0 && index < static_cast<int>(audits.size()) ? audits[index] : JDFAudit();
}

} // namespace JDF
