/*
 * Turns lines of standard input into menu listings and menu events for one window. A timer polls
 * the input on the GUI thread, OnTimer gathers bytes in m_input until a newline completes a
 * command, and Run hands it to DescribeMenus or Select and writes the result through Answer. Both
 * refresh the window's update-UI state first, so the enabled flags they use are current.
 */
#include "MenuScript.h"

#include <wx/menu.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace
{
const int POLL_INTERVAL_MS = 20;

std::string Escaped(const wxString& text)
{
    std::string escaped;
    for (const char c : text.utf8_string())
    {
        if (c == '\t')
            escaped += "\\t";
        else if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    }
    return escaped;
}

// The block is flushed at once because standard output is fully buffered on a pipe, where a
// waiting reader would otherwise see nothing.
void Answer(const std::vector<std::string>& lines)
{
    std::string block;
    for (const std::string& line : lines)
        block += "testbench: " + line + "\n";
    fwrite(block.data(), 1, block.size(), stdout);
    fflush(stdout);
}

std::vector<std::string> DescribeMenus(wxFrame& frame)
{
    frame.UpdateWindowUI();
    const wxRect screen = frame.GetScreenRect();
    std::vector<std::string> lines = {
        "title\t" + Escaped(frame.GetTitle()),
        std::string("shown\t") + (frame.IsShown() ? "1" : "0"),
        "screen\t" + std::to_string(screen.x) + "\t" + std::to_string(screen.y) + "\t" +
            std::to_string(screen.width) + "\t" + std::to_string(screen.height),
    };
    const wxMenuBar* menuBar = frame.GetMenuBar();
    // Without a menu bar the loop is skipped, and the answer holds just the window's lines and
    // "end".
    for (size_t i = 0; menuBar && i < menuBar->GetMenuCount(); ++i)
    {
        lines.push_back("menu\t" + Escaped(menuBar->GetMenuLabel(i)));
        for (const wxMenuItem* item : menuBar->GetMenu(i)->GetMenuItems())
            lines.push_back("item\t" + std::to_string(item->GetId()) + "\t" + (item->IsEnabled() ? "1" : "0") +
                            "\t" + Escaped(item->GetItemLabel()) + "\t" + Escaped(item->GetHelp()));
    }
    lines.push_back("end");
    return lines;
}

std::string Select(wxFrame& frame, int id)
{
    frame.UpdateWindowUI();
    wxMenu* menu = nullptr;
    // FindItem also sets menu to the one that holds the item, so menu is valid whenever item is
    // not null.
    const wxMenuItem* item = frame.GetMenuBar() ? frame.GetMenuBar()->FindItem(id, &menu) : nullptr;
    if (!item)
        return "missing";
    if (!item->IsEnabled())
        return "disabled";
    return menu->SendEvent(id) ? "handled" : "unhandled";
}
} // namespace

CMenuScript::CMenuScript(wxFrame* frame) : m_frame(frame)
{
    m_timer.Bind(wxEVT_TIMER, &CMenuScript::OnTimer, this);
    m_timer.Start(POLL_INTERVAL_MS);
}

void CMenuScript::OnTimer(wxTimerEvent&)
{
    // A timeout of 0 only asks whether input is there; a plain read would block the GUI thread
    // until some came.
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0)
        return;
    char buffer[256];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0)
    {
        m_timer.Stop();
        return;
    }
    // A read may end inside a command: "men" followed by "us\nselect 1" runs "menus" and keeps
    // "select 1" for a later tick.
    m_input.append(buffer, static_cast<size_t>(count));
    size_t end;
    while ((end = m_input.find('\n')) != std::string::npos)
    {
        const std::string command = m_input.substr(0, end);
        // The command leaves m_input before it runs: a handler that opens a modal dialog lets the
        // timer fire again inside Run, and that nested call must not find the same command.
        m_input.erase(0, end + 1);
        Run(command);
    }
}

void CMenuScript::Run(const std::string& command)
{
    if (!m_frame)
    {
        m_timer.Stop();
        return;
    }
    const std::string select = "select ";
    if (command == "menus")
        Answer(DescribeMenus(*m_frame));
    else if (command.compare(0, select.size(), select) == 0)
        Answer({"select\t" + Select(*m_frame, std::atoi(command.c_str() + select.size()))});
    else
        Answer({"unknown\t" + command});
}
