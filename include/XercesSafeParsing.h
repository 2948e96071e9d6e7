#pragma once

// The settings every Xerces-C DOM parse of the connector uses: no
// validation, no DTD or external entity loaded (a reference to one reads as
// empty), entity expansion bounded, and fatal errors thrown as
// SAXParseException. Keep the object alive while the parser parses.

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/SecurityManager.hpp>

class CSafeParserSettings
{
public:
    explicit CSafeParserSettings(xercesc::XercesDOMParser& parser)
    {
        m_limits.setEntityExpansionLimit(1000);
        parser.setErrorHandler(&m_errors);
        parser.setEntityResolver(&m_entities);
        parser.setSecurityManager(&m_limits);
        parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        parser.setCreateEntityReferenceNodes(false);
    }
    CSafeParserSettings(const CSafeParserSettings&) = delete;
    CSafeParserSettings& operator=(const CSafeParserSettings&) = delete;

private:
    class CNoExternalEntities : public xercesc::EntityResolver
    {
    public:
        xercesc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override
        {
            static const XMLByte nothing[] = {0};
            return new xercesc::MemBufInputSource(nothing, 0, "", false);
        }
    };

    xercesc::HandlerBase m_errors;
    CNoExternalEntities m_entities;
    xercesc::SecurityManager m_limits;
};
