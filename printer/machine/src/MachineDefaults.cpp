// The printer's default settings, derived from its capability record, and
// the two look-ups of the host nothing calls.

#include "MarloMachine.h"

#include "ConfigStore.h"
#include "Logger.h"
#include "StringUtils.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <strings.h>

#include <climits>
#include <fstream>
#include <iostream>
#include <locale>
#include <map>
#include <sstream>
#include <stdexcept>

namespace
{
// Boolean and numeric settings, each filling one field.
const std::pair<const char*, bool PrinterDefaults::*> BOOL_SETTINGS[] = {
    {"ActiveQueueAlwaysDisplay", &PrinterDefaults::activeQueueAlwaysDisplay},
    {"ActiveQueueContinuous", &PrinterDefaults::activeQueueContinuous},
    {"ActiveQueueKeepAfterPrint", &PrinterDefaults::activeQueueKeepAfterPrint},
    {"ActiveQueueStopAfterPrint", &PrinterDefaults::activeQueueStopAfterPrint},
    {"ActiveQueueView", &PrinterDefaults::activeQueueView},
    {"AlignToJet1", &PrinterDefaults::alignToJet1},
    {"ConnectionTest", &PrinterDefaults::connectionTest},
    {"DefaultCenter", &PrinterDefaults::center},
    {"DefaultFooter", &PrinterDefaults::footer},
    {"DefaultFullBleed", &PrinterDefaults::fullBleed},
    {"DefaultHeader", &PrinterDefaults::header},
    {"DefaultMirror", &PrinterDefaults::mirror},
    {"DefaultUnidirectional", &PrinterDefaults::unidirectional},
};

// The member pointers take double fields only, also where a name suggests a count or a switch; a
// field of another type does not compile here and needs a table of its own.
const std::pair<const char*, double PrinterDefaults::*> NUMBER_SETTINGS[] = {
    {"DefaultBottomMargin", &PrinterDefaults::bottomMargin},
    {"DefaultCopies", &PrinterDefaults::copies},
    {"DefaultCustomCureIntensity", &PrinterDefaults::customCureIntensity},
    {"DefaultDropSize", &PrinterDefaults::dropSize},
    {"DefaultFreefall", &PrinterDefaults::freefall},
    {"DefaultHDups", &PrinterDefaults::hDups},
    {"DefaultHSpacing", &PrinterDefaults::hSpacing},
    {"DefaultJogDistance", &PrinterDefaults::jogDistance},
    {"DefaultLeftMargin", &PrinterDefaults::leftMargin},
    {"DefaultMedia", &PrinterDefaults::media},
    {"DefaultMediaForTension", &PrinterDefaults::mediaForTension},
    {"DefaultRightMargin", &PrinterDefaults::rightMargin},
    {"DefaultTopMargin", &PrinterDefaults::topMargin},
    {"DefaultVDups", &PrinterDefaults::vDups},
    {"DefaultVSpacing", &PrinterDefaults::vSpacing},
    {"EdgeTrack", &PrinterDefaults::edgeTrack},
    {"InkCost", &PrinterDefaults::inkCost},
    {"MachineCost", &PrinterDefaults::machineCost},
    {"ManualMediaScan", &PrinterDefaults::manualMediaScan},
    {"MaxMedia", &PrinterDefaults::maxMedia},
    {"MediaCost", &PrinterDefaults::mediaCost},
    {"ProcessColorCost", &PrinterDefaults::processColorCost},
    {"PurgeTime", &PrinterDefaults::purgeTime},
    {"PurgeWipePasses", &PrinterDefaults::purgeWipePasses},
    {"PurgeWipePause", &PrinterDefaults::purgeWipePause},
    {"RulerOffset", &PrinterDefaults::rulerOffset},
    {"TickSensorToJet1", &PrinterDefaults::tickSensorToJet1},
    {"Tiling", &PrinterDefaults::tiling},
    {"UseInkCost", &PrinterDefaults::useInkCost},
    {"UseMachineCost", &PrinterDefaults::useMachineCost},
    {"UseMediaCost", &PrinterDefaults::useMediaCost},
    {"UseStatusVacuum", &PrinterDefaults::useStatusVacuum},
    {"UseWasteCost", &PrinterDefaults::useWasteCost},
    {"WasteCost", &PrinterDefaults::wasteCost},
    {"WhiteCost", &PrinterDefaults::whiteCost},
    {"Workspace", &PrinterDefaults::workspace},
};

// The enumerated defaults: the texts in table order with their values, the
// value of a text no row begins with, and of an index outside the list.
struct SEnumTable
{
    // The list only refers to its array. That array lives as long as the table because the tables
    // are namespace-scope constants initialised in place; a table built in a function and returned
    // would refer to an array that is gone.
    std::initializer_list<std::pair<const char*, int32_t>> rows;
    int32_t other;
    int32_t error;
};

// Row order decides between texts that begin several rows: "Multipass" alone gives 0 from the
// first row, "multipass d" gives 2.
const SEnumTable INTERLACE_MODES = {
    {{"Multipass Standard", 0}, {"Multipass High", 1}, {"Multipass Double Strike", 2}, {"Multipass Ultra", 3}}, 0, 0};
// "medium" is the job server's fourth smoothing value.
const SEnumTable SMOOTHING_LEVELS = {{{"none", 0}, {"light", 1}, {"medium", 3}, {"heavy", 2}}, 1, 1};
// A text no row begins with counts as 0, but a bad index gives 4, a value no row has, so the two
// cases stay apart.
const SEnumTable GLOSS_MODES = {{{"GlOSS", 0}, {"SATIN", 1}, {"MATTE", 2}, {"CUSTOM", 3}}, 0, 4};
const SEnumTable SHUTTER_MODES = {{{"none", 0}, {"single", 1}, {"double", 2}, {"post", 3}}, 2, 2};
// "m" begins both "medium" and "max" and gives 1, as the earlier row wins; "ma" gives 3.
const SEnumTable CURING_LEVELS = {{{"low", 0}, {"medium", 1}, {"high", 2}, {"max", 3}, {"custom", 4}}, 1, 1};

// Whether text, compared without regard to case over its own length,
// matches the beginning of word (an empty text matches every word).
bool BeginsWordIgnoringCase(const std::string& text, const char* word)
{
    // The text must be the prefix, not the word: "med" matches "medium", but "medium high" does
    // not, as the comparison runs into the word's terminating null.
    return strncasecmp(text.c_str(), word, text.size()) == 0;
}

// The setting's text; empty when it is absent.
std::string Setting(const std::string& name, const DeviceCapabilityData& caps)
{
    // An absent setting and one stored empty look the same to the callers.
    const auto setting = caps.m_settings.find(name);
    return setting == caps.m_settings.end() ? std::string() : setting->second;
}

// Reads the number the text starts with and ignores what follows, so "2.5mm" is 2.5 as a double.
// On failure number keeps its value, so callers put their fallback there first.
template <typename Number>
bool ReadNumber(const std::string& text, Number& number)
{
    std::istringstream stream(text);
    // The decimal point stays a dot whatever the process's global locale is.
    stream.imbue(std::locale::classic());
    // A failed extraction can overwrite its target with 0 or the type's limit, so it goes into a
    // local first.
    Number read{};
    if (!(stream >> read))
        return false;
    number = read;
    return true;
}
// The value of the table row the feature's value at the default setting's
// index begins; an index outside the feature's values gives the error value.
int32_t EnumeratedDefault(Logger* logger, const wchar_t* operation, const SEnumTable& table,
                          const std::string& defaultName, const std::string& featureName,
                          const DeviceCapabilityData& caps)
{
    // With the default setting "2" and the feature values None, Light, Medium, the text is
    // "Medium" and the smoothing table gives 3. Anything thrown on the way ends in the error
    // value, so callers see no exception.
    try
    {
        // An absent or unreadable setting reads as 0 and so picks the feature's first value.
        const double number = CMarloMachine::GetDoubleValue(defaultName, caps);
        std::string text;
        // A feature missing from the pool is no error: the text stays empty, begins every row and
        // gives the first row's value, not the table's other value.
        const auto feature = caps.m_featurePool.find(featureName);
        if (feature != caps.m_featurePool.end())
        {
            // Checked as a double, before the cast, because converting a double outside size_t's
            // range is undefined. The cast cuts toward zero, so 1.9 means index 1.
            if (!(number > -1 && number < feature->second.size()))
                throw std::out_of_range("default index");
            text = feature->second[static_cast<size_t>(number)];
        }
        for (const auto& row : table.rows)
        {
            if (BeginsWordIgnoringCase(text, row.first))
                return row.second;
        }
        return table.other;
    }
    catch (...)
    {
        // The out_of_range thrown above lands here too, so a bad index is logged like any other
        // failure.
        logger->Log(5, L"CMarloMachine::%ls : Unknown exception caught.", operation);
    }
    return table.error;
}
} // namespace

// "1" is true, and so is an absent or empty setting, since an empty text begins every word; "0",
// "true" and "10" are false.
bool CMarloMachine::GetBoolValue(const std::string& name, const DeviceCapabilityData& caps)
{
    return BeginsWordIgnoringCase(Setting(name, caps), "1");
}

// Gives 0 for an absent setting and for a text that starts with no number; the caller cannot tell
// either from a real 0.
double CMarloMachine::GetDoubleValue(const std::string& name, const DeviceCapabilityData& caps)
{
    double value = 0;
    ReadNumber(Setting(name, caps), value);
    return value;
}

// Gives -1 when the setting is absent, is no number or does not fit an int, because ReadNumber
// then leaves the preset value alone. The index is not checked against any feature's values.
int CMarloMachine::GetDefaultValueIndex(const std::string& name, const std::map<std::string, std::string>& settings)
{
    m_logger->Log(5, L"Inside CQvAdapterManager::GetDefaultValueIndex()");
    int index = -1;
    try
    {
        const auto setting = settings.find(name);
        if (setting != settings.end())
            ReadNumber(setting->second, index);
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::GetDefaultValueIndex()  : Caught Exception");
        index = -1;
    }
    m_logger->Log(5, L"Exiting CQvAdapterManager::GetDefaultValueIndex()");
    return index;
}

// Hands out the feature's first value only. The value is cleared up front, so after false, for a
// missing or empty feature, it holds no text from an earlier call.
bool CMarloMachine::GetFeaturepoolValue(const std::string& name, const FeaturePool& pool, std::string& value)
{
    m_logger->Log(5, L"Inside CMarloMachine::GetFeaturepoolValue()");
    value.clear();
    try
    {
        const auto feature = pool.find(name);
        if (feature == pool.end() || feature->second.empty())
            return false;
        value = feature->second.front();
        return true;
    }
    catch (...)
    {
        m_logger->Log(5, L"CMarloMachine::GetFeaturepoolValue() : Caught Exception.");
    }
    return false;
}


// This getter and the four after it differ only in their table and the name they log; the look-up
// and its fallbacks are in EnumeratedDefault.
int32_t CMarloMachine::GetInterlaceMode(const std::string& defaultName, const std::string& featureName,
                                        const DeviceCapabilityData& caps)
{
    return EnumeratedDefault(m_logger, L"GetInterlaceMode", INTERLACE_MODES, defaultName, featureName, caps);
}

int32_t CMarloMachine::GetSmoothingLevel(const std::string& defaultName, const std::string& featureName,
                                         const DeviceCapabilityData& caps)
{
    return EnumeratedDefault(m_logger, L"GetSmoothingLevel", SMOOTHING_LEVELS, defaultName, featureName, caps);
}

int32_t CMarloMachine::GetGlossMode(const std::string& defaultName, const std::string& featureName,
                                    const DeviceCapabilityData& caps)
{
    return EnumeratedDefault(m_logger, L"GetGlossMode", GLOSS_MODES, defaultName, featureName, caps);
}

int32_t CMarloMachine::GetShutterMode(const std::string& defaultName, const std::string& featureName,
                                      const DeviceCapabilityData& caps)
{
    return EnumeratedDefault(m_logger, L"GetShutterMode", SHUTTER_MODES, defaultName, featureName, caps);
}

int32_t CMarloMachine::GetLampCuringLevel(const std::string& defaultName, const std::string& featureName,
                                          const DeviceCapabilityData& caps)
{
    return EnumeratedDefault(m_logger, L"GetLampCuringLevel", CURING_LEVELS, defaultName, featureName, caps);
}

// Starts from a copy of the current record, so a field that no step below sets keeps its value.
void CMarloMachine::GetPrinterDefaults(const DeviceCapabilityData& caps)
{
    // Filled aside and put in place whole: readers on other threads take
    // copies of either the old or the new record.
    PrinterDefaults next = GetPrinterDefaults();
    for (const auto& setting : BOOL_SETTINGS)
        next.*setting.second = GetBoolValue(setting.first, caps);
    // A number missing from the capabilities is set to 0; the old record's value does not survive.
    for (const auto& setting : NUMBER_SETTINGS)
        next.*setting.second = GetDoubleValue(setting.first, caps);
    // The first name is the setting that holds an index, the second the feature whose values it
    // points into. The names need not resemble each other, as with the interlace mode.
    next.cureIntensity = GetLampCuringLevel("DefaultCureIntensity", "CureIntensity", caps);
    next.interlaceMode = GetInterlaceMode("DefaultDoubleStrike", "InterlaceMode", caps);
    next.shutterMode = GetShutterMode("DefaultShutterMode", "ShutterMode", caps);
    next.smoothing = GetSmoothingLevel("DefaultSmoothing", "Smoothing", caps);
    next.glossMode = GetGlossMode("DefaultGlossMode", "GlossMode", caps);
    std::string runMode;
    // Unlike the settings above, a missing feature leaves the earlier value in place.
    if (GetFeaturepoolValue("RunModeContinuous", caps.m_featurePool, runMode))
        next.runModeContinuous = BeginsWordIgnoringCase(runMode, "true");
    // Taken only for the assignment, so readers do not wait while the capabilities are parsed and
    // logged.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_printerDefaults = next;
}

std::wstring CMarloMachine::WStringfromstring(const std::string& text)
{
    m_logger->Log(5, L"Inside CQvAdapterManager::WStringfromstring()");
    try
    {
        // The job server speaks UTF-8; the text goes into XML.
        return StringUtils::XMLTextFromUTF8(text);
    }
    catch (...)
    {
        m_logger->Log(5, L"CQvAdapterManager::WStringfromstring() : Caught Exception.");
        m_logger->Log(5, L"Exiting CQvAdapterManager::WStringfromstring()");
    }
    // A failed conversion gives an empty text, the same as an empty input.
    return std::wstring();
}

// Matches the machine type in the configuration file against the type text configured for each
// model and returns that model's device id. A file that cannot be opened leaves the type empty,
// which leads to the fixed id at the end.
std::wstring CMarloMachine::GetDefaultDeviceId(const std::string& qvwareConf)
{
    std::cout << "--------KQM is InActive--------" << std::endl;
    std::ifstream file(qvwareConf);
    std::string machineType;
    for (std::string line; std::getline(file, line);)
    {
        if (line.find("machinetype") == std::string::npos)
            continue;
        // The type is everything after the line's first blank: "machinetype AB 12" gives "AB 12".
        const size_t blank = line.find(' ');
        if (blank != std::string::npos)
            machineType = line.substr(blank + 1);
        // Only the first line with the key counts, even if it has no blank and so gives no type.
        break;
    }
    for (const wchar_t* model : {L"Tarnwick", L"Olvmere", L"Pellsand"})
    {
        const std::string type = StringUtils::stringFromwstring(ConfigStore::GetStringAttribute(L"MachineType/" + std::wstring(model)));
        // An empty type must be skipped, because find reports an empty text as present in any
        // string and the model would always match. Where several types match, the model listed
        // first wins.
        if (!type.empty() && machineType.find(type) != std::string::npos)
            return ConfigStore::GetStringAttribute(L"DeviceID/" + std::wstring(model));
    }
    return L"Marlo_LK4100";
}

// Collects the IPv4 address of each interface by name, then prefers eth1 to eth0. Addresses under
// other names are gathered but not used; without these two the result is the loopback address.
std::wstring CMarloMachine::GetSystemIPAddress()
{
    std::map<std::string, std::string> addresses;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) == 0)
    {
        for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next)
        {
            // An interface without an address has a null ifa_addr, so that test comes before the
            // family is read.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            // emplace keeps the first address of an interface that has several.
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
                addresses.emplace(entry->ifa_name, text);
        }
        // The list belongs to this function after a successful getifaddrs; the names and addresses
        // were copied into the map, so nothing refers to it any more.
        freeifaddrs(interfaces);
    }
    for (const char* name : {"eth1", "eth0"})
    {
        const auto found = addresses.find(name);
        if (found != addresses.end())
            return StringUtils::wstringFromstring(found->second);
    }
    return L"127.0.0.1";
}
