// The folder index page of the local scheme: the embedded template followed
// by one start line and one row line per entry, folders first. Every line is
// 8-bit text in an ANSI code page, which the page does not declare.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The user's regional settings that size and date texts follow.
struct RegionalSettings {
  std::wstring decimal_separator = L".";
  std::wstring short_date = L"M/d/yyyy";  // "/" stands for date_separator
  std::wstring date_separator = L"/";
  std::wstring time_separator = L":";
  bool clock24 = false;
  bool hour_leading_zero = false;
  std::wstring am = L"AM";
  std::wstring pm = L"PM";
  bool designator_before = false;  // "AM 9:30:00" rather than "9:30:00 AM"
  std::wstring month_names[12];
  std::wstring short_month_names[12];
  std::wstring day_names[7];  // Sunday first, as SYSTEMTIME counts
  std::wstring short_day_names[7];
};

// The settings of the user default locale, as GetLocaleInfo reports them now.
RegionalSettings ReadRegionalSettings();

// "1023 B", "1.5 kB" up to "PB", then "big": tenths rounded half up, no grouping.
std::string SizeText(int64_t size, const RegionalSettings& settings, UINT code_page = CP_ACP);

// The short date of a local time, then its long time unless it is midnight.
std::string DateText(const SYSTEMTIME& local, const RegionalSettings& settings,
                     UINT code_page = CP_ACP);

// A double-quoted script string's body that no text can end early: units past 255, "<", ">",
// CR and LF as \uXXXX, '"' and '\' after a backslash, the rest as ANSI bytes.
std::string EscapeScriptText(const std::wstring& text, UINT code_page = CP_ACP);

// One entry of a folder with its name in UTF-16 (TFileInfo): what a row
// line is written from.
struct FolderEntry {
  std::wstring name;  // without the folder
  int64_t size = 0;
  FILETIME time = {0, 0};  // last write time, UTC
  DWORD attr = 0;          // attribute bits

  // True when the folder bit (0x10) is set.
  bool IsFolder() const { return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  // The entry's addRow line of the page, CR LF included.
  std::string GetRowScript(const RegionalSettings& settings = ReadRegionalSettings(),
                           UINT code_page = CP_ACP) const;
};

// A folder's entries as the 8-bit folder search reports them, their names
// side by side in one block: they are the sort keys, and the row lines are
// written from them.
struct Listing {
  // 40 bytes on both architectures: 4 MB of the 26 MB a page of 100,000
  // entries takes at its peak.
  struct Item {
    uint64_t prefix;  // the name's first eight bytes, capitalised as the order sees them
    int64_t size;
    FILETIME time;
    uint32_t name;    // offset in names
    uint32_t length;  // bytes
    bool folder;
  };
  std::vector<Item> items;
  std::string names;

  // Adds an entry: name holds length bytes in the code page, no NUL.
  void Add(const char* name, size_t length, int64_t size, const FILETIME& time, DWORD attr);
  // Folders first, then the names byte by byte with the ASCII letters as
  // capitals, the shorter first where one begins the other; names equal so
  // far by their UTF-16 units, then in the order they were added.
  void Sort(UINT code_page);
};
static_assert(sizeof(Listing::Item) <= 40, "a listing's entries stay small");

// The start line of the page of folder (8-bit, ending in a backslash), CR LF included.
std::string StartLine(const std::string& folder, UINT code_page = CP_ACP);

// Every entry of folder (8-bit, ending in "\") but ".", as the search
// reports it; none when it cannot be read.
Listing ReadListing(const std::string& folder);
// The same through the wide search, for a folder (UTF-16, ending in "\\")
// the code page cannot hold; each name as the 8-bit search would report
// it, the ANSI conversion of its UTF-16 form.
Listing ReadListing(const std::wstring& folder);

// The lines that follow the template: the start line, then a row line per
// entry in sort order (the listing is sorted in place).
std::string ListingLines(const std::string& folder, Listing& listing,
                         const RegionalSettings& settings, UINT code_page = CP_ACP);

// The executable's RCDATA resource CEFFILESCHEMEDIR; throws EOSError when it is missing.
std::string ListingTemplate();

// The index page of folder (8-bit), which first gets its trailing
// backslash: the template, the start line and a row line per entry.
std::string WriteDirectoryListing(std::string& folder);

// The same for a folder the code page cannot hold: wide_folder, its UTF-16
// form, is searched through the wide calls; folder (its 8-bit form) names
// it in the page, and every entry is written as the ANSI conversion of its
// name.
std::string WriteDirectoryListing(std::string& folder, std::wstring wide_folder);
