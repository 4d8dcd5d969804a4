// The workbench program: the start-up routine of the main window does the whole start.
#include "ui/main/MOrvaStartup.h"

// Under AddressSanitizer: Chromium frees some of its objects through a base of another size, and
// keeps some of its own at exit.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }

int main(int argc, char** argv) { return orva::OrvaMain(argc, argv); }
