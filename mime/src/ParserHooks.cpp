/*
 * Routes a part's bytes to the decoder as the parser writes them. The factory makes a resource,
 * the resource makes an output stream, and message and decoder pointers pass down that chain. A
 * stream is not told its part: it looks up the last one in the multipart body at each write.
 */
#include "ParserHooks.h"

#include "MimeContentDecoderInterface.h"

CResourceFactoryHook::CResourceFactoryHook(JDF::MIMEMessage* message, CMimeContentDecoderInterface* decoder)
    : m_message(message), m_decoder(decoder)
{
}

JDF::MIMEResource* CResourceFactoryHook::createResource(const JDF::WString&)
{
    return new CMimeResourceHook(m_message, m_decoder);
}

CMimeResourceHook::CMimeResourceHook(JDF::MIMEMessage* message, CMimeContentDecoderInterface* decoder)
    : m_message(message), m_decoder(decoder)
{
}

JDF::InputStream* CMimeResourceHook::getInputStream()
{
    return new CParserHookedInputStream;
}

JDF::OutputStream* CMimeResourceHook::getOutputStream()
{
    return new CParserHookedOutputStream(m_message, m_decoder);
}

CParserHookedOutputStream::CParserHookedOutputStream(JDF::MIMEMessage* message, CMimeContentDecoderInterface* decoder)
    : m_message(message), m_decoder(decoder)
{
}

void CParserHookedOutputStream::write(const char* buffer, int length)
{
    if (length < 0 || m_message->getBodyType() != JDF::MIMEMessage::MULTIPART)
        return;
    auto* multipart = dynamic_cast<JDF::MIMEMultiPart*>(m_message->getBody(false));
    if (!multipart)
        return;
    // The last part is the one being written: with three parts so far the decoder gets index 2.
    const int last = multipart->getBodyPartCount() - 1;
    if (last < 0)
        return;
    m_decoder->OnDataAvailable(last, multipart->getBodyPart(last, false), buffer, length);
}

void CParserHookedOutputStream::close()
{
    m_decoder->EndOfCurrentPart();
}
