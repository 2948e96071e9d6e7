#pragma once

#include "CircularBuffer.h"
#include "CircularBufferLinkedInputStream.h"
#include "MimeParserWrapper.h"
#include "PlatformMessageableWorkerThread.h"

#include <memory>

class CMimeContentDecoderInterface;
class IMimeErrorHandler;

// The parser: on its own thread, runs the library's MIME parser over the
// bytes that the caller puts into the input ring, handing each part's
// bytes to the part decoder.
class CMimeParserThread : public platformkit::CMessageableWorkerThread
{
public:
    enum
    {
        // data: the decoder's CMimeContentDecoderInterface.
        EVENT_SETUP_PARSER = 101,
        EVENT_PARSE = 102
    };

    explicit CMimeParserThread(IMimeErrorHandler* errorHandler);
    ~CMimeParserThread() override;

    // The handler of the package being decoded.
    void SetErrorHandler(IMimeErrorHandler* errorHandler) { m_errorHandler = errorHandler; }

    // Caller side: lends the next free input buffer (the same one again
    // while it is lent); false once the input has ended and none is free.
    bool GrabNextWriteBuffer(unsigned char*& address, unsigned long& capacity);
    // Hands the lent buffer, filled with count bytes, to the parser; false
    // when none is lent or count exceeds it (the buffer then goes empty).
    bool ReleaseWriteBuffer(unsigned long count);
    // Caller side: copies bytes into the lent buffer, handing it to the
    // parser each time it is full; false once the input has ended and no
    // buffer is free.
    bool Feed(const char* bytes, size_t count);
    // Hands on what Feed left in the lent buffer and marks the end.
    void MarkEndOfInput();
    // With the parse ended: forgets the package, ready for the next one.
    void Recycle();
    // Bytes of the input ring that are resident; between packages, its
    // pages can be given back.
    size_t ResidentRingBytes() const { return m_inputRing.GetResidentBytes(); }
    void GiveBackRingMemory() { m_inputRing.GiveBackMemory(); }

    bool ProcessEvent(int type, void* data) override;
    using platformkit::CMessageableWorkerThread::ProcessEvent;

private:
    bool SetupParser(CMimeContentDecoderInterface* decoder);
    bool Parse();
    // Gives the lent buffer, with what it holds, to the parser.
    void PassOnLentBuffer();

    IMimeErrorHandler* m_errorHandler;
    platformkit::CCircularBuffer m_inputRing;
    std::unique_ptr<CCircularBufferLinkedInputStream> m_inputStream;
    std::unique_ptr<CMimeParserWrapper> m_wrapper;
    CMimeContentDecoderInterface* m_decoder = nullptr;
    platformkit::CBuffer* m_lentBuffer = nullptr;
};
