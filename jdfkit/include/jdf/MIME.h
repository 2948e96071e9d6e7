#pragma once

#include "jdf/Exception.h"
#include "jdf/WString.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace JDF
{

class InputStream;
class OutputStream;

// Malformed or oversized MIME structure.
class MIMEException : public Exception
{
public:
    using Exception::Exception;
};

// One header line: the name as written and the value, folded lines joined.
using MIMEHeader = std::pair<std::string, std::string>;

// A body part of a MIME message.
class MIMEBodyPart
{
public:
    enum Kind
    {
        KIND_MESSAGE = 0,
        KIND_MULTIPART = 1,
        KIND_BASIC = 2
    };
    enum ContentEncoding
    {
        UNINITIALIZED = -1,
        BASE64 = 0,
        QP = 1,
        BINARY = 2,
        E7BIT = 3,
        E8BIT = 4
    };
    enum Disposition
    {
        DISPOSITION_UNINITIALIZED = -1,
        ATTACHMENT = 0,
        INLINE = 1
    };

    virtual ~MIMEBodyPart() = default;
    virtual MIMEBodyPart* clone() const = 0;

    int getKind() const { return m_kind; }

    int getContentEncoding() const { return m_encoding; }
    void setContentEncoding(int encoding) { m_encoding = encoding; }
    // As written, angle brackets and quotes included.
    WString getContentID() const { return WString(m_contentID); }
    // Written as given ("cid:" + id names the part).
    void setContentID(const WString& id) { m_contentID = id.GetUTF8String(); }
    int getContentDisposition() const { return m_disposition; }
    void setContentDisposition(int disposition) { m_disposition = disposition; }
    // The disposition's parameters as written, e.g. "filename=a.pdf; size=10".
    WString getContentDispParams() const { return WString(m_dispositionParams); }
    void setContentDispParams(const WString& params) { m_dispositionParams = params.GetUTF8String(); }

    // Headers as read, in order; a name is matched without regard to case.
    const std::vector<MIMEHeader>& getAllHeaders() const { return m_headers; }
    WString getHeader(const std::string& name) const;
    // Takes the headers and fills the fields that they set.
    virtual void setHeaders(std::vector<MIMEHeader> headers);

    virtual void putByteStream(OutputStream& out) const = 0;

protected:
    explicit MIMEBodyPart(int kind) : m_kind(kind) {}
    MIMEBodyPart(const MIMEBodyPart&) = default;

    // Content-Transfer-Encoding, Content-ID and Content-Disposition lines.
    std::string CommonHeaderLines() const;

    int m_kind;
    int m_encoding = UNINITIALIZED;
    std::string m_contentID;
    int m_disposition = DISPOSITION_UNINITIALIZED;
    std::string m_dispositionParams;
    std::vector<MIMEHeader> m_headers;
};

// A leaf part: a content type and a body.
class MIMEBasicPart : public MIMEBodyPart
{
public:
    enum ContentType
    {
        TEXT = 0,
        AUDIO = 1,
        IMAGE = 2,
        VIDEO = 3,
        APPLICATION = 4,
        OTHER = 5
    };

    explicit MIMEBasicPart(int contentType = APPLICATION);
    MIMEBodyPart* clone() const override { return new MIMEBasicPart(*this); }

    // "application", "text", ... as written or set.
    WString getContentType() const { return WString(m_type); }
    WString getContentSubType() const { return WString(m_subtype); }
    void setContentSubType(const WString& subtype) { m_subtype = subtype.GetUTF8String(); }

    // The body, still transfer-encoded when read; as given for writing.
    const std::string& getBodyData() const { return m_body; }
    void setBodyData(const std::string& bytes) { m_body = bytes; }
    void setBodyData(const char* bytes, size_t size) { m_body.assign(bytes, size); }
    void appendBodyData(const char* bytes, size_t size) { m_body.append(bytes, size); }

    void setHeaders(std::vector<MIMEHeader> headers) override;
    // Headers, blank line and the body (base64-encoded for BASE64).
    void putByteStream(OutputStream& out) const override;
    // The body as written by putByteStream.
    std::string EncodedBody() const;

private:
    std::string m_type;
    std::string m_subtype;
    std::string m_body;
};

// A multipart body: its parts, owned.
class MIMEMultiPart : public MIMEBodyPart
{
public:
    explicit MIMEMultiPart(const WString& subtype = L"mixed");
    MIMEMultiPart(const MIMEMultiPart& other);
    MIMEBodyPart* clone() const override { return new MIMEMultiPart(*this); }

    WString getContentSubType() const { return WString(m_subtype); }
    void setContentSubType(const WString& subtype) { m_subtype = subtype.GetUTF8String(); }
    const std::string& getBoundary() const { return m_boundary; }
    void setBoundary(const std::string& boundary) { m_boundary = boundary; }

    // Takes the part (or a copy of it with clone).
    void addBodyPart(MIMEBodyPart* part, bool clone = false);
    int getBodyPartCount() const { return static_cast<int>(m_parts.size()); }
    // The part itself (owned by the multipart), or a copy with clone;
    // null outside the range.
    MIMEBodyPart* getBodyPart(int index, bool clone) const;

    // The parts between delimiters; chooses a boundary first when none is
    // set or the set one occurs in a body.
    void putByteStream(OutputStream& out) const override;

private:
    std::string ChooseBoundary() const;

    std::string m_subtype;
    mutable std::string m_boundary;
    std::vector<std::unique_ptr<MIMEBodyPart>> m_parts;
};

// A MIME message: top-level headers and one body, owned.
class MIMEMessage
{
public:
    enum BodyType
    {
        BODY_NONE = -1,
        BASICPART = 0,
        MULTIPART = 1,
        MESSAGEPART = 2
    };

    MIMEMessage() = default;
    MIMEMessage(const MIMEMessage&) = delete;
    MIMEMessage& operator=(const MIMEMessage&) = delete;

    int getBodyType() const;
    // The body itself (owned by the message), or a copy with clone.
    MIMEBodyPart* getBody(bool clone) const;
    // Takes the body (or a copy of it with clone).
    void setBody(MIMEBodyPart* body, bool clone = false);

    const std::vector<MIMEHeader>& getAllHeaders() const { return m_headers; }
    WString getHeader(const std::string& name) const;
    void setHeaders(std::vector<MIMEHeader> headers) { m_headers = std::move(headers); }

    // MIME-Version, the body's Content-Type and the body.
    void putByteStream(OutputStream& out) const;

private:
    std::vector<MIMEHeader> m_headers;
    std::unique_ptr<MIMEBodyPart> m_body;
};

// Where the parser puts a part's body: one resource per part.
class MIMEResource
{
public:
    virtual ~MIMEResource() = default;
    virtual InputStream* getInputStream() = 0;
    // A new stream, owned by the caller.
    virtual OutputStream* getOutputStream() = 0;
};

class MIMEResourceFactory
{
public:
    virtual ~MIMEResourceFactory() = default;
    // A new resource for the part with this Content-ID, owned by the caller.
    virtual MIMEResource* createResource(const WString& contentID) = 0;
};

} // namespace JDF
