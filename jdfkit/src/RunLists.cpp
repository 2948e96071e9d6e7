#include "jdf/JDFResource.h"
#include "jdf/JDFResourceKinds.h"

namespace JDF
{

namespace
{
// The child element, or the resource its "<name>Ref" child points to.
KElement ChildOrReferenced(const KElement& parent, const wchar_t* name)
{
    const KElement child = parent.GetElement(name);
    if (!child.isNull())
        return child;
    return JDFRefElement(parent.GetElement(WString(name) + L"Ref")).GetTargetOfKind(name);
}
} // namespace

JDFFileSpec JDFLayoutElement::GetFileSpec() const
{
    return JDFFileSpec(ChildOrReferenced(*this, L"FileSpec"));
}

JDFLayoutElement JDFRunList::GetLayoutElement() const
{
    return JDFLayoutElement(ChildOrReferenced(*this, L"LayoutElement"));
}

WString JDFRunList::GetFileURL() const
{
    return GetLayoutElement().GetFileSpec().GetURL();
}

void JDFRunList::SetFileURL(const WString& url)
{
    RequireNotNull();
    JDFLayoutElement layout = GetLayoutElement();
    if (layout.isNull())
        layout = AppendLayoutElement();
    JDFFileSpec fileSpec = layout.GetFileSpec();
    if (fileSpec.isNull())
        fileSpec = layout.AppendFileSpec();
    fileSpec.SetURL(url);
}

} // namespace JDF
