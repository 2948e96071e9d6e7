#pragma once

#include "jdf/JDFElement.h"
#include "jdf/JDFNode.h"
#include "jdf/JDFTypes.h"
#include "jdf/JMFAnswers.h"

#include <vector>

namespace JDF
{

using vmAttribute = std::vector<mAttribute>;

// An audit of a node's AuditPool: who did what and when.
class JDFAudit : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFAudit)

public:
    // The audit kinds; each is the element of that name.
    enum EnumAuditType
    {
        AuditType_Unknown, AuditType_Created, AuditType_Deleted, AuditType_Merged, AuditType_Modified,
        AuditType_Notification, AuditType_PhaseTime, AuditType_ProcessRun, AuditType_ResourceAudit,
        AuditType_Spawned
    };
    // The element name of the kind; empty for Unknown and numbers outside.
    static WString AuditTypeName(EnumAuditType type);

    WString GetAuthor() const { return GetAttribute(L"Author"); }
    void SetAuthor(const WString& author) { SetAttribute(L"Author", author); }
    WString GetAgentName() const { return GetAttribute(L"AgentName"); }
    void SetAgentName(const WString& name) { SetAttribute(L"AgentName", name); }
    WString GetAgentVersion() const { return GetAttribute(L"AgentVersion"); }
    void SetAgentVersion(const WString& version) { SetAttribute(L"AgentVersion", version); }
    // Throws a JDFException when the TimeStamp is missing or not a date.
    JDFDate GetTimeStamp() const { return JDFDate(GetAttribute(L"TimeStamp")); }
    void SetTimeStamp(const JDFDate& date) { SetAttribute(L"TimeStamp", date.DateTimeISO()); }

    // Stamps the audit with the current time again.
    void init() { SetTimeStamp(JDFDate()); }
};

// The audit of a node or resource being made.
class JDFCreated : public JDFAudit
{
    JDF_ELEMENT_HANDLE(JDFCreated, L"Created")
};

// A phase of a node's processing: its status from Start to End.
class JDFPhaseTime : public JDFAudit
{
    JDF_ELEMENT_HANDLE(JDFPhaseTime, L"PhaseTime")

public:
    EnumStatus GetStatus() const;
    // A number outside the status list writes nothing.
    void SetStatus(EnumStatus status);
    // Throw a JDFException when the attribute is missing or not a date.
    JDFDate GetStart() const { return JDFDate(GetAttribute(L"Start")); }
    JDFDate GetEnd() const { return JDFDate(GetAttribute(L"End")); }
    void SetStart(const MyDate& date) { SetAttribute(L"Start", date.DateTimeISO()); }
    void SetEnd(const MyDate& date) { SetAttribute(L"End", date.DateTimeISO()); }
};

// What was used or made of a resource: links to it with their amounts.
class JDFResourceAudit : public JDFAudit
{
    JDF_ELEMENT_HANDLE(JDFResourceAudit, L"ResourceAudit")

public:
    // Appends a "<Name>Link" to the resource (given an ID when it has none)
    // as input or output.
    JDFResourceLink AddNewLink(const JDFResource& resource, bool input);
    void SetContentsModified(bool modified) { SetBoolAttribute(L"ContentsModified", modified); }
};

// One run of a node's process: from Start to End, how it ended.
class JDFProcessRun : public JDFAudit
{
    JDF_ELEMENT_HANDLE(JDFProcessRun, L"ProcessRun")

public:
    EnumStatus GetEndStatus() const;
    // A number outside the status list writes nothing.
    void SetEndStatus(EnumStatus status);
    void SetStart(const MyDate& date) { SetAttribute(L"Start", date.DateTimeISO()); }
    void SetEnd(const MyDate& date) { SetAttribute(L"End", date.DateTimeISO()); }
    void SetDuration(const JDFDuration& duration) { SetAttribute(L"Duration", duration.DurationISO()); }
};

class JDFAuditPool : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFAuditPool, L"AuditPool")

public:
    // Appends a Created audit with a new ID and the current time; the author
    // when it is not empty, and "ref" to the ID of refElement when that is
    // not null.
    JDFCreated AddCreated(const WString& author, const JDFElement& refElement);
    // Appends a Notification audit of the class with a new ID and the
    // current time; the author when it is not empty.
    JDFNotification AddNotification(JDFNotification::EnumClass notificationClass, const WString& author);
    // Appends a PhaseTime with a new ID, the current time as TimeStamp,
    // Start and End, the status (none for a number outside the list), the
    // author when not empty and one Part per partition map.
    JDFPhaseTime AddPhaseTime(EnumStatus status, const WString& author = WString(),
                              const vmAttribute& partitions = vmAttribute());
    // Appends a ResourceAudit with a new ID, the current time and the
    // author when not empty.
    JDFResourceAudit AddResourceAudit(const WString& author);
    // Appends a ProcessRun with a new ID, the current time, the EndStatus
    // (none for a number outside the list), the author when not empty and
    // one Part per partition map.
    JDFProcessRun AddProcessRun(EnumStatus endStatus, const WString& author = WString(),
                                const vmAttribute& partitions = vmAttribute());

    // The audits of the type (any audit for Unknown) whose attributes hold
    // every pair of the filter, in document order.
    std::vector<JDFAudit> GetAudits(JDFAudit::EnumAuditType type, const mAttribute& filter = mAttribute()) const;
    // The index-th of those; a null element when there are fewer.
    JDFAudit GetAudit(int index, JDFAudit::EnumAuditType type, const mAttribute& filter = mAttribute()) const;

private:
    // A new audit element with a new ID, the current time and the author
    // when it is not empty.
    JDFAudit AddAudit(JDFAudit::EnumAuditType type, const WString& author);
};

} // namespace JDF
