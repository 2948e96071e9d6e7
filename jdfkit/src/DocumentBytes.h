#pragma once

#include "jdf/WString.h"

#include <string>

namespace JDF
{

// The bytes of an XML document, as a file or a message body holds them,
// read as UTF-8 text for the parser.
class DocumentBytes
{
public:
    // Takes the encoding from a byte order mark, from "<?xml" written in
    // UTF-16, or from the declaration's encoding (UTF-8 when it names
    // none). UTF-8 (and US-ASCII) bytes are checked and used as they are;
    // UTF-16 and ISO-8859-1 are converted. false (with Error) for any other
    // encoding and for bytes that are not in the encoding they claim.
    bool Decode(const char* bytes, size_t size);
    // Checks that the bytes are UTF-8, whatever a declaration says.
    bool TakeUTF8(const char* bytes, size_t size);

    // The UTF-8 text: the given bytes themselves, or their conversion.
    const char* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    const WString& Error() const { return m_error; }

private:
    bool Use(const char* bytes, size_t size);
    bool ConvertUTF16(const char* bytes, size_t size, bool bigEndian);
    void ConvertLatin1(const char* bytes, size_t size);
    bool Fail(const WString& error);

    std::string m_converted;
    const char* m_data = nullptr;
    size_t m_size = 0;
    WString m_error;
};

} // namespace JDF
