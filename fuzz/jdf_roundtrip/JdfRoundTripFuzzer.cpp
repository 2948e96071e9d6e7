// The JDF kit's parser and writer: a document parsed from the input (as
// received text, and as a file or stream in its own encoding) is written,
// the text parsed again and written again. What was accepted once must
// parse again, and the two texts must be the same document.

#include "FuzzSandbox.h"

#include "jdf/JDFDoc.h"
#include "jdf/JDFParser.h"
#include "jdf/KElement.h"
#include "jdf/Streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

class CBytesInput : public JDF::InputStream
{
public:
    explicit CBytesInput(const std::string& bytes) : m_bytes(bytes) {}

    int read() override { return m_at < m_bytes.size() ? static_cast<unsigned char>(m_bytes[m_at++]) : -1; }
    int read(char* buffer, int length) override
    {
        if (m_at >= m_bytes.size())
            return -1;
        const size_t count = std::min(static_cast<size_t>(length), m_bytes.size() - m_at);
        m_bytes.copy(buffer, count, m_at);
        m_at += count;
        return static_cast<int>(count);
    }

private:
    const std::string& m_bytes;
    size_t m_at = 0;
};

[[noreturn]] void Fail(const char* what, const JDF::WString& text)
{
    std::fprintf(stderr, "jdf_roundtrip: %s:\n%s\n", what, text.GetUTF8String().c_str());
    std::abort();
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
        Fail("a document written, parsed and written again changed", first + L"\n----\n" + second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::CGuardedInput guard;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    JDF::JDFParser received;
    if (received.StringParse(bytes))
        RoundTrip(received.GetDocument());

    JDF::JDFParser stored;
    CBytesInput input(bytes);
    if (stored.StreamParse(input))
        RoundTrip(stored.GetDocument());
    return 0;
}
