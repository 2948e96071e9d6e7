#pragma once

#include <wx/app.h>

#include <memory>

class CMenuScript;
class MyFrame;
class wxCmdLineParser;

// jdftestbench's application: opens the main window, whose making starts
// the connector. With --test-commands a test drives the menus through
// standard input (MenuScript.h).
class MyApp : public wxApp
{
public:
    MyApp();
    ~MyApp() override;

    bool OnInit() override;
    // Ends the process at once when the window closed on a running
    // connector (Exit does not shut it down), whose threads would keep
    // wxWidgets' own cleanup waiting for ever.
    int OnRun() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

private:
    MyFrame* m_pFrame = nullptr;
    bool m_bTestCommands = false;
    std::unique_ptr<CMenuScript> m_pMenuScript;
};
