// The JDF kit's multipart reader over a MIME message as it arrives in
// pieces, read twice: once streaming each part's bytes to a resource, once
// keeping the bodies in the parts. Both readings must agree on the parts
// and their bytes; a message that was read whole must read the same
// parts again once written out.

#include "FuzzSandbox.h"

#include "jdf/MIME.h"
#include "jdf/MIMEParser.h"
#include "jdf/Streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The bytes in pieces of at most m_piece.
class CPieceInput : public JDF::InputStream
{
public:
    CPieceInput(const std::string& bytes, size_t piece) : m_bytes(bytes), m_piece(piece) {}

    int read() override { return m_at < m_bytes.size() ? static_cast<unsigned char>(m_bytes[m_at++]) : -1; }
    int read(char* buffer, int length) override
    {
        if (m_at >= m_bytes.size())
            return -1;
        const size_t count = std::min({static_cast<size_t>(length), m_piece, m_bytes.size() - m_at});
        m_bytes.copy(buffer, count, m_at);
        m_at += count;
        return static_cast<int>(count);
    }

private:
    const std::string& m_bytes;
    size_t m_piece;
    size_t m_at = 0;
};

// Collects each part's streamed bytes; checks a part is opened and closed
// once.
class CCollectingFactory : public JDF::MIMEResourceFactory
{
public:
    JDF::MIMEResource* createResource(const JDF::WString&) override
    {
        m_bodies.emplace_back();
        m_closes.push_back(0);
        return new CResource(*this, m_bodies.size() - 1);
    }

    const std::vector<std::string>& Bodies() const { return m_bodies; }
    bool EachClosedOnce() const
    {
        return std::all_of(m_closes.begin(), m_closes.end(), [](int closes) { return closes == 1; });
    }

private:
    class CStream : public JDF::OutputStream
    {
    public:
        CStream(CCollectingFactory& owner, size_t index) : m_owner(owner), m_index(index) {}
        void write(const char* bytes, int length) override
        {
            m_owner.m_bodies[m_index].append(bytes, static_cast<size_t>(length));
        }
        void close() override { ++m_owner.m_closes[m_index]; }

    private:
        CCollectingFactory& m_owner;
        size_t m_index;
    };

    class CResource : public JDF::MIMEResource
    {
    public:
        CResource(CCollectingFactory& owner, size_t index) : m_owner(owner), m_index(index) {}
        JDF::InputStream* getInputStream() override { return nullptr; }
        JDF::OutputStream* getOutputStream() override { return new CStream(m_owner, m_index); }

    private:
        CCollectingFactory& m_owner;
        size_t m_index;
    };

    std::vector<std::string> m_bodies;
    std::vector<int> m_closes;
};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "multipart_reader: %s\n", what);
    std::abort();
}

// The part's body in its transfer encoding, as the writer would put it;
// the writer refuses quoted-printable.
void EncodeAgain(const JDF::MIMEBasicPart* part)
{
    if (!part)
        return;
    try
    {
        part->EncodedBody();
    }
    catch (const JDF::MIMEException&)
    {
    }
}

// The kept bodies of a message's parts; false when the reader refused it.
bool ReadKept(const std::string& bytes, size_t piece, std::vector<std::string>& bodies)
{
    JDF::MIMEMessage message;
    JDF::MIMEParser parser(nullptr, &message, false);
    CPieceInput input(bytes, piece);
    bool whole = true;
    try
    {
        parser.parseEntireMessage(input);
    }
    catch (const JDF::MIMEException&)
    {
        whole = false;
    }
    if (const auto* multipart = dynamic_cast<const JDF::MIMEMultiPart*>(message.getBody(false)))
    {
        for (int i = 0; i < multipart->getBodyPartCount(); ++i)
        {
            const auto* part = dynamic_cast<const JDF::MIMEBasicPart*>(multipart->getBodyPart(i, false));
            bodies.push_back(part ? part->getBodyData() : std::string());
            EncodeAgain(part);
        }
    }
    return whole;
}

// The message written out again by the kit's writer; false when the writer
// refuses it (a quoted-printable part, which it does not encode).
bool Written(const std::string& bytes, std::string& written)
{
    JDF::MIMEMessage message;
    JDF::MIMEParser parser(nullptr, &message, false);
    CPieceInput input(bytes, bytes.size() + 1);
    parser.parseEntireMessage(input);
    JDF::ByteArrayOutputStream out;
    try
    {
        message.putByteStream(out);
    }
    catch (const JDF::MIMEException&)
    {
        return false;
    }
    written = out.toByteArray();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::CGuardedInput guard;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Pieces from 1 byte up, so that lines and delimiters are split at
    // every place.
    const size_t piece = 1 + size % 97;

    JDF::MIMEMessage streamed;
    CCollectingFactory factory;
    bool streamedWhole = true;
    {
        JDF::MIMEParser parser(&factory, &streamed, true);
        CPieceInput input(bytes, piece);
        try
        {
            parser.parseEntireMessage(input);
        }
        catch (const JDF::MIMEException&)
        {
            streamedWhole = false;
        }
    }
    if (!factory.EachClosedOnce())
        Fail("a part's stream was not closed exactly once");

    std::vector<std::string> kept;
    const bool keptWhole = ReadKept(bytes, bytes.size() + 1, kept);
    if (streamedWhole && keptWhole && kept != factory.Bodies())
        Fail("streamed and kept bodies differ");

    std::string written;
    if (keptWhole && !kept.empty() && Written(bytes, written))
    {
        std::vector<std::string> again;
        if (!ReadKept(written, 4096, again) || again.size() != kept.size())
            Fail("a message written out does not read back with its parts");
    }
    return 0;
}
