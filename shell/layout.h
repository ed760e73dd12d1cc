// The text form of a window layout: nested objects with properties, as the
// window's layout resource holds them.
//
//   object frmMain: TfrmMain
//     Caption = 'frmMain'
//     Left = 342
//     Font.Style = [fsBold]
//     object crmMain: TChromium
//       Align = alClient
//     end
//   end
//
// Strings are quoted with ', a doubled ' stands for itself, and #<number>
// adds one UTF-16 unit, so 'a'#20320'b' is three characters.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct LayoutValue {
  enum Kind { kInteger, kString, kIdentifier, kSet } kind = kInteger;
  long long integer = 0;
  std::wstring text;              // string or identifier
  std::vector<std::wstring> set;  // the members of [a, b]
};

struct LayoutObject {
  std::wstring name;
  std::wstring class_name;
  std::vector<std::pair<std::wstring, LayoutValue>> properties;
  std::vector<LayoutObject> children;
};

// Parses one object; throws Exception naming the line of the first error.
LayoutObject ParseLayout(const std::string& text);
