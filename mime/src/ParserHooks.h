#pragma once

#include "jdf/MIME.h"
#include "jdf/Streams.h"

class CMimeContentDecoderInterface;

// The resources through which the library's MIME parser hands each body
// part's bytes to the part decoder instead of keeping them. All run on the
// parser thread; message and decoder are not owned.
class CResourceFactoryHook : public JDF::MIMEResourceFactory
{
public:
    CResourceFactoryHook(JDF::MIMEMessage* message, CMimeContentDecoderInterface* decoder);

    JDF::MIMEResource* createResource(const JDF::WString& contentID) override;

private:
    JDF::MIMEMessage* m_message;
    CMimeContentDecoderInterface* m_decoder;
};

class CMimeResourceHook : public JDF::MIMEResource
{
public:
    CMimeResourceHook(JDF::MIMEMessage* message, CMimeContentDecoderInterface* decoder);

    JDF::InputStream* getInputStream() override;
    JDF::OutputStream* getOutputStream() override;

private:
    JDF::MIMEMessage* m_message;
    CMimeContentDecoderInterface* m_decoder;
};

// Passes every byte written to it to the decoder as belonging to the last
// part of the message's multipart body; close ends that part.
class CParserHookedOutputStream : public JDF::OutputStream
{
public:
    CParserHookedOutputStream(JDF::MIMEMessage* message, CMimeContentDecoderInterface* decoder);

    using JDF::OutputStream::write;
    void write(const char* buffer, int length) override;
    void close() override;

private:
    JDF::MIMEMessage* m_message;
    CMimeContentDecoderInterface* m_decoder;
};

// A part's body is never read back: an empty stream.
class CParserHookedInputStream : public JDF::InputStream
{
public:
    int read() override { return -1; }
    int read(char*, int) override { return -1; }
};
