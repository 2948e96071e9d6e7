/*
 * Builds the device description the double starts from, entirely from fixed values. DefaultDevice
 * fills the state, the workspaces and the pair lists, and takes the feature pool and the settings
 * from two helpers. StringPairs suits lists whose pairs are known together, while AddFeature
 * extends a pool by one feature at a time. No state is kept between calls, so each call returns a
 * fresh device that the caller may change freely.
 */
#include "DefaultDevice.h"

namespace
{
// Every value of a feature as one run of pairs under its name.
void AddFeature(QvORB::ModuleBase::StringPairSequence& pool, const char* name,
                std::initializer_list<const char*> values)
{
    for (const char* value : values)
    {
        // A sequence must be lengthened before the new place is written. Assigning a const char*
        // copies the text, so the pool does not depend on the caller's strings.
        const CORBA::ULong i = pool.length();
        pool.length(i + 1);
        pool[i].name = name;
        pool[i].value = value;
    }
}

QvORB::ModuleBase::StringPairSequence FeaturePool()
{
    // A feature with several values takes several pairs of the same name: ShutterMode fills places
    // 0 to 3 and Smoothing 4 to 6. A reader that stops at the first match sees only the first
    // value.
    QvORB::ModuleBase::StringPairSequence pool;
    AddFeature(pool, "ShutterMode", {"none", "single", "double", "post"});
    AddFeature(pool, "Smoothing", {"none", "light", "heavy"});
    AddFeature(pool, "CureIntensity", {"low", "medium", "high", "max", "custom"});
    AddFeature(pool, "Speed", {"Maint", "Quality", "Maximum Quality", "Standard Quality", "Standard", "Scan",
                               "Maximum"});
    AddFeature(pool, "Unidirectional", {"false", "true"});
    AddFeature(pool, "InterlaceMode",
               {"Multipass Standard", "Multipass High", "Multipass Double Strike", "Multipass Ultra"});
    AddFeature(pool, "GlossMode", {"GLOSS", "SATIN", "MATTE", "custom", "NA"});
    // Each of these flags gets two pairs, first false and then true.
    for (const char* flag : {"FullBleed", "Header", "Footer", "Center", "Mirror"})
        AddFeature(pool, flag, {"false", "true"});
    AddFeature(pool, "VariableDropSupported", {"1"});
    AddFeature(pool, "LoaderUsing", {"true"});
    AddFeature(pool, "TransitionUsing", {"false"});
    AddFeature(pool, "PrinterType", {"Hybrid"});
    AddFeature(pool, "MaxMediaWidth", {"126"});
    AddFeature(pool, "MinMediaWidth", {"12"});
    AddFeature(pool, "DeviceType", {"Inkjet"});
    AddFeature(pool, "ModelName", {"Marlo LK4100"});
    AddFeature(pool, "ModelNumber", {"LK4100"});
    AddFeature(pool, "Manufacturer", {"Marlo"});
    AddFeature(pool, "DeviceSerialNumber", {"SIM-0001"});
    AddFeature(pool, "RunModeContinuous", {"false"});
    return pool;
}

QvORB::ModuleBase::StringPairSequence Settings()
{
    // Every value is a text, numbers included, because the sequence holds string pairs only.
    return StringPairs({{"DefaultShutterMode", "2"},    {"DefaultCureIntensity", "1"}, {"DefaultSmoothing", "1"},
                        {"DefaultSpeed", "4"},          {"DefaultUnidirectional", "1"}, {"DefaultDoubleStrike", "0"},
                        {"DefaultGloss", "0"},          {"DefaultGlossMode", "0"},     {"DefaultFullBleed", "0"},
                        {"DefaultHeader", "0"},         {"DefaultFooter", "0"},        {"DefaultCenter", "0"},
                        {"DefaultMirror", "0"},         {"DefaultCopies", "1"},        {"DefaultLeftMargin", "0.5"},
                        {"DefaultRightMargin", "0.5"},  {"DefaultTopMargin", "0.5"},   {"DefaultBottomMargin", "0.5"},
                        {"DefaultMedia", "1"},          {"Workspace", "1"}});
}
} // namespace

QvORB::ModuleBase::StringPairSequence StringPairs(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    QvORB::ModuleBase::StringPairSequence sequence;
    // The full length is set once, so the loop only fills places that exist. Order and repeated
    // names are kept, and an empty list gives an empty sequence.
    sequence.length(static_cast<CORBA::ULong>(pairs.size()));
    CORBA::ULong i = 0;
    for (const auto& pair : pairs)
    {
        sequence[i].name = pair.first;
        sequence[i].value = pair.second;
        ++i;
    }
    return sequence;
}

QvORB::Adapter::MarloDevice DefaultDevice()
{
    QvORB::Adapter::MarloDevice device;
    device.currentState.state = QvORB::Adapter::STATE_READY;
    // Sequences start empty; the length has to be set before place 0 is written, here and for the
    // short and double pairs below.
    device.currentState.statusDetails.length(1);
    device.currentState.statusDetails[0] = "Ready";
    device.workspaces = StringPairs({{"1", "Default"}, {"2", "Production"}});
    device.shortPairs1.length(1);
    device.shortPairs1[0].key = 1;
    device.shortPairs1[0].value = 4;
    device.doublePairs1.length(1);
    device.doublePairs1[0].key = 1.0;
    device.doublePairs1[0].value = 54.0;
    device.stringPairs = StringPairs({{"Firmware", "1.0"}});
    device.featurePool = FeaturePool();
    device.settings = Settings();
    return device;
}
