// The page's title as the caption shows it.
#pragma once

#include <string>

// Whether a title the engine reports is only its name for a page without a
// title of its own: the page's address, or its last part (a file's name),
// escaped or not.
bool IsAddressTitle(const std::wstring& title, const std::wstring& url);
