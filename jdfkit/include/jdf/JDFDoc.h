#pragma once

#include "jdf/KElement.h"

#include <memory>
#include <string>

namespace JDF
{

class JDFNode;
class JDFJMF;

// The JDF namespace that new JDF and JMF documents declare.
extern const wchar_t* const JDF_NAMESPACE_URI;

// An XML document. Copies share the tree; a default document has none.
class XMLDoc
{
public:
    XMLDoc() = default;
    virtual ~XMLDoc() = default;

    bool isNull() const { return m_data == nullptr; }
    // The root element; with a name (and namespace URI), only when the root
    // matches it, else a null element.
    KElement GetRoot(std::wstring_view name = {}, std::wstring_view nsURI = {}) const;
    // The document as UTF-8 text: a declaration naming UTF-8, then the tree
    // indented by two blanks; empty for a document without a tree.
    std::string Write2UTF8String() const;
    // The same into text; false, text untouched, when there is no tree to
    // write or writing failed.
    bool Write2UTF8String(std::string& text) const;
    // The same text as wide characters.
    WString Write2String() const;
    // The same into text; false, text untouched, when there is no tree to
    // write or writing failed.
    bool Write2String(WString& text) const;

protected:
    explicit XMLDoc(std::shared_ptr<DocumentData> data) : m_data(std::move(data)) {}

    std::shared_ptr<DocumentData> m_data;

    friend class KElement;
    friend class JDFParser;
};

// A JDF (kind 0) or JMF (kind 1) document.
class JDFDoc : public XMLDoc
{
public:
    enum EnumDocType
    {
        DocType_JDF = 0,
        DocType_JMF = 1
    };

    // An empty document of kind 0: no tree until one is parsed or assigned.
    JDFDoc() = default;
    // A new document with a JDF or JMF root element.
    explicit JDFDoc(int kind);

    JDFNode GetJDFRoot() const;
    JDFJMF GetJMFRoot() const;

private:
    explicit JDFDoc(std::shared_ptr<DocumentData> data) : XMLDoc(std::move(data)) {}

    friend class KElement;
    friend class JDFParser;
};

} // namespace JDF
