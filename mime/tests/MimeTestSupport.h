#pragma once

#include "OverlappedMimeUnpacker.h"

#include <string>
#include <vector>

namespace mimetest
{
struct SPartSource
{
    std::string encoding; // 7bit, 8bit, binary or base64
    std::string subtype;
    std::string bytes;
};

// A package made by Python's email package, with its parts as Python's
// own parser reads them back.
struct SPackage
{
    std::string bytes;
    std::vector<std::string> parts;
};

struct SDecodeResult
{
    bool hasJMF = false;
    bool hasJDF = false;
    std::string jmf;
    std::string jdf;
    std::vector<std::wstring> fileNames;
    bool error = false;
    int errorCode = 0;
};

// A fresh, empty folder for the running test.
std::string TestFolder();
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string RandomBytes(unsigned seed, size_t size);
// A text that is valid UTF-8 with characters outside ASCII.
std::string XmlText(const std::string& root, size_t size);

SPackage MakePackage(const std::string& folder, const std::vector<SPartSource>& parts, bool crlf = true,
                     bool bodyOnly = false);

// How pieces reach the decoder: each in lent buffers of its own, or
// through Feed, which fills whole buffers.
enum class EFeed
{
    LENT_BUFFERS,
    FEED
};

// Feeds the bytes in pieces of pieceSize through a whole decoder life:
// start, pipeline, pieces, end, finish, output, shut down.
SDecodeResult Decode(const std::string& cacheFolder, const std::string& bytes, size_t pieceSize,
                     EFeed feed = EFeed::LENT_BUFFERS);
// The same for a decoder that has its cache folder, without the shut-down.
SDecodeResult Run(COverlappedMimeUnpacker& unpacker, const std::string& bytes, size_t pieceSize,
                  EFeed feed = EFeed::LENT_BUFFERS);
// Copies one piece into the input ring as the JMF server does.
void FeedPiece(COverlappedMimeUnpacker& unpacker, const char* bytes, size_t size);
SDecodeResult TakeResult(COverlappedMimeUnpacker& unpacker);

// Threads of this process, once the decoders' idle threads have ended.
int ThreadCount();
// Whether the threads of this process come back to count. A joined thread
// may still be listed for a moment while the kernel ends it: the count is
// read until it matches, for at most 30 s.
bool ThreadsBackTo(int count);
} // namespace mimetest
