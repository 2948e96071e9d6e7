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

} // namespace JDF
