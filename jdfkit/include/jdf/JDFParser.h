#pragma once

#include "jdf/JDFDoc.h"

#include <string>

namespace JDF
{

class InputStream;

// Parses text, files and streams into a JDFDoc. A parse returns false on
// text that is not well-formed and never throws for it; DTDs and external
// entities are never loaded. Bytes are UTF-8, or, where they are read in
// their own encoding (files, streams, BytesParse), UTF-16 or ISO-8859-1 as
// their byte order mark or declaration says; bytes that are not in their
// encoding, and other encodings, are refused like text that is not
// well-formed. The validation, error handler and schema
// arguments are accepted for callers' sake; documents are not validated.
// Empty (whitespace-only) text nodes are always dropped.
class JDFParser
{
public:
    JDFParser() = default;
    virtual ~JDFParser() = default;

    bool StringParse(const WString& text, bool validate = false, bool eraseEmpty = true,
                     bool namespaces = true, void* errorHandler = nullptr,
                     const WString& schemaLocation = WString());
    // UTF-8 bytes, whatever encoding a declaration in them names.
    bool StringParse(const std::string& utf8, bool validate = false, bool eraseEmpty = true,
                     bool namespaces = true, void* errorHandler = nullptr,
                     const WString& schemaLocation = WString());
    bool StringParse(const char* utf8, bool validate = false, bool eraseEmpty = true,
                     bool namespaces = true, void* errorHandler = nullptr,
                     const WString& schemaLocation = WString());
    // A document's bytes as received, in their own encoding.
    bool BytesParse(const std::string& bytes, bool validate = false, bool eraseEmpty = true,
                    bool namespaces = true, void* errorHandler = nullptr,
                    const WString& schemaLocation = WString());
    bool Parse(const WString& fileName, bool validate = false, bool eraseEmpty = true,
               bool namespaces = true, void* errorHandler = nullptr,
               const WString& schemaLocation = WString(), int option1 = 0, int option2 = 0);
    bool StreamParse(InputStream& stream, bool validate = false, bool eraseEmpty = true,
                     bool namespaces = true, void* errorHandler = nullptr,
                     const WString& schemaLocation = WString());

    // The characters of a document's bytes in their own encoding; false
    // (with the reason in error) where BytesParse would refuse the bytes
    // before parsing them.
    static bool DecodeDocumentText(const std::string& bytes, WString& text, WString& error);

    // The document of the last successful parse (an empty one before).
    JDFDoc GetDocument() const { return m_document; }
    // Why the last parse failed.
    const WString& GetErrorText() const { return m_errorText; }

private:
    // Bytes in their own encoding, or UTF-8 whatever a declaration says.
    bool ParseBuffer(const void* bytes, size_t size, bool forceUTF8);

    JDFDoc m_document;
    WString m_errorText;
};

} // namespace JDF
