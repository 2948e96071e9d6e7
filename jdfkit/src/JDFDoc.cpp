/*
 * Gives access to a document's root, writes the tree as UTF-8 or wide text and creates new
 * documents. The wide form is made from the UTF-8 form, so both go through the same writer. A
 * document without data has a null root and cannot be written.
 */
#include "jdf/JDFDoc.h"

#include "DocumentData.h"
#include "WrittenDocument.h"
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
    // The name must match as written, prefix included, unless nsURI is given: then "j:JMF" also
    // matches "JMF" if its namespace is nsURI.
    return root.GetNodeName() == name || (!nsURI.empty() && root.GetLocalName() == name && root.GetNamespaceURI() == nsURI)
               ? root
               : KElement();
}

std::string XMLDoc::Write2UTF8String() const
{
    std::string text;
    Write2UTF8String(text);
    return text;
}

bool XMLDoc::Write2UTF8String(std::string& text) const
{
    if (!m_data)
        return false;
    if (m_data->m_written.empty())
        return WriteTree(*m_data, text);
    // The pieces are collected apart, so the caller's text stays unchanged when writing fails
    // halfway or memory runs out.
    std::string whole;
    try
    {
        if (!WriteWithWrittenNodes(*m_data, [&whole](std::string_view piece) {
                whole.append(piece);
                return true;
            }))
            return false;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    text = std::move(whole);
    return true;
}

WString XMLDoc::Write2String() const
{
    WString text;
    Write2String(text);
    return text;
}

bool XMLDoc::Write2String(WString& text) const
{
    std::string utf8;
    if (!Write2UTF8String(utf8))
        return false;
    try
    {
        text = FromUTF8(utf8.data(), utf8.size());
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

JDFDoc::JDFDoc(int kind) : XMLDoc(std::make_shared<DocumentData>())
{
    // Every kind other than DocType_JMF gets a JDF root.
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
