// jdftestbench: a window that runs the connector in its own process.
#include "TestBenchApp.h"

wxIMPLEMENT_APP(MyApp);
