#include "jdf/MIMEParser.h"

#include "MIMEHeaders.h"
#include "jdf/Streams.h"

#include <cstring>
#include <memory>

namespace JDF
{

namespace
{

constexpr size_t kReadSize = 65536;

// The input, buffered: a window of at most a read and a bounded line.
class Reader
{
public:
    Reader(InputStream& in, size_t maxLine) : m_in(in), m_capacity(kReadSize + maxLine + 512), m_buffer(m_capacity + 1)
    {
    }

    const char* Data() const { return m_buffer.data() + m_begin; }
    size_t Available() const { return m_end - m_begin; }
    void Consume(size_t count) { m_begin += count; }

    // Reads more input; false at its end.
    bool Fill()
    {
        if (m_eof)
            return false;
        if (m_begin > 0)
        {
            std::memmove(m_buffer.data(), m_buffer.data() + m_begin, Available());
            m_end -= m_begin;
            m_begin = 0;
        }
        if (m_end == m_capacity)
            throw MIMEException(L"MIME input buffer overflow");
        // A stream that keeps giving nothing counts as ended.
        for (int idle = 0; idle < 1000; ++idle)
        {
            const int got = m_in.read(m_buffer.data() + m_end, static_cast<int>(m_capacity - m_end));
            if (got < 0)
                break;
            if (got > 0)
            {
                m_end += static_cast<size_t>(got);
                return true;
            }
        }
        m_eof = true;
        return false;
    }

    // One line without its line end (CRLF or LF); false at the end of input.
    bool ReadLine(std::string& line, size_t maxLength)
    {
        size_t searched = 0;
        for (;;)
        {
            const void* end = std::memchr(Data() + searched, '\n', Available() - searched);
            if (end)
            {
                const char* start = Data();
                const size_t length = static_cast<size_t>(static_cast<const char*>(end) - start);
                line.assign(start, length > 0 && start[length - 1] == '\r' ? length - 1 : length);
                Consume(length + 1);
                return true;
            }
            searched = Available();
            if (searched > maxLength + 1)
                throw MIMEException(L"MIME header line longer than " + std::to_wstring(maxLength) + L" bytes");
            if (!Fill())
            {
                if (Available() == 0)
                    return false;
                line.assign(Data(), Available());
                Consume(Available());
                return true;
            }
        }
    }

    // A line break before the window, so that a delimiter at the very
    // start is found like any other.
    void PrependLineBreak()
    {
        if (m_begin == 0)
        {
            std::memmove(m_buffer.data() + 1, m_buffer.data(), m_end);
            ++m_end;
            ++m_begin;
        }
        m_buffer[--m_begin] = '\n';
    }

    void Drain()
    {
        do
            Consume(Available());
        while (Fill());
    }

private:
    InputStream& m_in;
    const size_t m_capacity;
    std::vector<char> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_eof = false;
};

// Where the bytes of one part go.
class PartSink
{
public:
    PartSink() = default;
    PartSink(MIMEResourceFactory* factory, MIMEBasicPart* part, bool keep, size_t keepLimit)
        : m_part(keep && !factory ? part : nullptr), m_keepLimit(keepLimit)
    {
        if (!factory)
            return;
        m_resource.reset(factory->createResource(part->getContentID()));
        if (m_resource)
            m_stream.reset(m_resource->getOutputStream());
        if (m_stream)
            m_stream->write(part->getBodyData().data(), 0);
    }

    void Write(const char* bytes, size_t size)
    {
        if (size == 0)
            return;
        if (m_stream)
            m_stream->write(bytes, static_cast<int>(size));
        if (m_part)
        {
            if (m_part->getBodyData().size() + size > m_keepLimit)
                throw MIMEException(L"MIME part body longer than " + std::to_wstring(m_keepLimit) + L" bytes");
            m_part->appendBodyData(bytes, size);
        }
    }

    void Close()
    {
        if (m_stream)
            m_stream->close();
        m_stream.reset();
        m_resource.reset();
    }

private:
    std::unique_ptr<MIMEResource> m_resource;
    std::unique_ptr<OutputStream> m_stream;
    MIMEBasicPart* m_part = nullptr;
    size_t m_keepLimit = 0;
};

enum class Delimiter
{
    Next,  // another part follows
    Close, // the closing delimiter
    None   // the input ended first
};

class Scanner
{
public:
    Scanner(Reader& reader, const MIMEParser::Limits& limits) : m_reader(reader), m_limits(limits) {}

    void SetBoundary(const std::string& boundary)
    {
        if (boundary.empty() || boundary.size() > m_limits.maxBoundaryLength)
            throw MIMEException(L"MIME boundary missing or longer than "
                                + std::to_wstring(m_limits.maxBoundaryLength) + L" bytes");
        m_pattern = "\n--" + boundary;
    }

    // Headers up to the blank line; firstLine, when given, is the first.
    std::vector<MIMEHeader> ReadHeaders(const std::string* firstLine = nullptr)
    {
        std::vector<MIMEHeader> headers;
        std::string line;
        int lines = 0;
        for (bool first = firstLine != nullptr;; first = false)
        {
            if (first)
                line = *firstLine;
            else if (!m_reader.ReadLine(line, m_limits.maxLineLength))
                throw MIMEException(L"MIME headers not terminated");
            if (line.empty())
                return headers;
            if (++lines > m_limits.maxHeaders)
                throw MIMEException(L"More than " + std::to_wstring(m_limits.maxHeaders) + L" MIME header lines");
            if ((line[0] == ' ' || line[0] == '\t') && !headers.empty())
            {
                headers.back().second += line;
                continue;
            }
            const size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0)
                throw MIMEException(L"Malformed MIME header line");
            headers.emplace_back(TrimBlanks(line.substr(0, colon)), TrimBlanks(line.substr(colon + 1)));
        }
    }

    // Delivers the bytes up to the next delimiter (its line break
    // excluded) and consumes the delimiter line.
    Delimiter ScanBody(PartSink& sink)
    {
        for (;;)
        {
            const char* data = m_reader.Data();
            const size_t available = m_reader.Available();
            const void* hit = memmem(data, available, m_pattern.data(), m_pattern.size());
            if (!hit)
            {
                // Keep what could start a delimiter split across reads.
                if (available > m_pattern.size())
                {
                    sink.Write(data, available - m_pattern.size());
                    m_reader.Consume(available - m_pattern.size());
                }
                if (!m_reader.Fill())
                {
                    sink.Write(m_reader.Data(), m_reader.Available());
                    m_reader.Consume(m_reader.Available());
                    return Delimiter::None;
                }
                continue;
            }
            const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - data);
            const size_t bodyEnd = at > 0 && data[at - 1] == '\r' ? at - 1 : at;
            if (bodyEnd > 0)
            {
                sink.Write(data, bodyEnd);
                m_reader.Consume(bodyEnd);
                continue;
            }
            // The window starts with the delimiter: what follows it?
            const size_t after = at + m_pattern.size();
            switch (Classify(after))
            {
            case Trailer::Close:
                return Delimiter::Close;
            case Trailer::LineEnd:
                return Delimiter::Next;
            case Trailer::NotADelimiter:
                sink.Write(data, at + 1);
                m_reader.Consume(at + 1);
                break;
            case Trailer::NeedMore:
                if (!m_reader.Fill())
                {
                    m_reader.Consume(m_reader.Available());
                    return Delimiter::None;
                }
                break;
            }
        }
    }

private:
    enum class Trailer
    {
        Close,
        LineEnd,
        NotADelimiter,
        NeedMore
    };

    // Looks at what follows "--boundary" at offset after; consumes the
    // delimiter line when it is one.
    Trailer Classify(size_t after)
    {
        const char* data = m_reader.Data();
        const size_t available = m_reader.Available();
        if (available < after + 2)
            return Trailer::NeedMore;
        if (data[after] == '-' && data[after + 1] == '-')
        {
            m_reader.Consume(after + 2);
            return Trailer::Close;
        }
        for (size_t i = after; i < available; ++i)
        {
            const char c = data[i];
            if (c == '\n')
            {
                m_reader.Consume(i + 1);
                return Trailer::LineEnd;
            }
            if (c == '\r' && i + 1 >= available)
                return Trailer::NeedMore;
            if (c != ' ' && c != '\t' && !(c == '\r' && data[i + 1] == '\n'))
                return Trailer::NotADelimiter;
            if (i - after > m_limits.maxLineLength)
                return Trailer::NotADelimiter;
        }
        return Trailer::NeedMore;
    }

    Reader& m_reader;
    const MIMEParser::Limits& m_limits;
    std::string m_pattern;
};

} // namespace

MIMEParser::MIMEParser(MIMEResourceFactory* factory, MIMEMessage* message, bool streamBodies)
    : m_factory(factory), m_message(message), m_streamBodies(streamBodies)
{
}

void MIMEParser::parseEntireMessage(InputStream& in)
{
    if (!m_message)
        throw MIMEException(L"No MIME message to fill");
    Reader reader(in, m_limits.maxLineLength);
    Scanner scanner(reader, m_limits);
    std::string firstLine;
    if (!reader.ReadLine(firstLine, m_limits.maxLineLength))
        throw MIMEException(L"Empty MIME message");

    auto owned = std::make_unique<MIMEMultiPart>(L"related");
    MIMEMultiPart* multipart = owned.get();
    Delimiter delimiter = Delimiter::Next;
    if (firstLine.compare(0, 2, "--") == 0)
    {
        // A body without headers starts with its first delimiter line.
        const std::string boundary = TrimBlanks(firstLine.substr(2));
        const bool closing = boundary.size() > 2 && boundary.compare(boundary.size() - 2, 2, "--") == 0;
        scanner.SetBoundary(closing ? boundary.substr(0, boundary.size() - 2) : boundary);
        multipart->setBoundary(closing ? boundary.substr(0, boundary.size() - 2) : boundary);
        m_message->setBody(owned.release());
        delimiter = closing ? Delimiter::Close : Delimiter::Next;
    }
    else
    {
        std::vector<MIMEHeader> headers = scanner.ReadHeaders(&firstLine);
        const std::string* typeHeader = FindHeader(headers, "Content-Type");
        const ContentTypeValue type = ParseContentType(typeHeader ? *typeHeader : std::string());
        m_message->setHeaders(headers);
        if (type.type != "multipart")
        {
            auto* body = new MIMEBasicPart();
            body->setHeaders(std::move(headers));
            m_message->setBody(body);
            reader.Drain();
            return;
        }
        multipart->setContentSubType(WString(type.subtype));
        multipart->setBoundary(type.Param("boundary"));
        multipart->setHeaders(std::move(headers));
        m_message->setBody(owned.release());
        scanner.SetBoundary(type.Param("boundary"));
        // The preamble is dropped.
        reader.PrependLineBreak();
        PartSink preamble;
        delimiter = scanner.ScanBody(preamble);
        if (delimiter == Delimiter::None)
            throw MIMEException(L"No MIME delimiter found");
    }

    while (delimiter == Delimiter::Next)
    {
        if (multipart->getBodyPartCount() >= m_limits.maxParts)
            throw MIMEException(L"More than " + std::to_wstring(m_limits.maxParts) + L" MIME parts");
        // Owned from the start: malformed headers throw.
        auto part = std::make_unique<MIMEBasicPart>();
        part->setHeaders(scanner.ReadHeaders());
        MIMEBasicPart* added = part.get();
        multipart->addBodyPart(part.release());
        PartSink sink(m_factory, added, !m_streamBodies, m_limits.maxKeptBody);
        delimiter = scanner.ScanBody(sink);
        sink.Close();
    }
    if (delimiter == Delimiter::None)
        throw MIMEException(L"MIME package not terminated");
    // The epilogue is ignored.
    reader.Drain();
}

} // namespace JDF
