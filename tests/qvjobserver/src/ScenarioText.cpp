/*
 * Reads a scenario from words, starting from the defaults and letting each word replace one
 * setting. ReadScenario takes the kind from the first word and passes numbers and lists on to the
 * small readers, which return false for text that does not read. The first such word ends the
 * reading, so the scenario may then be half changed and callers should use it only after true.
 */
#include "ScenarioText.h"

#include <cstdlib>
#include <utility>

namespace
{
// value is written only on success, so a bad number leaves the default in place.
bool ReadShort(const std::string& text, CORBA::Short& value)
{
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < -32768 || number > 32767)
        return false;
    value = static_cast<CORBA::Short>(number);
    return true;
}

bool ReadKind(const std::string& name, QvJobServerDouble::PrintScenario& kind)
{
    const std::pair<const char*, QvJobServerDouble::PrintScenario> kinds[] = {
        {"printed", QvJobServerDouble::SCENARIO_PRINTED},
        {"import-failed", QvJobServerDouble::SCENARIO_IMPORT_FAILED},
        {"print-error", QvJobServerDouble::SCENARIO_PRINT_ERROR},
        {"canceled", QvJobServerDouble::SCENARIO_CANCELED},
        {"paused", QvJobServerDouble::SCENARIO_PAUSED},
        {"deleted", QvJobServerDouble::SCENARIO_DELETED},
    };
    for (const auto& entry : kinds)
    {
        if (name == entry.first)
        {
            kind = entry.second;
            return true;
        }
    }
    return false;
}

// "N,N,..." of file numbers.
bool ReadOrder(const std::string& text, QvJobServerDouble::ShortSequence& order)
{
    // Emptied first, so that a second "order=" replaces the list of the first instead of adding to
    // it.
    order.length(0);
    // The "<=" makes a trailing comma an error: for "2," the second round starts at 2, the text's
    // size, and reads an empty number. For "2,1" it reads 2, then 1, and start ends at 4, past the
    // size of 3.
    for (size_t start = 0; start <= text.size();)
    {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        CORBA::Short file = 0;
        if (!ReadShort(text.substr(start, comma - start), file))
            return false;
        order.length(order.length() + 1);
        order[order.length() - 1] = file;
        start = comma + 1;
    }
    return true;
}
} // namespace

QvJobServerDouble::Scenario DefaultScenario()
{
    QvJobServerDouble::Scenario scenario;
    scenario.kind = QvJobServerDouble::SCENARIO_PRINTED;
    scenario.early = false;
    scenario.mediaType = "Roll";
    scenario.files = 1;
    scenario.refusedFile = 0;
    return scenario;
}

bool ReadScenario(const std::vector<std::string>& words, QvJobServerDouble::Scenario& scenario)
{
    scenario = DefaultScenario();
    if (words.empty() || !ReadKind(words[0], scenario.kind))
        return false;
    for (size_t i = 1; i < words.size(); ++i)
    {
        const std::string& word = words[i];
        const size_t equals = word.find('=');
        // Without an "=" this is the whole word, since substr takes npos as "to the end".
        // "early=1" is refused: it is not the plain word, and no branch knows that name.
        const std::string name = word.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : word.substr(equals + 1);
        bool read = false;
        if (word == "early")
        {
            scenario.early = true;
            read = true;
        }
        else if (name == "media" && !value.empty())
        {
            scenario.mediaType = value.c_str();
            read = true;
        }
        else if (name == "files")
            read = ReadShort(value, scenario.files) && scenario.files >= 1;
        else if (name == "refuse")
            read = ReadShort(value, scenario.refusedFile) && scenario.refusedFile >= 0;
        else if (name == "order")
            read = ReadOrder(value, scenario.order);
        if (!read)
            return false;
    }
    return true;
}
