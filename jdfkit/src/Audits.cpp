#include "jdf/JDFAudit.h"

#include "ElementIDs.h"

namespace JDF
{

JDFCreated JDFAuditPool::AddCreated(const WString& author, const JDFElement& refElement)
{
    RequireNotNull();
    JDFCreated created(AppendElement(L"Created"));
    created.SetID(NewElementID(L"a"));
    created.SetTimeStamp(JDFDate());
    if (!author.empty())
        created.SetAuthor(author);
    if (!refElement.isNull() && refElement.HasAttribute(L"ID"))
        created.SetAttribute(L"ref", refElement.GetID());
    return created;
}

JDFNotification JDFAuditPool::AddNotification(JDFNotification::EnumClass notificationClass, const WString& author)
{
    RequireNotNull();
    JDFNotification notification(AppendElement(L"Notification"));
    notification.SetID(NewElementID(L"a"));
    notification.SetAttribute(L"TimeStamp", JDFDate().DateTimeISO());
    notification.SetClass(notificationClass);
    if (!author.empty())
        notification.SetAttribute(L"Author", author);
    return notification;
}

} // namespace JDF
