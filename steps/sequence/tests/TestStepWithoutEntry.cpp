// A library that opens but offers no "Process" entry.
extern "C" int NotTheEntry()
{
    return 1;
}
