// The quavi command: everything happens in the library's run driver.
#include "app/driver.h"

int main(int argc, char** argv) { return quavi::run_main(argc, argv); }
