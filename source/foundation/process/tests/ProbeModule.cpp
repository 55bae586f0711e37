// A library that a test child loads so the module test has something to find.
extern "C" int velkProbeModuleAnswer() { return 42; }
