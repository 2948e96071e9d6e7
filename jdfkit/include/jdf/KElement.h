#pragma once

#include "jdf/Exception.h"
#include "jdf/WString.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace pugi
{
struct xml_node_struct;
}

namespace JDF
{

class DocumentData;
class JDFDoc;
class KElement;

using vElement = std::vector<KElement>;

// A handle on one element of a document: the shared document and the node.
// Copies share the element. Reads on a null handle give defaults (empty
// text, false, 0, a null element); writes on a null handle throw a
// JDFException. Names are qualified names as written ("ZQL:Foo" stays
// "ZQL:Foo"); a namespace URI, where given, also lets a prefixed element or
// attribute of that namespace match its local name.
class KElement
{
public:
    KElement() = default;
    virtual ~KElement() = default;
    KElement(const KElement&) = default;
    KElement& operator=(const KElement&) = default;

    bool isNull() const { return m_node == nullptr; }
    bool operator==(const KElement& other) const { return m_node == other.m_node; }
    bool operator!=(const KElement& other) const { return m_node != other.m_node; }

    WString GetNodeName() const;
    WString GetLocalName() const;
    WString GetNamespaceURI() const;

    // Attributes
    bool HasAttribute(const WString& name, const WString& nsURI = WString()) const;
    WString GetAttribute(const WString& name, const WString& nsURI = WString(),
                         const WString& def = WString()) const;
    int GetIntAttribute(const WString& name, const WString& nsURI = WString(), int def = 0) const;
    double GetRealAttribute(const WString& name, const WString& nsURI = WString(), double def = 0.0) const;
    bool GetBoolAttribute(const WString& name, const WString& nsURI = WString(), bool def = false) const;
    // The attribute of this element or of the nearest ancestor that has it.
    WString GetInheritedAttribute(const WString& name, const WString& nsURI = WString(),
                                  const WString& def = WString()) const;
    // Whether this element or one of its ancestors has the attribute.
    bool HasAncestorAttribute(const WString& name, const WString& nsURI = WString()) const;
    // Every attribute as name and value, in document order.
    std::vector<std::pair<WString, WString>> GetAttributeMap() const;

    void SetAttribute(const WString& name, const WString& value, const WString& nsURI = WString());
    void SetAttribute(const WString& name, int value, const WString& nsURI = WString());
    void SetBoolAttribute(const WString& name, bool value, const WString& nsURI = WString());
    void SetRealAttribute(const WString& name, double value, const WString& nsURI = WString());
    void RemoveAttribute(const WString& name, const WString& nsURI = WString());
    // Declares a namespace prefix on this element ("xmlns:prefix").
    void AddNameSpace(const WString& prefix, const WString& nsURI);

    // Children and searches (elements only, in document order)
    KElement GetElement(const WString& name, const WString& nsURI = WString(), int index = 0) const;
    vElement GetChildElementVector(const WString& name = WString(), const WString& nsURI = WString()) const;
    int NumChildElements(const WString& name = WString(), const WString& nsURI = WString()) const;
    // Deep search below this element.
    KElement GetChildByTagName(const WString& name, const WString& nsURI = WString(), int index = 0) const;
    vElement GetChildrenByTagName(const WString& name, const WString& nsURI = WString()) const;
    KElement GetParentNode() const;
    KElement GetFirstChildElement() const;
    KElement GetNextSiblingElement() const;
    JDFDoc GetOwnerDocument() const;

    KElement AppendElement(const WString& name, const WString& nsURI = WString());
    KElement GetCreateElement(const WString& name, const WString& nsURI = WString(), int index = 0);
    // Appends a deep copy of source (of any document), before beforeChild
    // when that is a child of this element.
    KElement CopyElement(const KElement& source);
    KElement CopyElement(const KElement& source, const KElement& beforeChild);
    // Adds source's attributes (overwriting) and copies of its children;
    // with deleteSource the source element is removed from its document.
    KElement MergeElement(const KElement& source, bool deleteSource);
    // Removes this element from its document; the handle becomes null.
    void DeleteNode();

    // Text content
    WString GetText() const;
    void SetText(const WString& text);

    // The element as XML text, indented, without declaration; namespace
    // declarations in scope from its ancestors are repeated on it so that
    // the text stands on its own.
    WString ToString() const;

protected:
    KElement(std::shared_ptr<DocumentData> document, pugi::xml_node_struct* node)
        : m_document(std::move(document)), m_node(node)
    {
    }

    // Takes other's element when its local name is one of names (any name
    // when names is empty); throws "Invalid constructor for <className>: ..."
    void BindChecked(const KElement& other, std::initializer_list<const wchar_t*> names,
                     const wchar_t* className);
    // Throws the null-element exception when this handle is null.
    void RequireNotNull() const;

    std::shared_ptr<DocumentData> m_document;
    pugi::xml_node_struct* m_node = nullptr;

    friend class XMLDoc;
    friend class ElementAccess;
};

} // namespace JDF
