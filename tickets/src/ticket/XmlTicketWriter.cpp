/*
 * Collects keyed values as a tree of elements and prints the tree as an XML document. The typed
 * Add methods first turn the value into text and then go through AddLeaf, which finds or creates
 * the elements along the key and appends the leaf. Nodes refer to each other by index into
 * m_nodes, where the root made by the constructor is entry 0. Document only reads the tree, so it
 * can be called repeatedly and between additions.
 */
#include "XmlTicketWriter.h"

#include "XmlTicketText.h"

#include <charconv>

namespace
{
const size_t ROOT = 0;

template <typename T>
std::string DecimalText(T value)
{
    // The longest values, the lowest int64 and the highest uint64, take 20 characters. to_chars
    // adds no NUL, so its end pointer bounds the string.
    char buffer[24];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}
} // namespace

clXMLTICKET_WRITER::clXMLTICKET_WRITER()
{
    m_nodes.emplace_back();
    m_nodes[ROOT].name = "ticket";
}

bool clXMLTICKET_WRITER::AddInt(const std::string& key, int value, std::string* illegalAt)
{
    return AddLeaf(key, "int", DecimalText(value), illegalAt);
}

bool clXMLTICKET_WRITER::AddDouble(const std::string& key, double value, std::string* illegalAt)
{
    std::string text;
    // Exponents 0 to 5 are written out, so 123456.5 gets no exponent. An infinity throws here,
    // before the tree changes.
    AppendBestDouble(text, value, 5);
    return AddLeaf(key, "double", std::move(text), illegalAt);
}

bool clXMLTICKET_WRITER::AddString(const std::string& key, const char* value, size_t size,
                                   std::string* illegalAt)
{
    std::string text;
    AppendEncodedString(text, value, size);
    return AddLeaf(key, "string", std::move(text), illegalAt);
}

bool clXMLTICKET_WRITER::AddBinString(const std::string& key, const char* bytes, size_t size,
                                      std::string* illegalAt)
{
    std::string text;
    // Null bytes count as an empty value whatever size says; the leaf is still added.
    if (bytes)
        AppendEncodedString(text, bytes, size);
    return AddLeaf(key, "binstr", std::move(text), illegalAt);
}

bool clXMLTICKET_WRITER::AddInt64(const std::string& key, long long value, std::string* illegalAt)
{
    return AddLeaf(key, "int64", DecimalText(value), illegalAt);
}

bool clXMLTICKET_WRITER::AddUInt64(const std::string& key, unsigned long long value, std::string* illegalAt)
{
    return AddLeaf(key, "uint64", DecimalText(value), illegalAt);
}

// Elements are addressed by index because emplace_back may move every node and invalidate
// references. name is moved into the node, so the map key is read from there; emplace keeps an
// earlier entry of the same name, which makes the first child the one found later.
size_t clXMLTICKET_WRITER::AppendChild(size_t parent, std::string name)
{
    const size_t child = m_nodes.size();
    m_nodes.emplace_back();
    m_nodes[child].name = std::move(name);
    m_nodes[parent].children.push_back(child);
    m_nodes[parent].firstByName.emplace(m_nodes[child].name, child);
    return child;
}

// May find a leaf: after "a", the key "a/b" puts b under the first "a" written.
size_t clXMLTICKET_WRITER::InnerElement(size_t parent, const std::string& name)
{
    const auto found = m_nodes[parent].firstByName.find(name);
    if (found != m_nodes[parent].firstByName.end())
        return found->second;
    return AppendChild(parent, name);
}

bool clXMLTICKET_WRITER::AddLeaf(const std::string& key, const char* type, std::string&& text,
                                 std::string* illegalAt)
{
    size_t node = ROOT;
    size_t start = 0;
    for (size_t slash = key.find(cDIR_SEPARATOR); slash != std::string::npos;
         slash = key.find(cDIR_SEPARATOR, start))
    {
        node = InnerElement(node, key.substr(start, slash - start));
        start = slash + 1;
    }
    // The key "Log/" leaves start at 4, its size, and reports "Log/"; "a/b/" reports "b/", the
    // last element alone; an empty key reports "ticket/".
    if (start == key.size())
    {
        if (illegalAt)
            *illegalAt = m_nodes[node].name + sDIR_SEPARATOR;
        return false;
    }

    const size_t leaf = AppendChild(node, key.substr(start));
    // Only the pointer is stored, so type must outlive the writer; the Add methods pass string
    // literals.
    m_nodes[leaf].type = type;
    // An empty text would vanish on reading: one backslash stands for it.
    m_nodes[leaf].text = text.empty() ? std::string("\\") : std::move(text);
    return true;
}

void clXMLTICKET_WRITER::WriteStartTag(const NODE& node, size_t level, std::string& out) const
{
    out.append(level, '\t');
    out += '<';
    out += node.name;
    if (node.type)
    {
        out += " type=\"";
        out += node.type;
        out += '"';
    }
}

std::string clXMLTICKET_WRITER::Document() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

    // Depth-first with an explicit stack of (element, next child to write).
    std::vector<std::pair<size_t, size_t>> open;
    auto enter = [&](size_t index) {
        const NODE& node = m_nodes[index];
        const size_t level = open.size();
        WriteStartTag(node, level, out);
        if (node.children.empty())
        {
            if (node.type)
            {
                out += '>';
                out += node.text;
                out += "</";
                out += node.name;
                out += ">\n";
            }
            else
            {
                // Reached by the root of an empty writer and by inner elements that a refused key
                // left without children.
                out += "/>\n";
            }
            return;
        }
        out += ">\n";
        if (node.type)
        {
            // A leaf that is also the parent of longer keys: its text on a
            // line of its own, before the children.
            out.append(level + 1, '\t');
            out += node.text;
            out += '\n';
        }
        open.emplace_back(index, 0);
    };

    enter(ROOT);
    while (!open.empty())
    {
        auto& [index, next] = open.back();
        const NODE& node = m_nodes[index];
        if (next < node.children.size())
        {
            // enter may reallocate open and so invalidate index and next; next is advanced before
            // the call and neither is used after it.
            enter(node.children[next++]);
            continue;
        }
        open.pop_back();
        // After the pop, open.size() is again the level at which enter wrote this element's start
        // tag.
        out.append(open.size(), '\t');
        out += "</";
        out += node.name;
        out += ">\n";
    }
    return out;
}
