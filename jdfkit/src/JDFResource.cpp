/*
 * Reads and writes the Status attribute of a resource as an enum, using one name table for both
 * directions so that getter and setter agree on the spelling.
 */
#include "jdf/JDFResource.h"

namespace JDF
{

namespace
{

const wchar_t* const kResourceStatusNames[] = {L"Unknown", L"Incomplete", L"Rejected", L"Unavailable",
                                               L"InUse",   L"Draft",      L"Complete", L"Available"};

} // namespace

JDFResource::EnumStatus JDFResource::GetResStatus() const
{
    return static_cast<EnumStatus>(GetEnumAttribute(L"Status", Names(kResourceStatusNames)));
}

void JDFResource::SetResStatus(EnumStatus status)
{
    SetEnumAttribute(L"Status", status, Names(kResourceStatusNames));
}

} // namespace JDF
