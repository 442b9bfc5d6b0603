// spyr's program, entered from the system's own entry point: main on POSIX
// (EntryPosix.cpp), wmain on Windows (EntryWindows.cpp), which gives the
// arguments in UTF-8.
#ifndef SPYR_HOST_ENTRY_H
#define SPYR_HOST_ENTRY_H

namespace spyr_host {

int SpyrMain(int argc, char** argv);

}  // namespace spyr_host

#endif
