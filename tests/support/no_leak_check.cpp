// Linked into the test programs that run the real OpenGL driver: Mesa keeps allocations past its
// unloading, reported from modules the leak checker can no longer name, so leak checking is off in
// those programs however they are started (ctest sets the same through the environment).
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
