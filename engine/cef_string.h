// UTF-16 strings across the engine boundary.
#pragma once

#include <string>

#include "engine/cef_capi.h"

// A view of s as an engine string, valid while s lives and is unchanged. The
// engine copies what it keeps, so no destructor is set.
cef_string_t CefStringView(const std::wstring& s);

// The text of an engine string; an absent string is empty.
std::wstring CefStringToWide(const cef_string_t* s);

// The text of a string the engine allocated for us, which is then freed with
// the engine's own function.
std::wstring TakeUserFreeString(cef_string_userfree_t s);
