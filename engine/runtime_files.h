// The engine's runtime as a publisher ships it beside the viewer: which of
// its files the book cannot do without, what a library is built for, and
// what the start-up tells a publisher whose runtime is not right.
#pragma once

#include <cstdint>
#include <string>

// The files beside libcef.dll without which the book does not start
// (icudtl.dat, natives_blob.bin: the engine ends at once), does not show
// right (cef.pak: no page styles, script text shown as text;
// cef_100_percent.pak: media controls without their buttons) or shows an
// empty menu (locales\en-US.pak, the words the engine falls back to), in
// the order they are looked for. Every other file of the runtime is
// optional: the book starts and shows without it.
extern const wchar_t* const kRequiredRuntimeFiles[5];

// The first required file that folder (with its trailing separator) lacks;
// empty when none is missing.
std::wstring MissingRuntimeFile(const std::wstring& folder);

// What the viewer's own executable is built for, as the publisher reads it
// and as the runtime is named: "32-bit Windows", "64-bit Windows".
const wchar_t* ViewerArchitecture();

// The runtime the viewer needs, named as a publisher finds it: "the CEF 3
// branch 2623 runtime for 64-bit Windows".
std::wstring RuntimeName();

// The machine a Windows executable or library is built for, read from the
// start of its file (the DOS header, then the PE header's machine field): 0
// when the bytes are no such file.
uint16_t PeMachine(const std::string& head);

// The machine's name as ViewerArchitecture gives it; "another kind of
// Windows" for a machine the viewer is never built for.
std::wstring MachineName(uint16_t machine);

// The messages of the start-up's failures, each naming the file and what
// the publisher does about it. The library at path cannot be loaded: the
// system's code and its text (its %1 filled with path), or, for a library
// built for another machine than the viewer (bad_format_machine, 0 when
// the load failed otherwise or the header is unreadable), both machines.
std::wstring LibraryLoadFailure(const std::wstring& path, unsigned long code,
                                uint16_t bad_format_machine);
// A library of another branch: its first line is the one the engine's
// version gate is known by.
std::wstring WrongLibraryVersion(const std::wstring& path);
// A required file missing from folder (with its trailing separator).
std::wstring MissingFileMessage(const std::wstring& file, const std::wstring& folder);
