#pragma once

#include "jdf/JDFDoc.h"
#include "jdf/KElement.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace JDF
{

// Elements written as text ahead of the document they stand in: a long run
// of children built and written in parts, never all held as nodes.
class WrittenNodes
{
public:
    virtual ~WrittenNodes() = default;
    // Hands the text on in order; false when it could not be read or write
    // refused a piece.
    virtual bool WriteTo(const std::function<bool(std::string_view)>& write) const = 0;
};

// Makes children written ahead (what WriteChildrenAs gives for elements of
// the same depth) the element's next children: its document keeps them and
// every writer of the document writes their text in their place, byte for
// byte what the same children as nodes would give. Reads of the document do
// not see them.
void AppendWrittenChildren(KElement& element, std::shared_ptr<const WrittenNodes> children);

// Appends to text the children of element as parent's document writes them
// when they stand as children of parent.
void WriteChildrenAs(const KElement& element, const KElement& parent, std::string& text);

// Hands on the element as its document writes it where it stands (children
// written ahead in their place), then takes it out of the document and lets
// go of the children written ahead inside it: siblings built and written
// one at a time are never held together. The element is taken out also
// when it could not be written or write refused a piece (false).
bool WriteOut(KElement& element, const std::function<bool(std::string_view)>& write);

// The document as XMLDoc::Write2UTF8String writes it, handed on in pieces so
// that children written ahead are never held whole; false when it could
// not be written or write refused a piece.
bool Write2UTF8(const XMLDoc& document, const std::function<bool(std::string_view)>& write);

} // namespace JDF
