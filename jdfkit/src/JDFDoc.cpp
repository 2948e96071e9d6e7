#include "jdf/JDFDoc.h"

#include "DocumentData.h"
#include "jdf/JDFJMF.h"
#include "jdf/JDFNode.h"

#include <new>

namespace JDF
{

KElement XMLDoc::GetRoot(std::wstring_view name, std::wstring_view nsURI) const
{
    if (!m_data)
        return KElement();
    const KElement root = ElementAccess::Make(m_data, m_data->m_xml.document_element());
    if (name.empty() || root.isNull())
        return root;
    return root.GetNodeName() == name || (!nsURI.empty() && root.GetLocalName() == name && root.GetNamespaceURI() == nsURI)
               ? root
               : KElement();
}

WString XMLDoc::Write2String() const
{
    WString text;
    Write2String(text);
    return text;
}

bool XMLDoc::Write2String(WString& text) const
{
    if (!m_data)
        return false;
    constexpr unsigned kFormat = pugi::format_indent | pugi::format_no_declaration;
    // A first pass measures the text, so that the wide text is made in one
    // piece (a character takes at most one UTF-8 byte here).
    struct Counter : pugi::xml_writer
    {
        size_t bytes = 0;
        void write(const void*, size_t size) override { bytes += size; }
    } counter;
    m_data->m_xml.save(counter, "  ", kFormat, pugi::encoding_utf8);
    // pugixml converts to wide text as it writes.
    struct WideWriter : pugi::xml_writer
    {
        WString text = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        void write(const void* data, size_t size) override
        {
            AppendWritten(text, static_cast<const wchar_t*>(data), size / sizeof(wchar_t));
        }
    } out;
    try
    {
        out.text.reserve(out.text.size() + counter.bytes);
        m_data->m_xml.save(out, "  ", kFormat, pugi::encoding_wchar);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    text = std::move(out.text);
    return true;
}

JDFDoc::JDFDoc(int kind) : XMLDoc(std::make_shared<DocumentData>())
{
    pugi::xml_node root = m_data->m_xml.append_child(kind == DocType_JMF ? "JMF" : "JDF");
    root.append_attribute("xmlns") = ToUTF8(JDF_NAMESPACE_URI).c_str();
    root.append_attribute("Version") = "1.3";
}

JDFNode JDFDoc::GetJDFRoot() const
{
    return JDFNode(GetRoot());
}

JDFJMF JDFDoc::GetJMFRoot() const
{
    return JDFJMF(GetRoot());
}

} // namespace JDF
