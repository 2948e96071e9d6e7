#pragma once

#include "MIMEParserOutput.h"
#include "MimeErrorHandler.h"

#include <wx/string.h>

#include <cstddef>
#include <memory>
#include <mutex>

class CMimePipeline;

// Decodes one multipart/related package while its body arrives. The
// caller feeds the body into an input ring; a parser thread splits it into
// parts and a part decoder thread writes each part out (the first two as
// texts, the others as cache files). The two threads come from a small
// process-wide set and go back to it when the decoder is deleted. Use, in
// this order: SetFileCacheFolder, StartUp, SetupParserPipeline, Feed (or
// Grab/ReleaseWriteBuffer) for every piece, SignalEndOfDataInput,
// WaitForDecodeFinish, read GetParserOutput and IsError, ShutDown.
class COverlappedMimeUnpacker : public IMimeErrorHandler
{
public:
    COverlappedMimeUnpacker();
    ~COverlappedMimeUnpacker() override;
    COverlappedMimeUnpacker(const COverlappedMimeUnpacker&) = delete;
    COverlappedMimeUnpacker& operator=(const COverlappedMimeUnpacker&) = delete;

    // true when the folder exists. The file-system root is refused: the
    // pipeline then cannot be set up.
    bool SetFileCacheFolder(const wxString& folder);
    // Bytes the JMF or the JDF part may hold; a part past it fails the
    // package (error 1000) and nothing after it is decoded. Before
    // SetupParserPipeline.
    void SetTextPartLimit(size_t bytes);
    // Starts both threads (unless they came running from the set) and
    // waits until they take events.
    bool StartUp();
    bool SetupParserPipeline();

    // Lends a free input buffer (waiting while none is free); false once
    // the input has ended and none is free.
    bool GrabNextWriteBuffer(unsigned char*& address, unsigned long& capacity);
    // Passes the lent buffer with count bytes on to the parser.
    bool ReleaseWriteBuffer(unsigned long count);
    // Copies the bytes into input buffers, passing each on to the parser
    // only once it is full (waiting while none is free); false when the
    // input has ended and bytes were left over.
    bool Feed(const char* bytes, size_t count);
    // Passes on what Feed holds and marks the end of the input.
    void SignalEndOfDataInput();
    // Returns once the parse and the decode of the last part have ended.
    bool WaitForDecodeFinish();
    CMIMEParserOutput* GetParserOutput();
    // Ends the package in whatever state it is, also in the middle, and
    // waits until both threads are idle; the output stays readable until
    // the decoder is deleted. Once only.
    void ShutDown();

    void OnError(ERROR_ENUM error) override;
    // Dependable once WaitForDecodeFinish has returned: true when any part
    // was not written whole or the package could not be parsed.
    bool IsError();
    // The last error.
    int GetErrorCode();
    // Removes every cache file of the package.
    void CleanupOnCancel();

    // Ends the threads that wait in the set for a package (they are ended
    // too when the toolkit shuts down).
    static void EndIdleThreads();
    // For a regular tick (every few seconds): when no package ended since
    // the previous call, the pairs waiting in the set give their rings'
    // pages back to the system too, so a quiet process holds no ring
    // memory; while packages keep ending, the pair taken next stays warm.
    static void GiveBackQuietRings();
    // Memory the rings of the threads waiting in the set hold: only the
    // pair taken next keeps its rings' pages (at most RING_BYTES), the
    // others give theirs back, and after a quiet tick none does.
    static size_t IdleRingBytes();
    // Memory of both rings of one pair.
    static const size_t RING_BYTES;

private:
    std::unique_ptr<CMimePipeline> m_pipeline;
    bool m_folderRefused = false;
    bool m_started = false;
    bool m_shutDown = false;
    std::mutex m_errorMutex;
    bool m_error = false;
    int m_errorCode = 0;
};
