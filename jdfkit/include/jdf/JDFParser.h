#pragma once

#include "jdf/JDFDoc.h"

#include <string>

namespace JDF
{

class InputStream;

// Parses text, files and streams into a JDFDoc. A parse returns false on
// text that is not well-formed and never throws for it; DTDs and external
// entities are never loaded. The validation, error handler and schema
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
    // UTF-8 bytes, whatever encoding a declaration in them names
    bool StringParse(const std::string& utf8, bool validate = false, bool eraseEmpty = true,
                     bool namespaces = true, void* errorHandler = nullptr,
                     const WString& schemaLocation = WString());
    bool StringParse(const char* utf8, bool validate = false, bool eraseEmpty = true,
                     bool namespaces = true, void* errorHandler = nullptr,
                     const WString& schemaLocation = WString());
    bool Parse(const WString& fileName, bool validate = false, bool eraseEmpty = true,
               bool namespaces = true, void* errorHandler = nullptr,
               const WString& schemaLocation = WString(), int option1 = 0, int option2 = 0);
    bool StreamParse(InputStream& stream, bool validate = false, bool eraseEmpty = true,
                     bool namespaces = true, void* errorHandler = nullptr,
                     const WString& schemaLocation = WString());

    // The document of the last successful parse (an empty one before).
    JDFDoc GetDocument() const { return m_document; }
    // Why the last parse failed.
    const WString& GetErrorText() const { return m_errorText; }

private:
    // Files and streams are read as their BOM or declaration says (UTF-8
    // by default); text is UTF-8 whatever its declaration says.
    bool ParseBuffer(const void* bytes, size_t size, bool forceUTF8);

    JDFDoc m_document;
    WString m_errorText;
};

} // namespace JDF
