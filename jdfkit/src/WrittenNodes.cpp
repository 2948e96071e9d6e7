/*
 * Writes a document tree as UTF-8 text in which parts may already exist as text. Such parts are
 * kept in the document's m_written list, and a processing instruction in the tree, the mark, holds
 * the index of its part. Writing first prints the tree into memory and then hands on the text
 * between the marks and the parts themselves in document order. An index must stay valid as long
 * as its mark does, so released parts leave an empty slot.
 */
#include "jdf/WrittenNodes.h"

#include "WrittenDocument.h"

#include <charconv>
#include <cstdlib>
#include <new>
#include <string_view>

namespace JDF
{

bool WriteTree(const DocumentData& data, std::string& text)
{
    static const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    StringWriter out;
    try
    {
        // A parsed document writes back to about the size it was read from.
        out.m_text.reserve(sizeof kDeclaration + data.m_sourceSize + data.m_sourceSize / 8);
        // Set after the reserve, so the tree that follows is appended to the declaration in the
        // reserved buffer.
        out.m_text = kDeclaration;
        data.m_xml.save(out, WRITE_INDENT, WRITE_FORMAT, pugi::encoding_utf8);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // Reached on success only; when memory runs out, text keeps what it held.
    text = std::move(out.m_text);
    return true;
}

namespace
{
// The text of a tree with the text of the document's written children in
// place of their marks, handed on in pieces. Each mark stands on a line of
// its own: the written children replace the line, indentation included.
bool WriteReplacingMarks(const DocumentData& data, std::string_view text,
                         const std::function<bool(std::string_view)>& write)
{
    const std::string mark = std::string("<?") + WRITTEN_MARK + " ";
    size_t from = 0;
    for (size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, from))
    {
        // A mark on the first line has no newline before it: rfind gives npos, and adding 1 wraps
        // to 0, the start of the text.
        const size_t lineStart = text.rfind('\n', at) + 1;
        const size_t close = text.find("?>", at);
        size_t index = 0;
        std::from_chars(text.data() + at + mark.size(), text.data() + text.size(), index);
        // Fails on an unclosed mark, an index past the list or a part already released. Earlier
        // pieces have been handed on by then.
        if (close == std::string_view::npos || index >= data.m_written.size() || !data.m_written[index])
            return false;
        if (!write(text.substr(from, lineStart - from)) || !data.m_written[index]->WriteTo(write))
            return false;
        // Continues behind the mark's line break. In "<a>", newline, mark, newline, "</a>", the
        // first piece is "<a>" with its newline, the part follows, and "</a>" is the rest.
        from = close + 2 < text.size() && text[close + 2] == '\n' ? close + 3 : close + 2;
    }
    return write(text.substr(from));
}

// Element levels above the children of node.
unsigned int DepthBelow(pugi::xml_node node)
{
    // Counts node itself, so a pool directly under the root gives 2; a null node gives 0.
    unsigned int depth = 0;
    for (; node && node.type() == pugi::node_element; node = node.parent())
        ++depth;
    return depth;
}

// Lets go of the children written ahead whose marks stand in node's tree.
void ReleaseWritten(DocumentData& data, pugi::xml_node node)
{
    if (node.type() == pugi::node_pi && std::string_view(node.name()) == WRITTEN_MARK)
    {
        const size_t index = std::strtoul(node.value(), nullptr, 10);
        // Empties the slot instead of erasing it, which would shift the indices that other marks
        // hold.
        if (index < data.m_written.size())
            data.m_written[index].reset();
        return;
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        ReleaseWritten(data, child);
}
} // namespace

bool WriteWithWrittenNodes(const DocumentData& data, const std::function<bool(std::string_view)>& write)
{
    std::string tree;
    return WriteTree(data, tree) && WriteReplacingMarks(data, tree, write);
}

void AppendWrittenChildren(KElement& element, std::shared_ptr<const WrittenNodes> children)
{
    if (element.isNull())
        throw JDFException(WString(L"Attempting operation on a NULL KElement"));
    const std::shared_ptr<DocumentData>& document = ElementAccess::Document(element);
    pugi::xml_node mark = ElementAccess::Node(element).append_child(pugi::node_pi);
    mark.set_name(WRITTEN_MARK);
    // Taken before the push below: with two parts in the list the mark says 2, the place the new
    // part gets.
    mark.set_value(std::to_string(document->m_written.size()).c_str());
    document->m_written.push_back(std::move(children));
}

void WriteChildrenAs(const KElement& element, const KElement& parent, std::string& text)
{
    const unsigned int depth = DepthBelow(ElementAccess::Node(parent));
    StringWriter out;
    // Swapped in and out, so the children are added behind what text already holds without copying
    // it.
    out.m_text.swap(text);
    for (pugi::xml_node child = ElementAccess::Node(element).first_child(); child; child = child.next_sibling())
        child.print(out, WRITE_INDENT, WRITE_FORMAT, pugi::encoding_utf8, depth);
    text.swap(out.m_text);
}

bool WriteOut(KElement& element, const std::function<bool(std::string_view)>& write)
{
    if (element.isNull())
        throw JDFException(WString(L"Attempting operation on a NULL KElement"));
    DocumentData& data = *ElementAccess::Document(element);
    const pugi::xml_node node = ElementAccess::Node(element);
    bool written = false;
    try
    {
        StringWriter out;
        node.print(out, WRITE_INDENT, WRITE_FORMAT, pugi::encoding_utf8, DepthBelow(node.parent()));
        written = WriteReplacingMarks(data, out.m_text, write);
    }
    catch (const std::bad_alloc&)
    {
        written = false;
    }
    // Must come before the removal, since it finds the marks by walking node's tree. Both steps
    // also run after a failed write.
    ReleaseWritten(data, node);
    node.parent().remove_child(node);
    return written;
}

bool Write2UTF8(const XMLDoc& document, const std::function<bool(std::string_view)>& write)
{
    const KElement root = document.GetRoot();
    if (root.isNull())
        return false;
    const DocumentData& data = *ElementAccess::Document(root);
    try
    {
        return WriteWithWrittenNodes(data, write);
    }
    catch (const std::bad_alloc&)
    {
        // WriteTree handles its own lack of memory; this covers allocations made while the pieces
        // are handed on.
        return false;
    }
}

} // namespace JDF
