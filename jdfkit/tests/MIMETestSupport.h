/*
 * Supplies both ends of a MIME parser test: a stream that releases bytes in limited pieces, and a
 * factory whose resources record what the parser writes to them. The factory makes a record for
 * each part, and the streams it leads to add their bytes and close counts to that record. The
 * remaining helpers load a file and turn a tab-separated manifest into the parts a test expects.
 * Strings, messages and factories are held by reference, so they must outlive the objects that use
 * them.
 */
#pragma once

#include "jdf/JDF.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Streams and resources for feeding the MIME reader and watching what it
// delivers.

// Gives the bytes in pieces of at most pieceSize.
class PieceInputStream : public JDF::InputStream
{
public:
    PieceInputStream(const std::string& bytes, size_t pieceSize) : m_bytes(bytes), m_pieceSize(pieceSize) {}

    int read() override
    {
        // The cast to unsigned char keeps byte 0xFF at 255; as a signed char it would become -1
        // and look like the end of input.
        return m_position < m_bytes.size() ? static_cast<unsigned char>(m_bytes[m_position++]) : -1;
    }
    int read(char* buffer, int length) override
    {
        if (m_position >= m_bytes.size())
            return -1;
        // The smallest of buffer length, piece size and remaining bytes wins. Ten bytes in pieces
        // of 4 come as 4, 4 and 2, then -1. The piece size must be at least 1, or reading would
        // never advance.
        const size_t count = std::min({static_cast<size_t>(length), m_pieceSize, m_bytes.size() - m_position});
        m_bytes.copy(buffer, count, m_position);
        m_position += count;
        return static_cast<int>(count);
    }

private:
    // A reference and not a copy, so the stream must not be built from a temporary string.
    const std::string& m_bytes;
    size_t m_pieceSize;
    size_t m_position = 0;
};

// What one part's resource received.
struct ReceivedPart
{
    JDF::WString contentID;
    int partsAtFirstWrite = -1; // parts in the multipart when bytes first came
    bool firstWriteEmpty = false;
    std::string bytes;
    int closes = 0;
};

// Keeps one record per created resource, in the order of creation. Resources and streams hold an
// index into the vector instead of a pointer, because adding a record can move the earlier ones.
class RecordingFactory : public JDF::MIMEResourceFactory
{
public:
    explicit RecordingFactory(const JDF::MIMEMessage& message) : m_message(message) {}

    JDF::MIMEResource* createResource(const JDF::WString& contentID) override
    {
        m_parts.emplace_back();
        m_parts.back().contentID = contentID;
        // The factory keeps no pointer to the new resource, so it is up to the receiver to delete
        // it.
        return new Resource(*this, m_parts.size() - 1);
    }

    const std::vector<ReceivedPart>& Parts() const { return m_parts; }

private:
    class Stream : public JDF::OutputStream
    {
    public:
        Stream(RecordingFactory& owner, size_t index) : m_owner(owner), m_index(index) {}
        void write(const char* buffer, int length) override
        {
            ReceivedPart& part = m_owner.m_parts[m_index];
            // A count of -1 means that nothing has been written yet, so only the first write looks
            // at the message, at a time when the parser is still filling it.
            if (part.partsAtFirstWrite < 0)
            {
                const auto* multipart = dynamic_cast<const JDF::MIMEMultiPart*>(m_owner.m_message.getBody(false));
                part.partsAtFirstWrite = multipart ? multipart->getBodyPartCount() : 0;
                part.firstWriteEmpty = length == 0;
            }
            part.bytes.append(buffer, static_cast<size_t>(length));
        }
        // A count rather than a flag, so that a second close shows up as well as a missing one.
        void close() override { ++m_owner.m_parts[m_index].closes; }

    private:
        RecordingFactory& m_owner;
        size_t m_index;
    };

    class Resource : public JDF::MIMEResource
    {
    public:
        Resource(RecordingFactory& owner, size_t index) : m_owner(owner), m_index(index) {}
        JDF::InputStream* getInputStream() override { return nullptr; }
        JDF::OutputStream* getOutputStream() override { return new Stream(m_owner, m_index); }

    private:
        RecordingFactory& m_owner;
        size_t m_index;
    };

    const JDF::MIMEMessage& m_message;
    std::vector<ReceivedPart> m_parts;
};

// One part as the independent implementation reads it: Content-ID as
// written, content type, transfer encoding, Content-Disposition and the
// decoded payload.
struct ExpectedPart
{
    std::string contentID;
    std::string type;
    std::string encoding;
    std::string disposition;
    std::string payload;
};

inline std::vector<ExpectedPart> ParseManifest(const std::string& text)
{
    std::vector<ExpectedPart> parts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t'))
            fields.push_back(cell);
        // Reading cells drops an empty one at the end of a line, so a part with an empty payload
        // gives only four fields. Padding to five keeps fields[4] valid, and cells beyond the
        // fifth are discarded.
        fields.resize(5);
        parts.push_back({fields[0], fields[1], fields[2], fields[3], JDF::BASE64Decoder().decodeBuffer(fields[4])});
    }
    return parts;
}

inline std::string ReadFile(const std::string& path)
{
    // Binary mode keeps CRLF as it is on platforms that translate line ends. A file that cannot be
    // opened gives an empty string, not an error.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}
