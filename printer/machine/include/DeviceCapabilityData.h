#pragma once

// What the printer's job server reports about the printer: its state,
// feature pool (every capability with its allowed values), settings,
// workspaces and a few read-only facts, as narrow texts the way the job
// server sends them. A plain value: copying replaces everything.

#include "QvORB.hh"

#include <map>
#include <string>
#include <vector>

struct DeviceCapabilityData
{
    // Working copies of the last feature, sixth-list pair and setting
    // taken in.
    std::string m_featureName;
    std::string m_featureValue;
    std::string m_pairName;
    std::string m_pairValue;
    std::string m_settingName;
    std::string m_settingValue;

    // state and statusDetails (the state texts).
    QvORB::Adapter::PrinterState m_printerState{};

    // The device record's lists, keyed by each pair's first member.
    std::map<int, int> m_shortPairs1;
    std::map<int, int> m_shortPairs2;
    std::map<double, double> m_doublePairs1;
    std::map<double, double> m_doublePairs2;
    std::map<std::string, std::string> m_stringPairs;
    // Feature name to its values in the order the job server sent them.
    std::map<std::string, std::vector<std::string>> m_featurePool;
    // Setting name to value text ("DefaultShutterMode", "Workspace", ...).
    std::map<std::string, std::string> m_settings;
    // Workspace id to name.
    std::map<int, std::string> m_workspaces;
    // "VariableDropSupported" ("Yes"/"No"), "MediaLoader" and
    // "MediaStacker" ("On"/"Off").
    std::map<std::string, std::string> m_readOnlyInfo;
};
