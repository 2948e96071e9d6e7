#include "jdf/JDFResourceKinds.h"

namespace JDF
{

namespace
{
// The child element name, or the resource its "<name>Ref" child points to.
KElement ChildOrReferenced(const KElement& parent, const std::wstring& name)
{
    KElement child = parent.GetElement(name);
    if (!child.isNull())
        return child;
    const KElement reference = parent.GetElement(name + L"Ref");
    return reference.isNull() ? KElement() : KElement(JDFRefElement(reference).GetTarget());
}
} // namespace

WString JDFRunList::GetFileURL() const
{
    const KElement fileSpec = ChildOrReferenced(ChildOrReferenced(*this, L"LayoutElement"), L"FileSpec");
    return fileSpec.GetAttribute(L"URL");
}

} // namespace JDF
