/*
 * Helpers for the machine tests: they write id-map files, read files back whole, turn local dates
 * into seconds and clear up after a test's working folder.
 */
#include "MachineTestSupport.h"

#include "UnreceivedJobEvents.h"

#include <ctime>

#include <fstream>
#include <sstream>

namespace MachineTest
{
CWorkingFolder::~CWorkingFolder()
{
    CRecordingReceivers dropped;
    // Takes the job events still waiting; dropped owns them and deletes them when this body ends.
    UnreceivedJobEvents::HandTo(dropped);
    // Members are destroyed after this body, so the process has already left the folder when
    // m_folder goes.
    std::filesystem::current_path(m_previous);
}

void WriteIdMapFile(const std::filesystem::path& file, const char* textGroup, const char* textName,
                    const std::vector<std::string>& texts, const char* idGroup, const char* idName,
                    const std::vector<int>& ids)
{
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ticket>\n\t<Device>\n\t\t<" << idGroup << ">\n";
    for (int id : ids)
        out << "\t\t\t<" << idName << " type=\"int\">" << id << "</" << idName << ">\n";
    out << "\t\t</" << idGroup << ">\n\t</Device>\n\t<JDF>\n\t\t<" << textGroup << ">\n";
    for (const std::string& text : texts)
        out << "\t\t\t<" << textName << " type=\"string\">" << text << "</" << textName << ">\n";
    out << "\t\t</" << textGroup << ">\n\t</JDF>\n</ticket>\n";
}

std::string ReadFile(const std::filesystem::path& file)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    // tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // Negative lets mktime work out whether daylight saving applies on that date.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

} // namespace MachineTest
