#pragma once

#include "jdf/JDFElement.h"
#include "jdf/JDFTypes.h"
#include "jdf/JMFAnswers.h"

namespace JDF
{

// An audit of a node's AuditPool: who did what and when.
class JDFAudit : public JDFElement
{
    JDF_ELEMENT_HANDLE(JDFAudit)

public:
    WString GetAuthor() const { return GetAttribute(L"Author"); }
    void SetAuthor(const WString& author) { SetAttribute(L"Author", author); }
    WString GetAgentName() const { return GetAttribute(L"AgentName"); }
    void SetAgentName(const WString& name) { SetAttribute(L"AgentName", name); }
    WString GetAgentVersion() const { return GetAttribute(L"AgentVersion"); }
    void SetAgentVersion(const WString& version) { SetAttribute(L"AgentVersion", version); }
    // Throws a JDFException when the TimeStamp is missing or not a date.
    JDFDate GetTimeStamp() const { return JDFDate(GetAttribute(L"TimeStamp")); }
    void SetTimeStamp(const JDFDate& date) { SetAttribute(L"TimeStamp", date.DateTimeISO()); }
};

// The audit of a node or resource being made.
class JDFCreated : public JDFAudit
{
    JDF_ELEMENT_HANDLE(JDFCreated, L"Created")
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
};

} // namespace JDF
