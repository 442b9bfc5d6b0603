// The host side's calls to the system, beside the plug-in's (Platform.h):
// paths in the system's form, temporary files, the library an address lives
// in. A library of its own, spyr_host_files, for the hosts' rooms; never
// linked into the plug-in. HostFilesPosix.cpp is the side for Linux, the Mac
// and the WebAssembly build; HostFilesWindows.cpp the Win32 side.
#ifndef SPYR_PLATFORM_HOSTFILES_H
#define SPYR_PLATFORM_HOSTFILES_H

#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace spyr {
namespace host_files {

// A UTF-8 path as the system and the settings reader take it (Platform.h's
// PathUnit): its bytes as they are, or on Windows its UTF-16, where text
// that is not UTF-8 gives the empty path, which names no file.
std::basic_string<platform::PathUnit> SystemPath(std::string_view utf8);

// Where the path's last folder separator is, or npos: '/', on Windows '\\'
// too, and the colon of a drive ("C:coil.obj").
std::size_t LastSeparator(std::string_view path);

// Is there a directory at the UTF-8 `path` (following links)?
bool IsDirectory(const char* path);

// Where temporary files go: TMPDIR's bytes, or /tmp when it is unset or
// empty; on Windows, the user's temporary folder (GetTempPathW), in UTF-8.
std::string TemporaryDirectory();
// Where they go when that will not do: /tmp; on Windows the same folder.
std::string DefaultTemporaryDirectory();

enum class TemporaryFault { None, Create, Write };

// A new file of a name no other has, `prefix` and six characters in `dir`,
// readable and writable by the user alone, holding `contents`; its UTF-8
// path in `path`. On a fault nothing is left and `reason` says why (the
// system's words); `path` is empty when the file could not be made, and
// names where it was when it could not be written. std::bad_alloc when
// memory runs out.
TemporaryFault CreateTemporaryFile(const std::string& dir, std::string_view prefix, std::string_view contents,
                                   std::string& path, std::string& reason);

// The system's words for the last call's failure (errno; on Windows
// GetLastError), in UTF-8.
std::string LastFailure();

// Removes the file at the UTF-8 `path`, if it is there.
void RemoveFile(const std::string& path);

// The UTF-8 path of the loaded library (or program) that holds `code`;
// empty where the loader cannot tell.
std::string LibraryFileOf(const void* code);

// The UTF-8 path of the running program; empty where the system cannot tell.
std::string ProgramFile();

// Is there anything at the UTF-8 `path`?
bool Exists(const std::string& path);

// A library loaded from its UTF-8 path, resolved at once; null with the
// loader's words in `error`.
void* OpenLibrary(const std::string& path, std::string& error);
// The address of the function `name` in it; null when it has none.
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

}  // namespace host_files
}  // namespace spyr

#endif
