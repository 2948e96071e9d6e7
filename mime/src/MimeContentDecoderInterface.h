#pragma once

namespace JDF
{
class MIMEBodyPart;
class MIMEMessage;
} // namespace JDF

// How the parser side hands the bytes of the package's parts to the part
// decoder; called on the parser thread only.
class CMimeContentDecoderInterface
{
public:
    virtual ~CMimeContentDecoderInterface() = default;

    // Raw (still transfer-encoded) bytes of the part with this index.
    virtual void OnDataAvailable(int partIndex, JDF::MIMEBodyPart* part, const char* bytes, int count) = 0;
    // The current part has no more bytes.
    virtual void EndOfCurrentPart() = 0;
    // The message that the parser fills.
    virtual JDF::MIMEMessage* GetMimeMessage() = 0;
};
