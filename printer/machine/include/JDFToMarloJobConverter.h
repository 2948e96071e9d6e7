#pragma once

// Turns a JDF job node into a printer job (the ordered job properties the
// job server imports, with the printer's defaults where the ticket is
// silent, its drop counts and content files) and the Media of a JMF
// Resource command into printer media resources.

#include "IJDFToJobConverter.h"
#include "jdf/JDFResourceKinds.h"
#include "jdf/WString.h"

#include <cstdint>
#include <string>

class Logger;

class CJDFToMarloJobConverter : public IJDFToJobConverter
{
public:
    // A new CMarloMachineJob, or null when the ticket has no DigitalPrinting
    // node. A JDF exception outside the Component step reaches the caller.
    IDeviceJob* ConvertJDFToMachineJob(JDF::JDFNode& node, std::wstring queueEntryId, std::wstring senderId,
                                       bool isHeld, bool contentCached, ContentFileMap& contentFiles,
                                       std::wstring previewPath) override;
    // A CMarloMachineResources with one media resource per "Media" child,
    // in document order (empty when there is none). JDF exceptions reach
    // the caller.
    IMachineResources* ConvertJDFResourceToMachineResource(JDF::JDFResourceCmdParams& params) override;

    // The job server's values of the printer option texts, compared whole
    // and ignoring case; a text a table does not know (an empty one too)
    // takes the printer's default, except gloss (4).
    static bool getPrintDirection(const JDF::WString& text);
    static int32_t getInterlaceMode(const JDF::WString& text);
    static int32_t getGlossMode(const JDF::WString& text);
    static int32_t getSmoothingLevel(const JDF::WString& text);
    static int32_t getShutterMode(const JDF::WString& text);
    static int32_t getLampCuringLevel(const JDF::WString& text);
    static int32_t getCarriageSpeed(const JDF::WString& text);
    // Roll 0, any other unit 3.
    static int32_t getMediaType(JDF::JDFMedia::EnumMediaUnit unit);
    // The leading decimal integer as stream input reads it; 0 when there is
    // none.
    static int32_t getIntValue(const std::string& text);
    // Seconds since 1970 of "yyyy-mm-ddThh:mm:ss" read as local time; a
    // zone designator after it is not read.
    static int64_t GetDateinSeconds(const std::wstring& text);

private:
    Logger* m_logger = nullptr;
};
