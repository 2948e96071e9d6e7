/*
 * Reads the attribute values of "Module" elements with a Xerces DOM parser. ReadStepList brackets
 * the work with Initialize and Terminate, Parse owns the parser and turns exceptions from reading
 * into log entries, and AppendModuleNames walks the finished document. Text crosses between UTF-8
 * and the XMLCh strings of Xerces through ToUTF8 and FromUTF8.
 */
#include "StepListReader.h"

#include "Logger.h"
#include "XercesSafeParsing.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>

#include <iostream>
#include <memory>

using namespace xercesc;

namespace
{
const char* const CATCH_PREFIX = "Inside catch of CJDFSequenceBuilder::ParseXmlForProcessingModlues() - ";

std::string ToUTF8(const XMLCh* text)
{
    if (!text)
        return std::string();
    TranscodeToStr utf8(text, "UTF-8");
    // The transcoder frees its buffer when it goes out of scope, so the bytes are copied out
    // first.
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

// Xerces text is given back to the memory manager that made it.
struct SXercesRelease
{
    void operator()(XMLCh* text) const { XMLString::release(&text); }
};
using XercesText = std::unique_ptr<XMLCh, SXercesRelease>;

XercesText FromUTF8(const std::string& text)
{
    TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "UTF-8");
    // adopt() hands the buffer over; otherwise `wide` would free it on return and the caller would
    // hold a dangling pointer.
    return XercesText(wide.adopt());
}

void AppendModuleNames(const DOMDocument& document, std::vector<std::string>& names)
{
    XMLCh moduleTag[] = {chLatin_M, chLatin_o, chLatin_d, chLatin_u, chLatin_l, chLatin_e, chNull};
    const DOMNodeList* modules = document.getElementsByTagName(moduleTag);
    for (XMLSize_t i = 0; i < modules->getLength(); ++i)
    {
        const DOMNamedNodeMap* attributes = modules->item(i)->getAttributes();
        for (XMLSize_t a = 0; attributes && a < attributes->getLength(); ++a)
            names.push_back(ToUTF8(attributes->item(a)->getNodeValue()));
    }
}

void Parse(const std::string& path, std::vector<std::string>& names, Logger& logger)
{
    XercesDOMParser parser;
    const CSafeParserSettings settings(parser);
    try
    {
        const XercesText xmlPath = FromUTF8(path);
        LocalFileInputSource source(xmlPath.get());
        parser.parse(source);
        // The parser keeps ownership of the document, so the names are copied out while it is
        // still alive.
        if (const DOMDocument* document = parser.getDocument())
            AppendModuleNames(*document, names);
    }
    catch (const XMLException& error)
    {
        std::cout << "Exception message is: \n" << ToUTF8(error.getMessage()) << "\n" << std::flush;
        logger.Log(5, L"%s%s", CATCH_PREFIX, "XMLException");
    }
    catch (const DOMException& error)
    {
        std::cout << "Exception message is: \n" << ToUTF8(error.getMessage()) << "\n" << std::flush;
        logger.Log(5, L"%s%s", CATCH_PREFIX, "DOMException");
    }
    catch (...)
    {
        // A SAXParseException derives from neither type above, so malformed XML reported that way
        // ends here.
        logger.Log(5, L"%s%s", CATCH_PREFIX, "Unexpected Exception");
    }
}
} // namespace

void ReadStepList(const std::string& path, std::vector<std::string>& names, Logger& logger)
{
    try
    {
        XMLPlatformUtils::Initialize();
    }
    catch (const XMLException& error)
    {
        std::cout << "Error during initialization! :\n" << ToUTF8(error.getMessage()) << "\n" << std::flush;
        logger.Log(5, L"%s%s", CATCH_PREFIX, "XMLPlatformUtils::Initialize()");
        return;
    }
    // The parser is local to Parse and so is destroyed before Terminate; Xerces objects must not
    // outlive that call.
    Parse(path, names, logger);
    XMLPlatformUtils::Terminate();
}
