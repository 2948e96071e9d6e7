#pragma once

// The printer's default settings, derived from its capability record: what
// a job falls back on where its ticket is silent. A plain value.

#include <cstdint>

struct PrinterDefaults
{
    bool activeQueueAlwaysDisplay = false;
    bool activeQueueContinuous = false;
    bool activeQueueKeepAfterPrint = false;
    bool activeQueueStopAfterPrint = false;
    bool activeQueueView = false;
    bool alignToJet1 = false;
    bool connectionTest = false;
    double bottomMargin = 0;
    bool center = false;
    double copies = 1;
    int32_t cureIntensity = 1;
    double customCureIntensity = 0;
    int32_t interlaceMode = 0;
    double dropSize = 0;
    bool footer = false;
    double freefall = 0;
    bool fullBleed = false;
    double hDups = 0;
    double hSpacing = 0;
    bool header = false;
    double jogDistance = 0;
    double leftMargin = 0;
    // The printer media id of a job whose media is not in the media map.
    double media = -1;
    double mediaForTension = 0;
    bool mirror = false;
    double rightMargin = 0;
    int32_t shutterMode = 2;
    int32_t smoothing = 1;
    // Read by nobody; 0 until the capabilities are read.
    int32_t glossMode = 0;
    // The capabilities never change it.
    int32_t carriageSpeed = 4;
    double topMargin = 0;
    bool unidirectional = true;
    double vDups = 0;
    double vSpacing = 0;
    double edgeTrack = 0;
    double inkCost = 0;
    double machineCost = 0;
    double manualMediaScan = 0;
    double maxMedia = 0;
    double mediaCost = 0;
    double processColorCost = 0;
    double purgeTime = 0;
    double purgeWipePasses = 0;
    double purgeWipePause = 0;
    double rulerOffset = 0;
    double tickSensorToJet1 = 0;
    double tiling = 0;
    double useInkCost = 0;
    double useMachineCost = 0;
    double useMediaCost = 0;
    double useStatusVacuum = 0;
    double useWasteCost = 0;
    double wasteCost = 0;
    double whiteCost = 0;
    double workspace = 0;
    bool runModeContinuous = false;
};
