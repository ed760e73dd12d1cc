// The command-line record the engine hands to on_before_command_line_processing.
// It holds the process's own command line; every method the viewer calls is
// logged (command-line-call; format at the top of testcef.cpp), since the
// viewer is expected to leave the command line as the engine built it.
// String lists and maps are stubs here, so get_argv, get_switches and
// get_arguments fill in nothing.
#include "tests/testengine/testcef.h"

#include <shellapi.h>

#include <cwctype>

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line) {
  std::vector<std::wstring> out;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(command_line.c_str(), &argc);
  if (argv == nullptr) return out;
  for (int i = 0; i < argc; ++i) out.push_back(argv[i]);
  LocalFree(argv);
  return out;
}

std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
    return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

namespace {

struct CommandLineData {
  std::wstring program;
  std::vector<std::pair<std::wstring, std::wstring>> switches;
  std::vector<std::wstring> arguments;

  void Parse(const std::vector<std::wstring>& argv) {
    program.clear();
    switches.clear();
    arguments.clear();
    bool only_arguments = false;
    for (size_t i = 0; i < argv.size(); ++i) {
      const std::wstring& a = argv[i];
      if (i == 0) {
        program = a;
      } else if (!only_arguments && a == L"--") {
        only_arguments = true;
      } else if (!only_arguments && a.size() > 2 && a.compare(0, 2, L"--") == 0) {
        size_t eq = a.find(L'=');
        if (eq == std::wstring::npos)
          switches.emplace_back(Lower(a.substr(2)), std::wstring());
        else
          switches.emplace_back(Lower(a.substr(2, eq - 2)), a.substr(eq + 1));
      } else {
        arguments.push_back(a);
      }
    }
  }
  const std::wstring* Find(const std::wstring& name) const {
    for (const auto& s : switches)
      if (s.first == Lower(name)) return &s.second;
    return nullptr;
  }
  std::wstring String() const {
    std::wstring out = QuoteArgument(program);
    for (const auto& s : switches) {
      out += L" --" + s.first;
      if (!s.second.empty()) out += L"=" + QuoteArgument(s.second);
    }
    for (const auto& a : arguments) out += L" " + QuoteArgument(a);
    return out;
  }
};

using CommandLineObj = EngineObject<cef_command_line_t, CommandLineData>;
cef_command_line_t* NewRecord(CommandLineData* data);

CommandLineData* UseCommandLine(cef_command_line_t* self, const char* method) {
  CommandLineObj* o = CommandLineObj::From(self);
  CheckLive(&o->info, method);
  return o->data;
}

// Every call the viewer makes on the command line is logged: the viewer is
// expected to leave it as the engine built it.
LogLine& CommandLineCall(LogLine& line, cef_command_line_t* self,
                         const char* method) {
  return line.Int("id", CommandLineObj::From(self)->info.id).Word("method", method);
}

int CEF_CALLBACK ClIsValid(cef_command_line_t* self) {
  UseCommandLine(self, "is_valid");
  return 1;
}
int CEF_CALLBACK ClIsReadOnly(cef_command_line_t* self) {
  UseCommandLine(self, "is_read_only");
  return 0;
}
cef_command_line_t* CEF_CALLBACK ClCopy(cef_command_line_t* self) {
  CommandLineData* d = UseCommandLine(self, "copy");
  cef_command_line_t* copy = NewRecord(new CommandLineData(*d));
  LogLine line("command-line-call");
  CommandLineCall(line, self, "copy").Int("result", CommandLineObj::From(copy)->info.id);
  return copy;
}
void CEF_CALLBACK ClInitFromArgv(cef_command_line_t* self, int argc,
                                 const char* const* argv) {
  CommandLineData* d = UseCommandLine(self, "init_from_argv");
  std::vector<std::wstring> args;
  for (int i = 0; argv != nullptr && i < argc; ++i)
    args.push_back(Utf8ToWide(argv[i] != nullptr ? argv[i] : ""));
  d->Parse(args);
  LogLine line("command-line-call");
  CommandLineCall(line, self, "init_from_argv").Int("argc", argc);
}
void CEF_CALLBACK ClInitFromString(cef_command_line_t* self,
                                   const cef_string_t* command_line) {
  CommandLineData* d = UseCommandLine(self, "init_from_string");
  d->Parse(SplitCommandLine(ToWide(command_line)));
  LogLine line("command-line-call");
  CommandLineCall(line, self, "init_from_string").Str("value", command_line);
}
void CEF_CALLBACK ClReset(cef_command_line_t* self) {
  CommandLineData* d = UseCommandLine(self, "reset");
  d->switches.clear();
  d->arguments.clear();
  LogLine line("command-line-call");
  CommandLineCall(line, self, "reset");
}
void CEF_CALLBACK ClGetArgv(cef_command_line_t* self, cef_string_list_t) {
  UseCommandLine(self, "get_argv");
  // String lists are stubs here: nothing is filled in.
  LogLine line("command-line-call");
  CommandLineCall(line, self, "get_argv");
}
cef_string_userfree_t CEF_CALLBACK ClGetCommandLineString(
    cef_command_line_t* self) {
  CommandLineData* d = UseCommandLine(self, "get_command_line_string");
  LogLine line("command-line-call");
  CommandLineCall(line, self, "get_command_line_string");
  return NewUserFreeString(d->String());
}
cef_string_userfree_t CEF_CALLBACK ClGetProgram(cef_command_line_t* self) {
  CommandLineData* d = UseCommandLine(self, "get_program");
  LogLine line("command-line-call");
  CommandLineCall(line, self, "get_program");
  return NewUserFreeString(d->program);
}
void CEF_CALLBACK ClSetProgram(cef_command_line_t* self,
                               const cef_string_t* program) {
  CommandLineData* d = UseCommandLine(self, "set_program");
  d->program = ToWide(program);
  LogLine line("command-line-call");
  CommandLineCall(line, self, "set_program").Str("value", program);
}
int CEF_CALLBACK ClHasSwitches(cef_command_line_t* self) {
  CommandLineData* d = UseCommandLine(self, "has_switches");
  LogLine line("command-line-call");
  CommandLineCall(line, self, "has_switches");
  return d->switches.empty() ? 0 : 1;
}
int CEF_CALLBACK ClHasSwitch(cef_command_line_t* self,
                             const cef_string_t* name) {
  CommandLineData* d = UseCommandLine(self, "has_switch");
  LogLine line("command-line-call");
  CommandLineCall(line, self, "has_switch").Str("name", name);
  return d->Find(ToWide(name)) != nullptr ? 1 : 0;
}
cef_string_userfree_t CEF_CALLBACK ClGetSwitchValue(cef_command_line_t* self,
                                                    const cef_string_t* name) {
  CommandLineData* d = UseCommandLine(self, "get_switch_value");
  LogLine line("command-line-call");
  CommandLineCall(line, self, "get_switch_value").Str("name", name);
  const std::wstring* value = d->Find(ToWide(name));
  return NewUserFreeString(value != nullptr ? *value : std::wstring());
}
void CEF_CALLBACK ClGetSwitches(cef_command_line_t* self, cef_string_map_t) {
  UseCommandLine(self, "get_switches");
  LogLine line("command-line-call");
  CommandLineCall(line, self, "get_switches");
}
void CEF_CALLBACK ClAppendSwitch(cef_command_line_t* self,
                                 const cef_string_t* name) {
  CommandLineData* d = UseCommandLine(self, "append_switch");
  d->switches.emplace_back(Lower(ToWide(name)), std::wstring());
  LogLine line("command-line-call");
  CommandLineCall(line, self, "append_switch").Str("name", name);
}
void CEF_CALLBACK ClAppendSwitchWithValue(cef_command_line_t* self,
                                          const cef_string_t* name,
                                          const cef_string_t* value) {
  CommandLineData* d = UseCommandLine(self, "append_switch_with_value");
  d->switches.emplace_back(Lower(ToWide(name)), ToWide(value));
  LogLine line("command-line-call");
  CommandLineCall(line, self, "append_switch_with_value")
      .Str("name", name)
      .Str("value", value);
}
int CEF_CALLBACK ClHasArguments(cef_command_line_t* self) {
  CommandLineData* d = UseCommandLine(self, "has_arguments");
  LogLine line("command-line-call");
  CommandLineCall(line, self, "has_arguments");
  return d->arguments.empty() ? 0 : 1;
}
void CEF_CALLBACK ClGetArguments(cef_command_line_t* self, cef_string_list_t) {
  UseCommandLine(self, "get_arguments");
  LogLine line("command-line-call");
  CommandLineCall(line, self, "get_arguments");
}
void CEF_CALLBACK ClAppendArgument(cef_command_line_t* self,
                                   const cef_string_t* argument) {
  CommandLineData* d = UseCommandLine(self, "append_argument");
  d->arguments.push_back(ToWide(argument));
  LogLine line("command-line-call");
  CommandLineCall(line, self, "append_argument").Str("value", argument);
}
void CEF_CALLBACK ClPrependWrapper(cef_command_line_t* self,
                                   const cef_string_t* wrapper) {
  UseCommandLine(self, "prepend_wrapper");
  LogLine line("command-line-call");
  CommandLineCall(line, self, "prepend_wrapper").Str("value", wrapper);
}

cef_command_line_t* NewRecord(CommandLineData* data) {
  CommandLineObj* o = CommandLineObj::Create("command-line", 0, data);
  cef_command_line_t* c = &o->record;
  c->is_valid = &ClIsValid;
  c->is_read_only = &ClIsReadOnly;
  c->copy = &ClCopy;
  c->init_from_argv = &ClInitFromArgv;
  c->init_from_string = &ClInitFromString;
  c->reset = &ClReset;
  c->get_argv = &ClGetArgv;
  c->get_command_line_string = &ClGetCommandLineString;
  c->get_program = &ClGetProgram;
  c->set_program = &ClSetProgram;
  c->has_switches = &ClHasSwitches;
  c->has_switch = &ClHasSwitch;
  c->get_switch_value = &ClGetSwitchValue;
  c->get_switches = &ClGetSwitches;
  c->append_switch = &ClAppendSwitch;
  c->append_switch_with_value = &ClAppendSwitchWithValue;
  c->has_arguments = &ClHasArguments;
  c->get_arguments = &ClGetArguments;
  c->append_argument = &ClAppendArgument;
  c->prepend_wrapper = &ClPrependWrapper;
  return c;
}

}  // namespace

cef_command_line_t* NewCommandLine(const std::wstring& command_line) {
  auto* data = new CommandLineData();
  data->Parse(SplitCommandLine(command_line));
  return NewRecord(data);
}

std::wstring CommandLineText(cef_command_line_t* command_line) {
  return CommandLineObj::From(command_line)->data->String();
}
