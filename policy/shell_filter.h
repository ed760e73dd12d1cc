// What the Windows shell may be given: the shell runs whatever an address
// names, so a page must not reach a program through it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The longest address the shell is given, in characters: the system's
// longest URL.
const size_t kMaxShellAddress = 2083;

// Whether a path names an existing folder.
using FolderTest = std::function<bool(const std::string& path)>;

// An address as the shell is to receive it: web, mail and phone addresses
// with every character that could end or split a command line
// percent-encoded ('"', space, '<', '>', '^', '`', '|', '{', '}', '\', a
// '%' that starts no escape, and everything outside printable ASCII, as
// UTF-8); any other address in the ANSI code page.
std::string ShellAddress(const std::wstring& url, UINT code_page = CP_ACP);

// Whether the shell may be given this address, exactly as it would receive
// it. The shell runs whatever an address names, so a page must not reach a
// program through it: web and mail addresses and the empty address pass;
// a local file passes only when its type is a document type of ours and
// not in path_ext (the system's PATHEXT list), and a path without a type
// only when it names an existing folder.
// Addresses on other machines, addresses longer than kMaxShellAddress, and
// every other scheme do not pass.
bool IsSafeShellTarget(const std::string& address, const std::string& path_ext,
                       const FolderTest& is_folder);

// path made absolute as the shell would read it from the program folder
// (its working directory): a drive-relative path from that folder on its
// own drive and from the root on another, "." and ".." resolved, slashes as
// backslashes.
std::wstring ResolvedLocalPath(const std::wstring& path, const std::wstring& program_folder);

// Whether a full path (UTF-16) names an existing folder.
using WideFolderTest = std::function<bool(const std::wstring& path)>;

// What the shell is given for an address that passed IsSafeShellTarget: a
// folder (a plain path, relative ones from program_folder, or a file
// address without "?" or "#") as its absolute path ending in "\", so that
// no program's name can be made of it; any other address as it is. Empty
// when the folder's path has characters the code page lacks.
std::string ShellTarget(const std::string& address, const std::wstring& program_folder,
                        const WideFolderTest& is_folder);
