#pragma once

// For tests only (jdftestbench --test-commands): menu commands read from
// standard input, one per line, run on the GUI thread against the main
// window, each answer line written to standard output after "testbench: ".
//   menus       "title", "shown" and "screen" (x y width height) of the
//               window, then every "menu" with its "item" lines (id,
//               enabled 1/0 after the window's update-UI handling, text,
//               help), then "end"
//   select ID   a click on the item: "disabled" (greyed out, nothing sent),
//               "handled", "unhandled" (no handler) or "missing"
// Fields are separated by tabs; a tab or backslash in a text is written
// as \t or \\. Other output of the process may come between answer lines.

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <string>

class CMenuScript
{
public:
    // Starts reading standard input; stops at its end or when the window
    // is gone.
    explicit CMenuScript(wxFrame* frame);

private:
    void OnTimer(wxTimerEvent& event);
    void Run(const std::string& command);

    wxWeakRef<wxFrame> m_frame;
    wxTimer m_timer;
    std::string m_input;
};
