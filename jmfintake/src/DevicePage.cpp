/*
 * Builds the HTML page of devices by joining three fixed pieces with the version text and one
 * table row per device. The version lands inside the heading that the first piece leaves open and
 * the second closes, so the pieces only fit together in this order.
 */
#include "DevicePage.h"

namespace
{
const char PAGE_HEAD[] =
    "<head>\n"
    "<meta http-equiv=Content-Type content=text/html; charset=utf-8>\n"
    "<title>DOR Urezizezo</title>\n"
    "</head>\n"
    "<html>\n"
    "<body bgcolor=white>\n"
    "<h1 align=center>Welcome to ZQL DOR Urezizezo ";

const char PAGE_TABLE_HEAD[] =
    "</h1>\n\n"
    "<h2 align=left>List of JDF Enabled Devices</h2>\n\n"
    "<TABLE align=center border=2 frame=border summary=This table summarizes the devices monitored by the "
    "DOR Urezizezo caption=Devices monitored>\n"
    "<THEAD valign=top>\n"
    "<TR>\n"
    "<TH>Device\n"
    "<TH>JMF URL\n"
    "<TBODY>\n";

const char PAGE_TAIL[] =
    "</TABLE>\n"
    "</body>\n</html>";

// Texts from the configuration or the device table may hold anything.
std::string EscapeHtml(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text)
    {
        // One pass over the input keeps the ampersands it writes from being escaped again: "a<b&c"
        // becomes "a&lt;b&amp;c". Bytes of multi-byte UTF-8 characters match no case and are
        // copied unchanged.
        switch (c)
        {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}
} // namespace

std::string BuildDevicePage(const std::string& integrationVersion, const std::vector<SDevicePageLine>& devices)
{
    std::string page = PAGE_HEAD;
    page += EscapeHtml(integrationVersion);
    page += PAGE_TABLE_HEAD;
    for (const SDevicePageLine& device : devices)
        page += "<TR><TD>" + EscapeHtml(device.deviceID) + "<TD>" + EscapeHtml(device.jmfURL) + "\n";
    page += PAGE_TAIL;
    return page;
}
