// The report of a failure that escapes the start-up sequence.
#pragma once

#include <string>

// The text of the report: "Exception %s in module %s at %p.\r\n%s%s\r\n",
// with the exception's class name, the module and the address (relative to
// the module's base) where it was raised, the message and a full stop when
// the message lacks one.
std::wstring LastChanceText(const std::wstring& class_name,
                            const std::wstring& module_name, const void* address,
                            const std::wstring& message);

// Shows the task-modal "Application Error" box for the exception being
// handled. Call it inside a catch block.
void ShowLastChanceError();
