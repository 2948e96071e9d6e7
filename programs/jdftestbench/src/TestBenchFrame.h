#pragma once

#include <wx/frame.h>

class CDORUrezizezoServer;
class wxCommandEvent;
class wxUpdateUIEvent;

// Menu command ids of the main window (Exit is wxID_EXIT).
enum
{
    ID_RUN_JMF_SERVER = 15001,
    ID_SHUTDOWN_JMF_SERVER = 15002,
    ID_ABOUT = 15003,
    ID_CLOSE_TICKET = 15004,
    ID_DELETE_TICKETS = 15005,
};

// The main window. Making it makes, initialises and starts the process's
// connector server; "Shutdown JMF Server" shuts it down and deletes it.
// Exit closes the window without shutting the connector down.
class MyFrame : public wxFrame
{
public:
    explicit MyFrame(const wxString& title);

private:
    void CreateMenus();

    // Does nothing: the connector is started only with the window.
    void RunJMFServer(wxCommandEvent& event);
    void ShutdownJMFServer(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    // "Shutdown JMF Server" is enabled exactly while the connector runs,
    // "Run JMF Server" exactly while it does not.
    void UpdateMenu(wxUpdateUIEvent& event);

    bool m_bRunning = false;
    CDORUrezizezoServer* m_pServer = nullptr;
};
