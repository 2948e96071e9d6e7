#include "jdf/MIME.h"

#include "MIMEHeaders.h"
#include "jdf/Base64.h"
#include "jdf/Streams.h"

#include <random>

namespace JDF
{

namespace
{

const char* const kTypes[] = {"text", "audio", "image", "video", "application"};

void Put(OutputStream& out, const std::string& text)
{
    out.write(text.data(), static_cast<int>(text.size()));
}

std::string RandomBoundary()
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string boundary = "=_Part_";
    for (int i = 0; i < 32; ++i)
        boundary += kChars[pick(random)];
    return boundary;
}

} // namespace

// Body parts

WString MIMEBodyPart::getHeader(const std::string& name) const
{
    const std::string* value = FindHeader(m_headers, name);
    return value ? WString(*value) : WString();
}

void MIMEBodyPart::setHeaders(std::vector<MIMEHeader> headers)
{
    m_headers = std::move(headers);
    if (const std::string* encoding = FindHeader(m_headers, "Content-Transfer-Encoding"))
        m_encoding = EncodingFromText(*encoding);
    if (const std::string* id = FindHeader(m_headers, "Content-ID"))
        m_contentID = TrimBlanks(*id);
    if (const std::string* disposition = FindHeader(m_headers, "Content-Disposition"))
    {
        const size_t semicolon = disposition->find(';');
        const std::string kind = TrimBlanks(disposition->substr(0, semicolon));
        m_disposition = EqualsNoCase(kind, "inline")       ? INLINE
                        : EqualsNoCase(kind, "attachment") ? ATTACHMENT
                                                           : DISPOSITION_UNINITIALIZED;
        m_dispositionParams = semicolon == std::string::npos ? std::string()
                                                             : TrimBlanks(disposition->substr(semicolon + 1));
    }
}

std::string MIMEBodyPart::CommonHeaderLines() const
{
    std::string lines;
    if (const char* encoding = EncodingText(m_encoding))
        lines += std::string("Content-Transfer-Encoding: ") + encoding + "\r\n";
    if (!m_contentID.empty())
        lines += "Content-ID: " + OneLine(m_contentID) + "\r\n";
    if (m_disposition != DISPOSITION_UNINITIALIZED)
    {
        lines += std::string("Content-Disposition: ") + (m_disposition == INLINE ? "inline" : "attachment");
        if (!m_dispositionParams.empty())
            lines += "; " + OneLine(m_dispositionParams);
        lines += "\r\n";
    }
    return lines;
}

MIMEBasicPart::MIMEBasicPart(int contentType)
    : MIMEBodyPart(KIND_BASIC),
      m_type(contentType >= TEXT && contentType <= APPLICATION ? kTypes[contentType] : "application")
{
}

void MIMEBasicPart::setHeaders(std::vector<MIMEHeader> headers)
{
    MIMEBodyPart::setHeaders(std::move(headers));
    if (const std::string* type = FindHeader(m_headers, "Content-Type"))
    {
        const ContentTypeValue value = ParseContentType(*type);
        m_type = value.type;
        m_subtype = value.subtype;
    }
}

std::string MIMEBasicPart::EncodedBody() const
{
    if (m_encoding == QP)
        throw MIMEException(L"Writing quoted-printable bodies is not supported");
    return m_encoding == BASE64 ? BASE64Encoder().encodeBuffer(m_body) : m_body;
}

void MIMEBasicPart::putByteStream(OutputStream& out) const
{
    std::string head = "Content-Type: " + OneLine(m_type) + "/" + OneLine(m_subtype) + "\r\n";
    head += CommonHeaderLines();
    head += "\r\n";
    Put(out, head);
    Put(out, EncodedBody());
}

// Multipart bodies

MIMEMultiPart::MIMEMultiPart(const WString& subtype) : MIMEBodyPart(KIND_MULTIPART), m_subtype(subtype.GetUTF8String())
{
}

MIMEMultiPart::MIMEMultiPart(const MIMEMultiPart& other)
    : MIMEBodyPart(other), m_subtype(other.m_subtype), m_boundary(other.m_boundary)
{
    for (const auto& part : other.m_parts)
        m_parts.emplace_back(part->clone());
}

void MIMEMultiPart::addBodyPart(MIMEBodyPart* part, bool clone)
{
    if (part)
        m_parts.emplace_back(clone ? part->clone() : part);
}

MIMEBodyPart* MIMEMultiPart::getBodyPart(int index, bool clone) const
{
    if (index < 0 || index >= getBodyPartCount())
        return nullptr;
    return clone ? m_parts[index]->clone() : m_parts[index].get();
}

std::string MIMEMultiPart::ChooseBoundary() const
{
    for (;;)
    {
        const std::string boundary = RandomBoundary();
        bool unused = true;
        for (const auto& part : m_parts)
        {
            const auto* basic = dynamic_cast<const MIMEBasicPart*>(part.get());
            if (basic && basic->EncodedBody().find(boundary) != std::string::npos)
                unused = false;
        }
        if (unused)
            return boundary;
    }
}

void MIMEMultiPart::putByteStream(OutputStream& out) const
{
    bool usable = !m_boundary.empty();
    for (const auto& part : m_parts)
    {
        const auto* basic = dynamic_cast<const MIMEBasicPart*>(part.get());
        if (usable && basic && basic->EncodedBody().find(m_boundary) != std::string::npos)
            usable = false;
    }
    if (!usable)
        m_boundary = ChooseBoundary();
    for (const auto& part : m_parts)
    {
        Put(out, "--" + m_boundary + "\r\n");
        part->putByteStream(out);
        Put(out, "\r\n");
    }
    Put(out, "--" + m_boundary + "--\r\n");
}

// Messages

int MIMEMessage::getBodyType() const
{
    if (!m_body)
        return BODY_NONE;
    return m_body->getKind() == MIMEBodyPart::KIND_MULTIPART ? MULTIPART
           : m_body->getKind() == MIMEBodyPart::KIND_BASIC   ? BASICPART
                                                             : MESSAGEPART;
}

MIMEBodyPart* MIMEMessage::getBody(bool clone) const
{
    if (!m_body)
        return nullptr;
    return clone ? m_body->clone() : m_body.get();
}

void MIMEMessage::setBody(MIMEBodyPart* body, bool clone)
{
    m_body.reset(clone && body ? body->clone() : body);
}

WString MIMEMessage::getHeader(const std::string& name) const
{
    const std::string* value = FindHeader(m_headers, name);
    return value ? WString(*value) : WString();
}

void MIMEMessage::putByteStream(OutputStream& out) const
{
    const auto* multipart = dynamic_cast<const MIMEMultiPart*>(m_body.get());
    if (!multipart)
    {
        Put(out, "MIME-Version: 1.0\r\n");
        if (m_body)
            m_body->putByteStream(out);
        return;
    }
    // The boundary is chosen while the parts are written; write them first.
    ByteArrayOutputStream body(4096);
    multipart->putByteStream(body);
    Put(out, "MIME-Version: 1.0\r\nContent-Type: multipart/" + OneLine(multipart->getContentSubType().GetUTF8String())
                 + "; boundary=\"" + multipart->getBoundary() + "\"\r\n\r\n");
    out.write(body.toByteArray().data(), body.size());
}

} // namespace JDF
