// The command-line record, which engine/cef_capi.h leaves undeclared: the
// engine hands it to on_before_command_line_processing. Branch 2623's
// layout, in the engine's member order.
#pragma once

#include "engine/cef_capi.h"

extern "C" {

// The viewer only lets go of it, so every method is a placeholder.
typedef struct _cef_command_line_t {
  cef_base_t base;
  cef_unused_slot_t is_valid;
  cef_unused_slot_t is_read_only;
  cef_unused_slot_t copy;
  cef_unused_slot_t init_from_argv;
  cef_unused_slot_t init_from_string;
  cef_unused_slot_t reset;
  cef_unused_slot_t get_argv;
  cef_unused_slot_t get_command_line_string;
  cef_unused_slot_t get_program;
  cef_unused_slot_t set_program;
  cef_unused_slot_t has_switches;
  cef_unused_slot_t has_switch;
  cef_unused_slot_t get_switch_value;
  cef_unused_slot_t get_switches;
  cef_unused_slot_t append_switch;
  cef_unused_slot_t append_switch_with_value;
  cef_unused_slot_t has_arguments;
  cef_unused_slot_t get_arguments;
  cef_unused_slot_t append_argument;
  cef_unused_slot_t prepend_wrapper;
} cef_command_line_t;

}  // extern "C"
