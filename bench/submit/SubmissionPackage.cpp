/*
 * Builds a multipart request body in memory and changes only the job number between posts. The
 * constructor joins the JMF, the JDF and the content, raw or as base64, and notes where the
 * number's digits start. SetJob overwrites those digits without changing the body's length, so a
 * head from RequestHead stays valid for later jobs. MakeContent supplies repeatable content that
 * cannot be mistaken for a part's end.
 */
#include "SubmissionPackage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace
{
// Base64 text cannot contain this, as its alphabet has no underscore. Binary content has to be
// free of it, which MakeContent ensures.
const char BOUNDARY[] = "=_SubmitBench_4c1f09d2b7e35a68";
const char JOB_PREFIX[] = "JobID=\"SUBMIT-BENCH-";
const int JOB_DIGITS = 10;
const size_t BASE64_LINE = 76;

// The cid: URL here must match the Content-ID the constructor gives the JDF part, just as the
// JDF's own cid: URL must match that of the content part.
const std::string JMF =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "SenderID=\"SubmitBench\" TimeStamp=\"2026-12-14T12:00:00+00:00\" Version=\"1.3\">\r\n"
    "  <Command ID=\"C_BENCH_1\" Type=\"SubmitQueueEntry\" xsi:type=\"CommandSubmitQueueEntry\">\r\n"
    "    <QueueSubmissionParams URL=\"cid:job.jdf\"/>\r\n"
    "  </Command>\r\n"
    "</JMF>\r\n";

} // namespace

std::string SubmissionJdf()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n0001\" " +
           std::string(JOB_PREFIX) + std::string(JOB_DIGITS, '0') +
           "\" JobPartID=\"1\" Status=\"Waiting\" Type=\"DigitalPrinting\" Version=\"1.3\">\r\n"
           "  <ResourcePool>\r\n"
           "    <RunList Class=\"Parameter\" ID=\"r0001\" Status=\"Available\">\r\n"
           "      <LayoutElement><FileSpec MimeType=\"application/pdf\" URL=\"cid:content.pdf\"/></LayoutElement>\r\n"
           "    </RunList>\r\n"
           "  </ResourcePool>\r\n"
           "  <ResourceLinkPool><RunListLink Usage=\"Input\" rRef=\"r0001\"/></ResourceLinkPool>\r\n"
           "</JDF>\r\n";
}

namespace
{
std::string PartHead(const char* type, const char* contentID, const char* encoding)
{
    return std::string("--") + BOUNDARY + "\r\nContent-Type: " + type + "\r\nContent-ID: <" + contentID +
           ">\r\nContent-Transfer-Encoding: " + encoding + "\r\n\r\n";
}

std::string Base64Lines(const std::string& bytes)
{
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Four characters per three bytes, plus a line break per 76 characters; the 8 covers a partial
    // last group and its break. 57 bytes fill one line: 76 characters and CRLF make 78, and 86 are
    // reserved.
    text.reserve(bytes.size() / 3 * 4 * (BASE64_LINE + 2) / BASE64_LINE + 8);
    size_t lineLength = 0;
    for (size_t at = 0; at < bytes.size(); at += 3)
    {
        const size_t count = std::min<size_t>(3, bytes.size() - at);
        unsigned long group = 0;
        // Missing bytes of the last group count as zero bits. With one byte left, count is 1, so
        // the loop below writes two letters and two '='.
        for (size_t i = 0; i < 3; ++i)
            group = group << 8 | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        for (size_t i = 0; i < 4; ++i)
            text += i <= count ? ALPHABET[(group >> (18 - 6 * i)) & 0x3f] : '=';
        lineLength += 4;
        if (lineLength == BASE64_LINE)
        {
            text += "\r\n";
            lineLength = 0;
        }
    }
    if (lineLength > 0)
        text += "\r\n";
    return text;
}
} // namespace

CSubmissionPackage::CSubmissionPackage(const std::string& content, EEncoding encoding)
{
    const std::string jdf = SubmissionJdf();
    m_body = PartHead("application/vnd.cip4-jmf+xml", "message.jmf", "8bit") + JMF + "\r\n" +
             PartHead("application/vnd.cip4-jdf+xml", "job.jdf", "8bit");
    // Taken before the JDF is appended, while the body's size is still the offset at which the JDF
    // will start.
    m_jobNumberAt = m_body.size() + jdf.find(JOB_PREFIX) + std::strlen(JOB_PREFIX);
    m_body += jdf + "\r\n";
    if (encoding == BINARY)
    {
        m_body += PartHead("application/pdf", "content.pdf", "binary");
        m_body += content;
        // This line break belongs to the boundary that follows, not to the content; Base64Lines
        // ends its last line with one itself.
        m_body += "\r\n";
    }
    else
    {
        m_body += PartHead("application/pdf", "content.pdf", "base64");
        m_body += Base64Lines(content);
    }
    m_body += std::string("--") + BOUNDARY + "--\r\n";
}

std::string CSubmissionPackage::RequestHead(const std::string& path) const
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "Content-Type: multipart/related; boundary=\"" + std::string(BOUNDARY) +
           "\"; type=\"application/vnd.cip4-jmf+xml\"\r\nContent-Length: " + std::to_string(m_body.size()) +
           "\r\n\r\n";
}

void CSubmissionPackage::NextJob()
{
    SetJob(m_jobNumber + 1);
}

void CSubmissionPackage::SetJob(unsigned long number)
{
    m_jobNumber = number;
    char digits[JOB_DIGITS + 1];
    // The remainder keeps the number within ten digits: 42 becomes 0000000042, and 10000000000
    // starts again at 0000000000. Only the digits are copied, since the terminating null would
    // overwrite the closing quote of the JobID.
    std::snprintf(digits, sizeof(digits), "%0*lu", JOB_DIGITS, m_jobNumber % 10000000000ul);
    std::copy(digits, digits + JOB_DIGITS, m_body.begin() + static_cast<std::ptrdiff_t>(m_jobNumberAt));
}

std::string MakeContent(size_t size)
{
    // Seeding with the size is what makes the content repeatable.
    std::mt19937_64 generator(size);
    std::string content(size, '\0');
    for (size_t at = 0; at < size; at += 8)
    {
        const std::uint64_t value = generator();
        // The last copy may be shorter: for size 10, eight bytes and then two.
        std::memcpy(&content[at], &value, std::min<size_t>(8, size - at));
    }
    // A content part never holds its own boundary.
    for (size_t at = content.find(BOUNDARY); at != std::string::npos; at = content.find(BOUNDARY, at))
        content[at] = 'x';
    return content;
}
