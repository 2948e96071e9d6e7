// The JDF kit's parser and writer: a document parsed from the input (as
// UTF-8 text, and as received bytes in their own encoding) is written,
// the text parsed again and written again. What was accepted once must
// parse again, and the two texts must be the same document.

#include "FuzzSandbox.h"

#include "jdf/JDF.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

[[noreturn]] void Fail(const char* what, const JDF::WString& first, const JDF::WString& second = JDF::WString())
{
    std::fprintf(stderr, "jdf_roundtrip: %s:\n%s\n", what, first.GetUTF8String().c_str());
    const size_t differ = std::mismatch(first.begin(), first.end(), second.begin(), second.end()).first - first.begin();
    if (!second.empty())
    {
        std::fprintf(stderr, "written again, differing from character %zu on:\n", differ);
        for (size_t i = differ; i < differ + 8; ++i)
            std::fprintf(stderr, " U+%04X/U+%04X", i < first.size() ? unsigned(first[i]) : 0u,
                         i < second.size() ? unsigned(second[i]) : 0u);
        std::fprintf(stderr, "\n");
    }
    std::abort();
}

// The typed readers the printer job converter and the steps use on
// tickets; a JDFException is their answer to a value that is not of its
// type.
void ReadTyped(const JDF::KElement& element)
{
    try
    {
        const JDF::WString name = element.GetLocalName();
        int number = 0;
        if (name == L"Ink")
            JDF::JDFInk(element).GetIntegerAttribute(L"ZQL:DropsPerDot", number, JDF::ZQL_NAMESPACE_URI);
        else if (name == L"Media")
            JDF::JDFMedia(element).GetDimensionInch();
        else if (name == L"Component")
        {
            const JDF::JDFComponent component(element);
            component.GetDimensions();
            component.GetAspectX();
        }
        else if (name == L"ColorantControl")
            JDF::JDFColorantControl(element).GetColorantOrderNames();
        else if (name == L"RunList")
        {
            const JDF::JDFRunList runList(element);
            number = runList.GetNPage();
            number = runList.GetPages().NumberOfElements();
        }
    }
    catch (const JDF::JDFException&)
    {
    }
}

// Reads what callers read of any document: names, attributes and texts of
// every element.
void Walk(const JDF::KElement& element, int depth)
{
    if (element.isNull() || depth > 64)
        return;
    element.GetNodeName();
    element.GetNamespaceURI();
    element.GetAttributeMap();
    element.GetText();
    ReadTyped(element);
    for (JDF::KElement child = element.GetFirstChildElement(); !child.isNull(); child = child.GetNextSiblingElement())
        Walk(child, depth + 1);
}

void RoundTrip(const JDF::JDFDoc& document)
{
    Walk(document.GetRoot(), 0);
    const JDF::WString first = document.Write2String();
    JDF::JDFParser again;
    if (!again.StringParse(first))
        Fail("a parsed document was written as text that does not parse", first);
    const JDF::WString second = again.GetDocument().Write2String();
    if (second != first)
        Fail("a document written, parsed and written again changed", first, second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::CGuardedInput guard;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    JDF::JDFParser utf8;
    if (utf8.StringParse(bytes))
        RoundTrip(utf8.GetDocument());

    JDF::JDFParser ownEncoding;
    if (ownEncoding.BytesParse(bytes))
        RoundTrip(ownEncoding.GetDocument());
    return 0;
}
