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

// One entry of a folder as the folder search reports it (TFileInfo).
struct FolderEntry {
  std::wstring name;  // without the folder
  int64_t size = 0;
  FILETIME time = {0, 0};  // last write time, UTC
  DWORD attr = 0;          // attribute bits

  // True when the folder bit (0x10) is set.
  bool IsFolder() const { return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  // SizeText of the entry's size.
  std::string GetSizeText(const RegionalSettings& settings = ReadRegionalSettings(),
                          UINT code_page = CP_ACP) const;
  // DateText of the last write time in the current time zone.
  std::string GetDateText(const RegionalSettings& settings = ReadRegionalSettings(),
                          UINT code_page = CP_ACP) const;
  // The entry's addRow line of the page, CR LF included.
  std::string GetRowScript(const RegionalSettings& settings = ReadRegionalSettings(),
                           UINT code_page = CP_ACP) const;
};

// <0 when a sorts first, >0 when b does: folders, then 8-bit names with ASCII as capitals.
int CompareFileInfo(const FolderEntry& a, const FolderEntry& b, UINT code_page = CP_ACP);

// The start line of the page of folder (8-bit, ending in a backslash), CR LF included.
std::string StartLine(const std::string& folder, UINT code_page = CP_ACP);

// The lines that follow the template: the start line, then the entries' rows in sort order.
std::string ListingLines(const std::string& folder, std::vector<FolderEntry> entries,
                         const RegionalSettings& settings, UINT code_page = CP_ACP);

// Every entry of folder (8-bit, ending in "\") but "."; none when it cannot be read.
std::vector<FolderEntry> ReadFolderEntries(const std::string& folder, UINT code_page = CP_ACP);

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
