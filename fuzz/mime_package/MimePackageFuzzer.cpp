// The MIME package decoder with its parser and part decoder threads: the
// input is a package body fed in pieces, as the JMF server feeds what
// arrives. Every cache file the decoder lists must lie in the cache folder
// and exist; the cache files are removed after each input.

#include "FuzzSandbox.h"
#include "SilentLog.h"

#include "OverlappedMimeUnpacker.h"

#include <wx/init.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

const std::string& CacheFolder()
{
    static const std::string folder = [] {
        fuzzsupport::SilenceLog();
        if (!wxInitialize())
            std::abort();
        const std::string made = fuzzsupport::WorkFolder() + "/cache/";
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

void Feed(COverlappedMimeUnpacker& unpacker, const uint8_t* data, size_t size, size_t piece)
{
    for (size_t offset = 0; offset < size;)
    {
        unsigned char* buffer = nullptr;
        unsigned long capacity = 0;
        if (!unpacker.GrabNextWriteBuffer(buffer, capacity) || capacity == 0)
            return;
        const size_t count = std::min({piece, static_cast<size_t>(capacity), size - offset});
        std::copy(data + offset, data + offset + count, buffer);
        unpacker.ReleaseWriteBuffer(count);
        offset += count;
    }
}

void CheckCacheFiles(const std::vector<std::wstring>& names)
{
    const std::wstring folder(CacheFolder().begin(), CacheFolder().end());
    for (const std::wstring& name : names)
    {
        if (name.compare(0, folder.size(), folder) != 0 || name.find(L'/', folder.size()) != std::wstring::npos ||
            !std::filesystem::exists(name))
        {
            std::fprintf(stderr, "mime_package: cache file %ls is not a file of the cache folder\n", name.c_str());
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& cache = CacheFolder();
    fuzzsupport::CGuardedInput guard;
    {
        COverlappedMimeUnpacker unpacker;
        unpacker.SetFileCacheFolder(wxString::FromUTF8(cache.c_str()));
        // A small bound on the JMF and JDF parts, so that inputs reach it.
        unpacker.SetTextPartLimit(65536);
        if (unpacker.StartUp() && unpacker.SetupParserPipeline())
        {
            Feed(unpacker, data, size, 1 + size % 4093);
            unpacker.SignalEndOfDataInput();
            unpacker.WaitForDecodeFinish();
            std::vector<std::wstring> names;
            if (CMIMEParserOutput* output = unpacker.GetParserOutput())
                output->GetFileNames(names);
            CheckCacheFiles(names);
        }
        unpacker.ShutDown();
    }
    fuzzsupport::EmptyFolder(cache);
    return 0;
}
