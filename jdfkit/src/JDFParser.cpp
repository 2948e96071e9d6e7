#include "jdf/JDFParser.h"

#include "DocumentBytes.h"
#include "DocumentData.h"
#include "jdf/Streams.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace JDF
{

namespace
{

// Comments and processing instructions are kept so that a ticket written
// back keeps them; a DOCTYPE is skipped unread, so no DTD or external entity
// is ever loaded.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

// Any number of attributes, by sorting their names.
bool HasRepeatedName(pugi::xml_node node)
{
    std::vector<std::string> names;
    for (pugi::xml_attribute a : node.attributes())
        names.emplace_back(a.name());
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

// Elements deeper than this are refused: no ticket comes near it, and the
// indented text of a deeper document grows with the square of its depth.
constexpr int kMaxDepth = 1000;

// Whether an element names an attribute twice.
bool HasRepeatedAttribute(pugi::xml_node node)
{
    pugi::xml_attribute first = node.first_attribute();
    if (!first || !first.next_attribute())
        return false;
    // Elements have few attributes: compare the names pairwise.
    const char* names[64];
    size_t count = 0;
    for (pugi::xml_attribute a = first; a && count < 64; a = a.next_attribute())
        names[count++] = a.name();
    if (count == 64)
        return HasRepeatedName(node);
    for (size_t i = 0; i < count; ++i)
    {
        for (size_t k = i + 1; k < count; ++k)
        {
            if (names[i][0] == names[k][0] && std::strcmp(names[i], names[k]) == 0)
                return true;
        }
    }
    return false;
}

// What pugixml does not check: that an element names each attribute once,
// and (our bound) how deep elements nest. Nodes in document order, the
// first fault found.
const wchar_t* StructureFault(pugi::xml_document& document)
{
    int depth = 0;
    pugi::xml_node node = document.first_child();
    while (node)
    {
        if (depth >= kMaxDepth)
            return L"Elements nested too deeply";
        if (HasRepeatedAttribute(node))
            return L"An attribute is repeated";
        pugi::xml_node next = node.first_child();
        if (next)
        {
            ++depth;
            node = next;
            continue;
        }
        while (depth >= 0 && !(next = node.next_sibling()))
        {
            node = node.parent();
            --depth;
        }
        node = next;
    }
    return nullptr;
}

// The character a reference at "&#" names, when it is one.
std::optional<uint32_t> ReferencedCharacter(std::string_view text, size_t at)
{
    size_t position = at + 2;
    const bool hex = position < text.size() && text[position] == 'x';
    position += hex ? 1 : 0;
    const size_t digits = position;
    uint32_t value = 0;
    for (; position < text.size(); ++position)
    {
        const char c = text[position];
        const int digit = c >= '0' && c <= '9'         ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
        if (digit < 0)
            break;
        value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(digit), 0x110000);
    }
    if (position == digits || position >= text.size() || text[position] != ';')
        return std::nullopt;
    return value;
}

// The bytes were checked before parsing, but a character reference can
// still name U+0000, which cuts the text short, or a number that is no
// Unicode character (a surrogate, or past U+10FFFF), which pugixml stores
// as bytes that are not UTF-8: the document would change or be written
// unreadable. Such a reference is refused wherever it stands, also where it
// would be mere text (in a comment or CDATA section), since pugixml does
// not keep to XML's rules on where markup may stand.
const wchar_t* ReferenceFault(std::string_view text)
{
    for (size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2))
    {
        const std::optional<uint32_t> c = ReferencedCharacter(text, at);
        if (c && (*c == 0 || *c > 0x10FFFF || (*c >= 0xD800 && *c <= 0xDFFF)))
            return L"A character reference names no Unicode character";
    }
    return nullptr;
}

// pugixml drops text of blanks only as it reads, so blanks written as
// character references ("&#9;") stay as a text that the next read of the
// written document would drop: drop it now, as every blank text is.
void DropBlankTexts(pugi::xml_node node)
{
    for (pugi::xml_node child = node.first_child(); child;)
    {
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_pcdata && std::strspn(child.value(), " \t\r\n") == std::strlen(child.value()))
            node.remove_child(child);
        else
            DropBlankTexts(child);
        child = next;
    }
}

// pugixml also accepts fragments; a document has one root element and no
// text beside it. The fault, or nullptr.
const wchar_t* DocumentFault(pugi::xml_document& document)
{
    int elements = 0;
    for (pugi::xml_node node : document.children())
    {
        if (node.type() == pugi::node_element)
            ++elements;
        else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            return L"Text outside the root element";
    }
    return elements == 1 ? StructureFault(document) : L"Not exactly one root element";
}

} // namespace

bool JDFParser::ParseBuffer(const void* bytes, size_t size, bool forceUTF8)
{
    DocumentBytes text;
    const char* given = static_cast<const char*>(bytes);
    if (!(forceUTF8 ? text.TakeUTF8(given, size) : text.Decode(given, size)))
    {
        m_errorText = text.Error();
        return false;
    }
    auto data = std::make_shared<DocumentData>();
    const pugi::xml_parse_result result =
        data->m_xml.load_buffer(text.Data(), text.Size(), kParseOptions, pugi::encoding_utf8);
    if (!result)
    {
        m_errorText = WString(result.description()) + L" at offset " + std::to_wstring(result.offset);
        return false;
    }
    const std::string_view parsed(text.Data(), text.Size());
    const wchar_t* fault = DocumentFault(data->m_xml);
    if (!fault)
        fault = ReferenceFault(parsed);
    if (fault)
    {
        m_errorText = fault;
        return false;
    }
    if (parsed.find("&#") != std::string_view::npos)
        DropBlankTexts(data->m_xml);
    data->m_sourceSize = text.Size();
    m_document = JDFDoc(data);
    m_errorText.clear();
    return true;
}

bool JDFParser::StringParse(const WString& text, bool, bool, bool, void*, const WString&)
{
    const std::string utf8 = text.GetUTF8String();
    return ParseBuffer(utf8.data(), utf8.size(), true);
}

bool JDFParser::StringParse(const std::string& utf8, bool, bool, bool, void*, const WString&)
{
    return ParseBuffer(utf8.data(), utf8.size(), true);
}

bool JDFParser::BytesParse(const std::string& bytes, bool, bool, bool, void*, const WString&)
{
    return ParseBuffer(bytes.data(), bytes.size(), false);
}

bool JDFParser::DecodeDocumentText(const std::string& bytes, WString& text, WString& error)
{
    DocumentBytes document;
    if (!document.Decode(bytes.data(), bytes.size()))
    {
        error = document.Error();
        return false;
    }
    text = FromUTF8(document.Data(), document.Size());
    return true;
}

bool JDFParser::StringParse(const char* utf8, bool validate, bool eraseEmpty, bool namespaces,
                            void* errorHandler, const WString& schemaLocation)
{
    return StringParse(std::string(utf8 ? utf8 : ""), validate, eraseEmpty, namespaces, errorHandler,
                       schemaLocation);
}

bool JDFParser::Parse(const WString& fileName, bool, bool, bool, void*, const WString&, int, int)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.GetUTF8String().c_str(), "rb"), &std::fclose);
    if (!file)
    {
        m_errorText = L"Cannot open " + fileName;
        return false;
    }
    std::vector<char> bytes;
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    return ParseBuffer(bytes.data(), bytes.size(), false);
}

bool JDFParser::StreamParse(InputStream& stream, bool, bool, bool, void*, const WString&)
{
    std::vector<char> bytes;
    char chunk[65536];
    int got = 0;
    while ((got = stream.read(chunk, static_cast<int>(sizeof chunk))) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    return ParseBuffer(bytes.data(), bytes.size(), false);
}

} // namespace JDF
