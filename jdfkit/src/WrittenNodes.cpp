#include "jdf/WrittenNodes.h"

#include "WrittenDocument.h"

#include <cstdlib>
#include <new>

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
        out.m_text = kDeclaration;
        data.m_xml.save(out, WRITE_INDENT, WRITE_FORMAT, pugi::encoding_utf8);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    text = std::move(out.m_text);
    return true;
}

bool WriteWithWrittenNodes(const DocumentData& data, const std::function<bool(std::string_view)>& write)
{
    std::string tree;
    if (!WriteTree(data, tree))
        return false;
    // Each mark stands on a line of its own: the written children replace
    // the line, indentation included.
    const std::string mark = std::string("<?") + WRITTEN_MARK + " ";
    const std::string_view text(tree);
    size_t from = 0;
    for (size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, from))
    {
        const size_t lineStart = text.rfind('\n', at) + 1;
        const size_t close = text.find("?>", at);
        const size_t index = std::strtoul(tree.c_str() + at + mark.size(), nullptr, 10);
        if (close == std::string_view::npos || index >= data.m_written.size())
            return false;
        if (!write(text.substr(from, lineStart - from)) || !data.m_written[index]->WriteTo(write))
            return false;
        from = close + 2 < text.size() && text[close + 2] == '\n' ? close + 3 : close + 2;
    }
    return write(text.substr(from));
}

void AppendWrittenChildren(KElement& element, std::shared_ptr<const WrittenNodes> children)
{
    if (element.isNull())
        throw JDFException(WString(L"Attempting operation on a NULL KElement"));
    const std::shared_ptr<DocumentData>& document = ElementAccess::Document(element);
    pugi::xml_node mark = ElementAccess::Node(element).append_child(pugi::node_pi);
    mark.set_name(WRITTEN_MARK);
    mark.set_value(std::to_string(document->m_written.size()).c_str());
    document->m_written.push_back(std::move(children));
}

void WriteChildrenAs(const KElement& element, const KElement& parent, std::string& text)
{
    unsigned int depth = 0;
    for (pugi::xml_node above = ElementAccess::Node(parent); above && above.type() == pugi::node_element;
         above = above.parent())
        ++depth;
    StringWriter out;
    out.m_text.swap(text);
    for (pugi::xml_node child = ElementAccess::Node(element).first_child(); child; child = child.next_sibling())
        child.print(out, WRITE_INDENT, WRITE_FORMAT, pugi::encoding_utf8, depth);
    text.swap(out.m_text);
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
        return false;
    }
}

} // namespace JDF
