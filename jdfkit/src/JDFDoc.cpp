#include "jdf/JDFDoc.h"

#include "DocumentData.h"
#include "jdf/JDFJMF.h"
#include "jdf/JDFNode.h"


namespace JDF
{

KElement XMLDoc::GetRoot() const
{
    if (!m_data)
        return KElement();
    return ElementAccess::Make(m_data, m_data->m_xml.document_element());
}

WString XMLDoc::Write2String() const
{
    if (!m_data)
        return WString();
    StringWriter out;
    out.m_text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    m_data->m_xml.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return FromUTF8(out.m_text.data(), out.m_text.size());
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
