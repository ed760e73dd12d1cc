// The exports the viewer never calls: each logs its name once (stub event)
// and answers 0 or null. A 64-bit zero covers every result type of the
// list (int, pointer, int64); all of them use the C convention, in which the
// caller removes the arguments, so one empty parameter list fits them all.
#include "engine/cef_exports.h"
#include "tests/testengine/testcef.h"

// Exports with a body of their own elsewhere. TE_HAS_BODY(name) is 1 for
// these and 0 for every other name: TE_BODY_<name> expands to "~, 1" only
// when defined here, which moves the 1 into second place.
#define TE_PROBE ~, 1
#define TE_SECOND(a, b, ...) b
#define TE_IS_PROBE(...) TE_SECOND(__VA_ARGS__, 0, ~)
#define TE_HAS_BODY(name) TE_IS_PROBE(TE_BODY_##name)

#define TE_BODY_cef_string_wide_set TE_PROBE
#define TE_BODY_cef_string_utf8_set TE_PROBE
#define TE_BODY_cef_string_utf16_set TE_PROBE
#define TE_BODY_cef_string_wide_clear TE_PROBE
#define TE_BODY_cef_string_utf8_clear TE_PROBE
#define TE_BODY_cef_string_utf16_clear TE_PROBE
#define TE_BODY_cef_string_wide_cmp TE_PROBE
#define TE_BODY_cef_string_utf8_cmp TE_PROBE
#define TE_BODY_cef_string_utf16_cmp TE_PROBE
#define TE_BODY_cef_string_wide_to_utf8 TE_PROBE
#define TE_BODY_cef_string_utf8_to_wide TE_PROBE
#define TE_BODY_cef_string_wide_to_utf16 TE_PROBE
#define TE_BODY_cef_string_utf16_to_wide TE_PROBE
#define TE_BODY_cef_string_utf8_to_utf16 TE_PROBE
#define TE_BODY_cef_string_utf16_to_utf8 TE_PROBE
#define TE_BODY_cef_string_ascii_to_wide TE_PROBE
#define TE_BODY_cef_string_ascii_to_utf16 TE_PROBE
#define TE_BODY_cef_string_userfree_wide_alloc TE_PROBE
#define TE_BODY_cef_string_userfree_utf8_alloc TE_PROBE
#define TE_BODY_cef_string_userfree_utf16_alloc TE_PROBE
#define TE_BODY_cef_string_userfree_wide_free TE_PROBE
#define TE_BODY_cef_string_userfree_utf8_free TE_PROBE
#define TE_BODY_cef_string_userfree_utf16_free TE_PROBE
#define TE_BODY_cef_string_multimap_alloc TE_PROBE
#define TE_BODY_cef_string_multimap_size TE_PROBE
#define TE_BODY_cef_string_multimap_find_count TE_PROBE
#define TE_BODY_cef_string_multimap_enumerate TE_PROBE
#define TE_BODY_cef_string_multimap_key TE_PROBE
#define TE_BODY_cef_string_multimap_value TE_PROBE
#define TE_BODY_cef_string_multimap_append TE_PROBE
#define TE_BODY_cef_string_multimap_clear TE_PROBE
#define TE_BODY_cef_string_multimap_free TE_PROBE
#define TE_BODY_cef_initialize TE_PROBE
#define TE_BODY_cef_execute_process TE_PROBE
#define TE_BODY_cef_shutdown TE_PROBE
#define TE_BODY_cef_do_message_loop_work TE_PROBE
#define TE_BODY_cef_register_scheme_handler_factory TE_PROBE
#define TE_BODY_cef_browser_host_create_browser_sync TE_PROBE

// The library that lacks one export, for the viewer's version gate: this
// name then gets neither a body nor a stub.
#ifdef TESTCEF_OMIT_FORMAT_URL
#define TE_BODY_cef_format_url_for_security_display TE_PROBE
#endif

#define TE_CAT(a, b) TE_CAT_(a, b)
#define TE_CAT_(a, b) a##b

#define TE_STUB_1(name)
#define TE_STUB_0(name)                                           \
  TE_EXPORT long long name() {                                    \
    static volatile LONG logged = 0;                              \
    if (InterlockedExchange(&logged, 1) == 0)                     \
      Log("stub").Word("name", #name);                            \
    return 0;                                                     \
  }
#define TE_STUB(name) TE_CAT(TE_STUB_, TE_HAS_BODY(name))(name)

CEF_REQUIRED_EXPORTS(TE_STUB)
