#include "jdf/Streams.h"

#include "jdf/Exception.h"


namespace JDF
{

int InputStream::read(char* buffer, int bufferLength, int offset, int length)
{
    if (!buffer || offset < 0 || length < 0 || offset > bufferLength || length > bufferLength - offset)
        throw Exception(L"InputStream::read: arguments out of bounds");
    return read(buffer + offset, length);
}

long InputStream::skip(long count)
{
    char scratch[4096];
    long skipped = 0;
    while (skipped < count)
    {
        const long chunk = count - skipped < static_cast<long>(sizeof scratch) ? count - skipped
                                                                               : static_cast<long>(sizeof scratch);
        const int got = read(scratch, static_cast<int>(chunk));
        if (got <= 0)
            break;
        skipped += got;
    }
    return skipped;
}

} // namespace JDF
