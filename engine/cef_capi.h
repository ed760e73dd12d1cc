// Our declarations of the browser engine's C interface (libcef.dll, API of
// branch 2623), limited to the records the viewer and its tests touch. Every
// record is declared whole, in the engine's member order: slots we never call
// are kept as typed placeholders so that the offsets of the others are right.
// Callbacks use the Windows __stdcall convention; the exports are plain C.
#pragma once

#include <windows.h>

#include <climits>
#include <cstddef>
#include <cstdint>

#define CEF_CALLBACK __stdcall

extern "C" {

typedef int64_t int64;
typedef uint32_t cef_color_t;
typedef HWND cef_window_handle_t;
typedef void* cef_string_list_t;
typedef void* cef_string_map_t;
typedef void* cef_string_multimap_t;

// A slot of a record that the viewer never calls. Same size as any function
// pointer; left null in the records we build.
typedef void(CEF_CALLBACK* cef_unused_slot_t)(void);

// UTF-16 string as the engine passes it. The destructor, when set, frees str.
typedef struct _cef_string_utf16_t {
  wchar_t* str;
  size_t length;
  void (*dtor)(wchar_t* str);
} cef_string_utf16_t;
typedef cef_string_utf16_t cef_string_t;
typedef cef_string_utf16_t* cef_string_userfree_utf16_t;
typedef cef_string_userfree_utf16_t cef_string_userfree_t;

typedef enum {
  STATE_DEFAULT = 0,
  STATE_ENABLED,
  STATE_DISABLED,
} cef_state_t;

typedef enum {
  LOGSEVERITY_DEFAULT,
  LOGSEVERITY_VERBOSE,
  LOGSEVERITY_INFO,
  LOGSEVERITY_WARNING,
  LOGSEVERITY_ERROR,
  LOGSEVERITY_DISABLE = 99
} cef_log_severity_t;

typedef enum {
  WOD_UNKNOWN,
  WOD_SUPPRESS_OPEN,
  WOD_CURRENT_TAB,
  WOD_SINGLETON_TAB,
  WOD_NEW_FOREGROUND_TAB,
  WOD_NEW_BACKGROUND_TAB,
  WOD_NEW_POPUP,
  WOD_NEW_WINDOW,
  WOD_SAVE_TO_DISK,
  WOD_OFF_THE_RECORD,
  WOD_IGNORE_ACTION
} cef_window_open_disposition_t;

typedef enum {
  PID_BROWSER,
  PID_RENDERER,
} cef_process_id_t;

// The network error a failed load reports; the viewer names none of them.
typedef enum {
  ERR_NONE = 0,
} cef_errorcode_t;

typedef MSG* cef_event_handle_t;

typedef enum {
  KEYEVENT_RAWKEYDOWN = 0,
  KEYEVENT_KEYDOWN,
  KEYEVENT_KEYUP,
  KEYEVENT_CHAR
} cef_key_event_type_t;

// The modifier bits of a key event that the viewer reads.
typedef enum {
  EVENTFLAG_NONE = 0,
  EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
  EVENTFLAG_SHIFT_DOWN = 1 << 1,
  EVENTFLAG_CONTROL_DOWN = 1 << 2,
  EVENTFLAG_ALT_DOWN = 1 << 3,
  EVENTFLAG_COMMAND_DOWN = 1 << 7,
  EVENTFLAG_IS_KEY_PAD = 1 << 9,
} cef_event_flags_t;

// A keyboard event as the engine describes it: windows_key_code is the
// virtual-key code, modifiers a set of EVENTFLAG_ bits.
typedef struct _cef_key_event_t {
  cef_key_event_type_t type;
  uint32_t modifiers;
  int windows_key_code;
  int native_key_code;
  int is_system_key;
  wchar_t character;
  wchar_t unmodified_character;
  int focus_on_editable_field;
} cef_key_event_t;
// How a navigation came about: a source in the low byte, qualifier flags
// above it.
typedef enum {
  TT_LINK = 0,
  TT_EXPLICIT = 1,
  TT_AUTO_SUBFRAME = 3,
  TT_MANUAL_SUBFRAME = 4,
  TT_FORM_SUBMIT = 7,
  TT_RELOAD = 8,
  TT_SOURCE_MASK = 0xFF,
  TT_BLOCKED_FLAG = 0x00800000,
  TT_FORWARD_BACK_FLAG = 0x01000000,
  TT_CHAIN_START_FLAG = 0x10000000,
  TT_CHAIN_END_FLAG = 0x20000000,
  TT_CLIENT_REDIRECT_FLAG = 0x40000000,
  TT_SERVER_REDIRECT_FLAG = 0x80000000,
  TT_IS_REDIRECT_MASK = 0xC0000000,
  TT_QUALIFIER_MASK = 0xFFFFFF00,
} cef_transition_type_t;

// Why a renderer process ended.
typedef enum {
  TS_ABNORMAL_TERMINATION,
  TS_PROCESS_WAS_KILLED,
  TS_PROCESS_CRASHED,
} cef_termination_status_t;

// Reference counting header that starts every engine object.
typedef struct _cef_base_t {
  size_t size;
  void(CEF_CALLBACK* add_ref)(struct _cef_base_t* self);
  int(CEF_CALLBACK* release)(struct _cef_base_t* self);
  int(CEF_CALLBACK* has_one_ref)(struct _cef_base_t* self);
} cef_base_t;

typedef struct _cef_main_args_t {
  HINSTANCE instance;
} cef_main_args_t;

typedef struct _cef_settings_t {
  size_t size;
  int single_process;
  int no_sandbox;
  cef_string_t browser_subprocess_path;
  int multi_threaded_message_loop;
  int windowless_rendering_enabled;
  int command_line_args_disabled;
  cef_string_t cache_path;
  cef_string_t user_data_path;
  int persist_session_cookies;
  int persist_user_preferences;
  cef_string_t user_agent;
  cef_string_t product_version;
  cef_string_t locale;
  cef_string_t log_file;
  cef_log_severity_t log_severity;
  cef_string_t javascript_flags;
  cef_string_t resources_dir_path;
  cef_string_t locales_dir_path;
  int pack_loading_disabled;
  int remote_debugging_port;
  int uncaught_exception_stack_size;
  int context_safety_implementation;
  int ignore_certificate_errors;
  cef_color_t background_color;
  cef_string_t accept_language_list;
} cef_settings_t;

typedef struct _cef_browser_settings_t {
  size_t size;
  int windowless_frame_rate;
  cef_string_t standard_font_family;
  cef_string_t fixed_font_family;
  cef_string_t serif_font_family;
  cef_string_t sans_serif_font_family;
  cef_string_t cursive_font_family;
  cef_string_t fantasy_font_family;
  int default_font_size;
  int default_fixed_font_size;
  int minimum_font_size;
  int minimum_logical_font_size;
  cef_string_t default_encoding;
  cef_state_t remote_fonts;
  cef_state_t javascript;
  cef_state_t javascript_open_windows;
  cef_state_t javascript_close_windows;
  cef_state_t javascript_access_clipboard;
  cef_state_t javascript_dom_paste;
  cef_state_t caret_browsing;
  cef_state_t plugins;
  cef_state_t universal_access_from_file_urls;
  cef_state_t file_access_from_file_urls;
  cef_state_t web_security;
  cef_state_t image_loading;
  cef_state_t image_shrink_standalone_to_fit;
  cef_state_t text_area_resize;
  cef_state_t tab_to_links;
  cef_state_t local_storage;
  cef_state_t databases;
  cef_state_t application_cache;
  cef_state_t webgl;
  cef_color_t background_color;
  cef_string_t accept_language_list;
} cef_browser_settings_t;

typedef struct _cef_window_info_t {
  DWORD ex_style;
  cef_string_t window_name;
  DWORD style;
  int x;
  int y;
  int width;
  int height;
  cef_window_handle_t parent_window;
  HMENU menu;
  int windowless_rendering_enabled;
  int transparent_painting_enabled;
  cef_window_handle_t window;
} cef_window_info_t;

typedef struct _cef_popup_features_t {
  int x;
  int xSet;
  int y;
  int ySet;
  int width;
  int widthSet;
  int height;
  int heightSet;
  int menuBarVisible;
  int statusBarVisible;
  int toolBarVisible;
  int locationBarVisible;
  int scrollbarsVisible;
  int resizable;
  int fullscreen;
  int dialog;
  cef_string_list_t additionalFeatures;
} cef_popup_features_t;

struct _cef_command_line_t;
struct _cef_cookie_t;
struct _cef_request_context_t;
struct _cef_resource_bundle_handler_t;
struct _cef_browser_process_handler_t;
struct _cef_render_process_handler_t;

typedef struct _cef_scheme_registrar_t {
  cef_base_t base;
  int(CEF_CALLBACK* add_custom_scheme)(struct _cef_scheme_registrar_t* self,
                                       const cef_string_t* scheme_name,
                                       int is_standard, int is_local,
                                       int is_display_isolated);
} cef_scheme_registrar_t;

typedef struct _cef_app_t {
  cef_base_t base;
  void(CEF_CALLBACK* on_before_command_line_processing)(
      struct _cef_app_t* self, const cef_string_t* process_type,
      struct _cef_command_line_t* command_line);
  void(CEF_CALLBACK* on_register_custom_schemes)(
      struct _cef_app_t* self, struct _cef_scheme_registrar_t* registrar);
  struct _cef_resource_bundle_handler_t*(
      CEF_CALLBACK* get_resource_bundle_handler)(struct _cef_app_t* self);
  struct _cef_browser_process_handler_t*(
      CEF_CALLBACK* get_browser_process_handler)(struct _cef_app_t* self);
  struct _cef_render_process_handler_t*(
      CEF_CALLBACK* get_render_process_handler)(struct _cef_app_t* self);
} cef_app_t;

typedef struct _cef_callback_t {
  cef_base_t base;
  void(CEF_CALLBACK* cont)(struct _cef_callback_t* self);
  void(CEF_CALLBACK* cancel)(struct _cef_callback_t* self);
} cef_callback_t;

// How a request's referrer is sent. A page that hides its address from
// the next page (a "no-referrer" policy, a noreferrer link) shows as
// REFERRER_POLICY_NEVER.
typedef enum {
  REFERRER_POLICY_ALWAYS,
  REFERRER_POLICY_DEFAULT,
  REFERRER_POLICY_NO_REFERRER_WHEN_DOWNGRADE,
  REFERRER_POLICY_NEVER,
  REFERRER_POLICY_ORIGIN,
  REFERRER_POLICY_ORIGIN_WHEN_CROSS_ORIGIN,
} cef_referrer_policy_t;

// Of the request the viewer reads its address, method, referrer, headers
// and how the navigation came about; the other slots belong to the engine.
typedef struct _cef_request_t {
  cef_base_t base;
  int(CEF_CALLBACK* is_read_only)(struct _cef_request_t* self);
  cef_string_userfree_t(CEF_CALLBACK* get_url)(struct _cef_request_t* self);
  cef_unused_slot_t set_url;
  cef_string_userfree_t(CEF_CALLBACK* get_method)(struct _cef_request_t* self);
  cef_unused_slot_t set_method;
  cef_unused_slot_t set_referrer;
  cef_string_userfree_t(CEF_CALLBACK* get_referrer_url)(struct _cef_request_t* self);
  cef_referrer_policy_t(CEF_CALLBACK* get_referrer_policy)(struct _cef_request_t* self);
  cef_unused_slot_t get_post_data;
  cef_unused_slot_t set_post_data;
  void(CEF_CALLBACK* get_header_map)(struct _cef_request_t* self,
                                     cef_string_multimap_t header_map);
  cef_unused_slot_t set_header_map;
  cef_unused_slot_t set;
  cef_unused_slot_t get_flags;
  cef_unused_slot_t set_flags;
  cef_unused_slot_t get_first_party_for_cookies;
  cef_unused_slot_t set_first_party_for_cookies;
  cef_unused_slot_t get_resource_type;
  cef_transition_type_t(CEF_CALLBACK* get_transition_type)(
      struct _cef_request_t* self);
  cef_unused_slot_t get_identifier;
} cef_request_t;

typedef struct _cef_response_t {
  cef_base_t base;
  int(CEF_CALLBACK* is_read_only)(struct _cef_response_t* self);
  int(CEF_CALLBACK* get_status)(struct _cef_response_t* self);
  void(CEF_CALLBACK* set_status)(struct _cef_response_t* self, int status);
  cef_string_userfree_t(CEF_CALLBACK* get_status_text)(
      struct _cef_response_t* self);
  void(CEF_CALLBACK* set_status_text)(struct _cef_response_t* self,
                                      const cef_string_t* statusText);
  cef_string_userfree_t(CEF_CALLBACK* get_mime_type)(
      struct _cef_response_t* self);
  void(CEF_CALLBACK* set_mime_type)(struct _cef_response_t* self,
                                    const cef_string_t* mimeType);
  cef_unused_slot_t get_header;
  void(CEF_CALLBACK* get_header_map)(struct _cef_response_t* self,
                                     cef_string_multimap_t header_map);
  void(CEF_CALLBACK* set_header_map)(struct _cef_response_t* self,
                                     cef_string_multimap_t header_map);
} cef_response_t;

typedef struct _cef_resource_handler_t {
  cef_base_t base;
  int(CEF_CALLBACK* process_request)(struct _cef_resource_handler_t* self,
                                     struct _cef_request_t* request,
                                     struct _cef_callback_t* callback);
  void(CEF_CALLBACK* get_response_headers)(struct _cef_resource_handler_t* self,
                                           struct _cef_response_t* response,
                                           int64* response_length,
                                           cef_string_t* redirectUrl);
  int(CEF_CALLBACK* read_response)(struct _cef_resource_handler_t* self,
                                   void* data_out, int bytes_to_read,
                                   int* bytes_read,
                                   struct _cef_callback_t* callback);
  int(CEF_CALLBACK* can_get_cookie)(struct _cef_resource_handler_t* self,
                                    const struct _cef_cookie_t* cookie);
  int(CEF_CALLBACK* can_set_cookie)(struct _cef_resource_handler_t* self,
                                    const struct _cef_cookie_t* cookie);
  void(CEF_CALLBACK* cancel)(struct _cef_resource_handler_t* self);
} cef_resource_handler_t;

struct _cef_browser_t;
struct _cef_frame_t;

typedef struct _cef_scheme_handler_factory_t {
  cef_base_t base;
  struct _cef_resource_handler_t*(CEF_CALLBACK* create)(
      struct _cef_scheme_handler_factory_t* self, struct _cef_browser_t* browser,
      struct _cef_frame_t* frame, const cef_string_t* scheme_name,
      struct _cef_request_t* request);
} cef_scheme_handler_factory_t;

typedef struct _cef_frame_t {
  cef_base_t base;
  int(CEF_CALLBACK* is_valid)(struct _cef_frame_t* self);
  cef_unused_slot_t undo;
  cef_unused_slot_t redo;
  cef_unused_slot_t cut;
  cef_unused_slot_t copy;
  cef_unused_slot_t paste;
  cef_unused_slot_t del;
  cef_unused_slot_t select_all;
  cef_unused_slot_t view_source;
  cef_unused_slot_t get_source;
  cef_unused_slot_t get_text;
  cef_unused_slot_t load_request;
  void(CEF_CALLBACK* load_url)(struct _cef_frame_t* self,
                               const cef_string_t* url);
  cef_unused_slot_t load_string;
  void(CEF_CALLBACK* execute_java_script)(struct _cef_frame_t* self,
                                          const cef_string_t* code,
                                          const cef_string_t* script_url,
                                          int start_line);
  int(CEF_CALLBACK* is_main)(struct _cef_frame_t* self);
  cef_unused_slot_t is_focused;
  cef_unused_slot_t get_name;
  // Negative while the frame does not exist yet.
  int64(CEF_CALLBACK* get_identifier)(struct _cef_frame_t* self);
  // Null for the main frame.
  struct _cef_frame_t*(CEF_CALLBACK* get_parent)(struct _cef_frame_t* self);
  cef_string_userfree_t(CEF_CALLBACK* get_url)(struct _cef_frame_t* self);
  cef_unused_slot_t get_browser;
  cef_unused_slot_t get_v8context;
  cef_unused_slot_t visit_dom;
} cef_frame_t;

struct _cef_browser_host_t;

typedef struct _cef_browser_t {
  cef_base_t base;
  struct _cef_browser_host_t*(CEF_CALLBACK* get_host)(
      struct _cef_browser_t* self);
  cef_unused_slot_t can_go_back;
  cef_unused_slot_t go_back;
  cef_unused_slot_t can_go_forward;
  cef_unused_slot_t go_forward;
  cef_unused_slot_t is_loading;
  cef_unused_slot_t reload;
  cef_unused_slot_t reload_ignore_cache;
  void(CEF_CALLBACK* stop_load)(struct _cef_browser_t* self);
  int(CEF_CALLBACK* get_identifier)(struct _cef_browser_t* self);
  cef_unused_slot_t is_same;
  cef_unused_slot_t is_popup;
  cef_unused_slot_t has_document;
  struct _cef_frame_t*(CEF_CALLBACK* get_main_frame)(
      struct _cef_browser_t* self);
  struct _cef_frame_t*(CEF_CALLBACK* get_focused_frame)(
      struct _cef_browser_t* self);
  cef_unused_slot_t get_frame_byident;
  cef_unused_slot_t get_frame;
  cef_unused_slot_t get_frame_count;
  cef_unused_slot_t get_frame_identifiers;
  cef_unused_slot_t get_frame_names;
  cef_unused_slot_t send_process_message;
} cef_browser_t;

struct _cef_client_t;

// An entry of the browser's history. Its display address is the one the
// reader sees: for a source view, "view-source:" and the page's address,
// where the frame shows the page's address alone.
typedef struct _cef_navigation_entry_t {
  cef_base_t base;
  cef_unused_slot_t is_valid;
  cef_unused_slot_t get_url;
  cef_string_userfree_t(CEF_CALLBACK* get_display_url)(
      struct _cef_navigation_entry_t* self);
  cef_unused_slot_t get_original_url;
  cef_unused_slot_t get_title;
  cef_unused_slot_t get_transition_type;
  cef_unused_slot_t has_post_data;
  cef_unused_slot_t get_completion_time;
  cef_unused_slot_t get_http_status_code;
} cef_navigation_entry_t;

typedef struct _cef_navigation_entry_visitor_t {
  cef_base_t base;
  int(CEF_CALLBACK* visit)(struct _cef_navigation_entry_visitor_t* self,
                           struct _cef_navigation_entry_t* entry, int current,
                           int index, int total);
} cef_navigation_entry_visitor_t;

typedef struct _cef_browser_host_t {
  cef_base_t base;
  struct _cef_browser_t*(CEF_CALLBACK* get_browser)(
      struct _cef_browser_host_t* self);
  void(CEF_CALLBACK* close_browser)(struct _cef_browser_host_t* self,
                                    int force_close);
  cef_unused_slot_t set_focus;
  cef_unused_slot_t set_window_visibility;
  cef_window_handle_t(CEF_CALLBACK* get_window_handle)(
      struct _cef_browser_host_t* self);
  cef_unused_slot_t get_opener_window_handle;
  cef_unused_slot_t get_client;
  cef_unused_slot_t get_request_context;
  double(CEF_CALLBACK* get_zoom_level)(struct _cef_browser_host_t* self);
  void(CEF_CALLBACK* set_zoom_level)(struct _cef_browser_host_t* self,
                                     double zoomLevel);
  cef_unused_slot_t run_file_dialog;
  cef_unused_slot_t start_download;
  cef_unused_slot_t print;
  cef_unused_slot_t print_to_pdf;
  void(CEF_CALLBACK* find)(struct _cef_browser_host_t* self, int identifier,
                           const cef_string_t* searchText, int forward, int matchCase,
                           int findNext);
  void(CEF_CALLBACK* stop_finding)(struct _cef_browser_host_t* self, int clearSelection);
  cef_unused_slot_t show_dev_tools;
  cef_unused_slot_t close_dev_tools;
  void(CEF_CALLBACK* get_navigation_entries)(
      struct _cef_browser_host_t* self,
      struct _cef_navigation_entry_visitor_t* visitor, int current_only);
  cef_unused_slot_t set_mouse_cursor_change_disabled;
  cef_unused_slot_t is_mouse_cursor_change_disabled;
  cef_unused_slot_t replace_misspelling;
  cef_unused_slot_t add_word_to_dictionary;
  cef_unused_slot_t is_window_rendering_disabled;
  cef_unused_slot_t was_resized;
  cef_unused_slot_t was_hidden;
  cef_unused_slot_t notify_screen_info_changed;
  cef_unused_slot_t invalidate;
  cef_unused_slot_t send_key_event;
  cef_unused_slot_t send_mouse_click_event;
  cef_unused_slot_t send_mouse_move_event;
  cef_unused_slot_t send_mouse_wheel_event;
  cef_unused_slot_t send_focus_event;
  cef_unused_slot_t send_capture_lost_event;
  cef_unused_slot_t notify_move_or_resize_started;
  cef_unused_slot_t get_windowless_frame_rate;
  cef_unused_slot_t set_windowless_frame_rate;
  cef_unused_slot_t get_nstext_input_context;
  cef_unused_slot_t handle_key_event_before_text_input_client;
  cef_unused_slot_t handle_key_event_after_text_input_client;
  cef_unused_slot_t drag_target_drag_enter;
  cef_unused_slot_t drag_target_drag_over;
  cef_unused_slot_t drag_target_drag_leave;
  cef_unused_slot_t drag_target_drop;
  cef_unused_slot_t drag_source_ended_at;
  cef_unused_slot_t drag_source_system_drag_ended;
} cef_browser_host_t;

typedef struct _cef_life_span_handler_t {
  cef_base_t base;
  int(CEF_CALLBACK* on_before_popup)(
      struct _cef_life_span_handler_t* self, struct _cef_browser_t* browser,
      struct _cef_frame_t* frame, const cef_string_t* target_url,
      const cef_string_t* target_frame_name,
      cef_window_open_disposition_t target_disposition, int user_gesture,
      const struct _cef_popup_features_t* popupFeatures,
      struct _cef_window_info_t* windowInfo, struct _cef_client_t** client,
      struct _cef_browser_settings_t* settings, int* no_javascript_access);
  cef_unused_slot_t on_after_created;
  cef_unused_slot_t run_modal;
  cef_unused_slot_t do_close;
  cef_unused_slot_t on_before_close;
} cef_life_span_handler_t;

// The entries of a menu the engine is about to show, by index. A separator
// is an entry of its own type.
typedef enum {
  MENUITEMTYPE_NONE,
  MENUITEMTYPE_COMMAND,
  MENUITEMTYPE_CHECK,
  MENUITEMTYPE_RADIO,
  MENUITEMTYPE_SEPARATOR,
  MENUITEMTYPE_SUBMENU,
} cef_menu_item_type_t;

typedef struct _cef_menu_model_t {
  cef_base_t base;
  int(CEF_CALLBACK* clear)(struct _cef_menu_model_t* self);
  int(CEF_CALLBACK* get_count)(struct _cef_menu_model_t* self);
  cef_unused_slot_t add_separator;
  cef_unused_slot_t add_item;
  cef_unused_slot_t add_check_item;
  cef_unused_slot_t add_radio_item;
  cef_unused_slot_t add_sub_menu;
  cef_unused_slot_t insert_separator_at;
  cef_unused_slot_t insert_item_at;
  cef_unused_slot_t insert_check_item_at;
  cef_unused_slot_t insert_radio_item_at;
  cef_unused_slot_t insert_sub_menu_at;
  cef_unused_slot_t remove;
  int(CEF_CALLBACK* remove_at)(struct _cef_menu_model_t* self, int index);
  cef_unused_slot_t get_index_of;
  int(CEF_CALLBACK* get_command_id_at)(struct _cef_menu_model_t* self,
                                       int index);
  cef_unused_slot_t set_command_id_at;
  cef_unused_slot_t get_label;
  cef_unused_slot_t get_label_at;
  cef_unused_slot_t set_label;
  cef_unused_slot_t set_label_at;
  cef_unused_slot_t get_type;
  cef_menu_item_type_t(CEF_CALLBACK* get_type_at)(
      struct _cef_menu_model_t* self, int index);
  cef_unused_slot_t get_group_id;
  cef_unused_slot_t get_group_id_at;
  cef_unused_slot_t set_group_id;
  cef_unused_slot_t set_group_id_at;
  cef_unused_slot_t get_sub_menu;
  cef_unused_slot_t get_sub_menu_at;
  cef_unused_slot_t is_visible;
  cef_unused_slot_t is_visible_at;
  cef_unused_slot_t set_visible;
  cef_unused_slot_t set_visible_at;
  cef_unused_slot_t is_enabled;
  cef_unused_slot_t is_enabled_at;
  cef_unused_slot_t set_enabled;
  cef_unused_slot_t set_enabled_at;
  cef_unused_slot_t is_checked;
  cef_unused_slot_t is_checked_at;
  cef_unused_slot_t set_checked;
  cef_unused_slot_t set_checked_at;
  cef_unused_slot_t has_accelerator;
  cef_unused_slot_t has_accelerator_at;
  cef_unused_slot_t set_accelerator;
  cef_unused_slot_t set_accelerator_at;
  cef_unused_slot_t remove_accelerator;
  cef_unused_slot_t remove_accelerator_at;
  cef_unused_slot_t get_accelerator;
  cef_unused_slot_t get_accelerator_at;
} cef_menu_model_t;

// What was clicked; the viewer judges the menu by its entries alone.
typedef struct _cef_context_menu_params_t {
  cef_base_t base;
  cef_unused_slot_t get_xcoord;
  cef_unused_slot_t get_ycoord;
  cef_unused_slot_t get_type_flags;
  cef_unused_slot_t get_link_url;
  cef_unused_slot_t get_unfiltered_link_url;
  cef_unused_slot_t get_source_url;
  cef_unused_slot_t has_image_contents;
  cef_unused_slot_t get_page_url;
  cef_unused_slot_t get_frame_url;
  cef_unused_slot_t get_frame_charset;
  cef_unused_slot_t get_media_type;
  cef_unused_slot_t get_media_state_flags;
  cef_unused_slot_t get_selection_text;
  cef_unused_slot_t get_misspelled_word;
  cef_unused_slot_t get_dictionary_suggestions;
  cef_unused_slot_t is_editable;
  cef_unused_slot_t is_spell_check_enabled;
  cef_unused_slot_t get_edit_state_flags;
  cef_unused_slot_t is_custom_menu;
  cef_unused_slot_t is_pepper_menu;
} cef_context_menu_params_t;

// Only the model's last say before the menu opens is ours; the other three
// slots left null keep the engine's own menu window and commands.
typedef struct _cef_context_menu_handler_t {
  cef_base_t base;
  void(CEF_CALLBACK* on_before_context_menu)(
      struct _cef_context_menu_handler_t* self, struct _cef_browser_t* browser,
      struct _cef_frame_t* frame, struct _cef_context_menu_params_t* params,
      struct _cef_menu_model_t* model);
  cef_unused_slot_t run_context_menu;
  cef_unused_slot_t on_context_menu_command;
  cef_unused_slot_t on_context_menu_dismissed;
} cef_context_menu_handler_t;

typedef enum {
  DRAG_OPERATION_NONE = 0,
  DRAG_OPERATION_COPY = 1,
  DRAG_OPERATION_LINK = 2,
  DRAG_OPERATION_GENERIC = 4,
  DRAG_OPERATION_PRIVATE = 8,
  DRAG_OPERATION_MOVE = 16,
  DRAG_OPERATION_DELETE = 32,
  DRAG_OPERATION_EVERY = UINT_MAX
} cef_drag_operations_mask_t;

typedef struct _cef_drag_data_t {
  cef_base_t base;
  cef_unused_slot_t clone;
  cef_unused_slot_t is_read_only;
  cef_unused_slot_t is_link;
  cef_unused_slot_t is_fragment;
  int(CEF_CALLBACK* is_file)(struct _cef_drag_data_t* self);
  cef_unused_slot_t get_link_url;
  cef_unused_slot_t get_link_title;
  cef_unused_slot_t get_link_metadata;
  cef_unused_slot_t get_fragment_text;
  cef_unused_slot_t get_fragment_html;
  cef_unused_slot_t get_fragment_base_url;
  cef_unused_slot_t get_file_name;
  cef_unused_slot_t get_file_contents;
  cef_unused_slot_t get_file_names;
  cef_unused_slot_t set_link_url;
  cef_unused_slot_t set_link_title;
  cef_unused_slot_t set_link_metadata;
  cef_unused_slot_t set_fragment_text;
  cef_unused_slot_t set_fragment_html;
  cef_unused_slot_t set_fragment_base_url;
  cef_unused_slot_t reset_file_contents;
  cef_unused_slot_t add_file;
} cef_drag_data_t;

typedef struct _cef_drag_handler_t {
  cef_base_t base;
  int(CEF_CALLBACK* on_drag_enter)(struct _cef_drag_handler_t* self,
                                   struct _cef_browser_t* browser,
                                   struct _cef_drag_data_t* drag_data,
                                   cef_drag_operations_mask_t mask);
  cef_unused_slot_t on_draggable_regions_changed;
} cef_drag_handler_t;

typedef struct _cef_download_item_t {
  cef_base_t base;
  cef_unused_slot_t is_valid;
  cef_unused_slot_t is_in_progress;
  cef_unused_slot_t is_complete;
  cef_unused_slot_t is_canceled;
  cef_unused_slot_t get_current_speed;
  cef_unused_slot_t get_percent_complete;
  cef_unused_slot_t get_total_bytes;
  cef_unused_slot_t get_received_bytes;
  cef_unused_slot_t get_start_time;
  cef_unused_slot_t get_end_time;
  cef_unused_slot_t get_full_path;
  uint32_t(CEF_CALLBACK* get_id)(struct _cef_download_item_t* self);
  cef_string_userfree_t(CEF_CALLBACK* get_url)(
      struct _cef_download_item_t* self);
  cef_unused_slot_t get_original_url;
  cef_unused_slot_t get_suggested_file_name;
  cef_unused_slot_t get_content_disposition;
  cef_unused_slot_t get_mime_type;
} cef_download_item_t;

// Where a download goes. The viewer never calls it: a download left
// without an answer is written nowhere the reader chose.
typedef struct _cef_before_download_callback_t {
  cef_base_t base;
  void(CEF_CALLBACK* cont)(struct _cef_before_download_callback_t* self,
                           const cef_string_t* download_path, int show_dialog);
} cef_before_download_callback_t;

typedef struct _cef_download_item_callback_t {
  cef_base_t base;
  void(CEF_CALLBACK* cancel)(struct _cef_download_item_callback_t* self);
  cef_unused_slot_t pause;
  cef_unused_slot_t resume;
} cef_download_item_callback_t;

typedef struct _cef_download_handler_t {
  cef_base_t base;
  void(CEF_CALLBACK* on_before_download)(
      struct _cef_download_handler_t* self, struct _cef_browser_t* browser,
      struct _cef_download_item_t* download_item,
      const cef_string_t* suggested_name,
      struct _cef_before_download_callback_t* callback);
  void(CEF_CALLBACK* on_download_updated)(
      struct _cef_download_handler_t* self, struct _cef_browser_t* browser,
      struct _cef_download_item_t* download_item,
      struct _cef_download_item_callback_t* callback);
} cef_download_handler_t;

// Answers a page's dialogs: a box the viewer lets the engine show, one it
// answers unshown, and the box that asks whether to leave a page.
typedef enum {
  JSDIALOGTYPE_ALERT = 0,
  JSDIALOGTYPE_CONFIRM,
  JSDIALOGTYPE_PROMPT,
} cef_jsdialog_type_t;

typedef struct _cef_jsdialog_callback_t {
  cef_base_t base;
  void(CEF_CALLBACK* cont)(struct _cef_jsdialog_callback_t* self, int success,
                           const cef_string_t* user_input);
} cef_jsdialog_callback_t;

typedef struct _cef_jsdialog_handler_t {
  cef_base_t base;
  int(CEF_CALLBACK* on_jsdialog)(struct _cef_jsdialog_handler_t* self,
                                 struct _cef_browser_t* browser,
                                 const cef_string_t* origin_url,
                                 const cef_string_t* accept_lang,
                                 cef_jsdialog_type_t dialog_type,
                                 const cef_string_t* message_text,
                                 const cef_string_t* default_prompt_text,
                                 struct _cef_jsdialog_callback_t* callback,
                                 int* suppress_message);
  int(CEF_CALLBACK* on_before_unload_dialog)(
      struct _cef_jsdialog_handler_t* self, struct _cef_browser_t* browser,
      const cef_string_t* message_text, int is_reload,
      struct _cef_jsdialog_callback_t* callback);
  cef_unused_slot_t on_reset_dialog_state;
  cef_unused_slot_t on_dialog_closed;
} cef_jsdialog_handler_t;

typedef struct _cef_display_handler_t {
  cef_base_t base;
  cef_unused_slot_t on_address_change;
  void(CEF_CALLBACK* on_title_change)(struct _cef_display_handler_t* self,
                                      struct _cef_browser_t* browser,
                                      const cef_string_t* title);
  cef_unused_slot_t on_favicon_urlchange;
  void(CEF_CALLBACK* on_fullscreen_mode_change)(
      struct _cef_display_handler_t* self, struct _cef_browser_t* browser,
      int fullscreen);
  cef_unused_slot_t on_tooltip;
  cef_unused_slot_t on_status_message;
  cef_unused_slot_t on_console_message;
} cef_display_handler_t;

// A rectangle in the page, in its pixels.
typedef struct _cef_rect_t {
  int x;
  int y;
  int width;
  int height;
} cef_rect_t;

// What a search of the page found: count matches, the active one's number
// (from 1); finalUpdate once the count is whole.
typedef struct _cef_find_handler_t {
  cef_base_t base;
  void(CEF_CALLBACK* on_find_result)(struct _cef_find_handler_t* self,
                                     struct _cef_browser_t* browser, int identifier,
                                     int count, const cef_rect_t* selectionRect,
                                     int activeMatchOrdinal, int finalUpdate);
} cef_find_handler_t;

// on_key_event comes after the page had the key and left it.
typedef struct _cef_keyboard_handler_t {
  cef_base_t base;
  cef_unused_slot_t on_pre_key_event;
  int(CEF_CALLBACK* on_key_event)(struct _cef_keyboard_handler_t* self,
                                  struct _cef_browser_t* browser,
                                  const struct _cef_key_event_t* event,
                                  cef_event_handle_t os_event);
} cef_keyboard_handler_t;

typedef struct _cef_load_handler_t {
  cef_base_t base;
  void(CEF_CALLBACK* on_loading_state_change)(struct _cef_load_handler_t* self,
                                              struct _cef_browser_t* browser,
                                              int isLoading, int canGoBack,
                                              int canGoForward);
  void(CEF_CALLBACK* on_load_start)(struct _cef_load_handler_t* self,
                                    struct _cef_browser_t* browser,
                                    struct _cef_frame_t* frame);
  void(CEF_CALLBACK* on_load_end)(struct _cef_load_handler_t* self,
                                  struct _cef_browser_t* browser,
                                  struct _cef_frame_t* frame,
                                  int httpStatusCode);
  void(CEF_CALLBACK* on_load_error)(struct _cef_load_handler_t* self,
                                    struct _cef_browser_t* browser,
                                    struct _cef_frame_t* frame,
                                    cef_errorcode_t errorCode,
                                    const cef_string_t* errorText,
                                    const cef_string_t* failedUrl);
} cef_load_handler_t;

// Answers to the engine's questions about navigations, resources and the
// renderer. The viewer fills on_before_browse, on_open_urlfrom_tab and
// on_render_process_terminated.
typedef struct _cef_request_handler_t {
  cef_base_t base;
  int(CEF_CALLBACK* on_before_browse)(struct _cef_request_handler_t* self,
                                      struct _cef_browser_t* browser,
                                      struct _cef_frame_t* frame,
                                      struct _cef_request_t* request,
                                      int is_redirect);
  int(CEF_CALLBACK* on_open_urlfrom_tab)(
      struct _cef_request_handler_t* self, struct _cef_browser_t* browser,
      struct _cef_frame_t* frame, const cef_string_t* target_url,
      cef_window_open_disposition_t target_disposition, int user_gesture);
  cef_unused_slot_t on_before_resource_load;
  cef_unused_slot_t get_resource_handler;
  cef_unused_slot_t on_resource_redirect;
  cef_unused_slot_t on_resource_response;
  cef_unused_slot_t get_resource_response_filter;
  cef_unused_slot_t on_resource_load_complete;
  cef_unused_slot_t get_auth_credentials;
  cef_unused_slot_t on_quota_request;
  cef_unused_slot_t on_protocol_execution;
  cef_unused_slot_t on_certificate_error;
  cef_unused_slot_t on_plugin_crashed;
  cef_unused_slot_t on_render_view_ready;
  void(CEF_CALLBACK* on_render_process_terminated)(
      struct _cef_request_handler_t* self, struct _cef_browser_t* browser,
      cef_termination_status_t status);
} cef_request_handler_t;

// The callback of the request handler's asynchronous answers.
typedef struct _cef_request_callback_t {
  cef_base_t base;
  void(CEF_CALLBACK* cont)(struct _cef_request_callback_t* self, int allow);
  void(CEF_CALLBACK* cancel)(struct _cef_request_callback_t* self);
} cef_request_callback_t;

// Of the client's fifteen slots the viewer provides the handlers it needs;
// a null slot leaves the engine's default behaviour in force.
typedef struct _cef_client_t {
  cef_base_t base;
  struct _cef_context_menu_handler_t*(CEF_CALLBACK* get_context_menu_handler)(
      struct _cef_client_t* self);
  cef_unused_slot_t get_dialog_handler;
  struct _cef_display_handler_t*(CEF_CALLBACK* get_display_handler)(
      struct _cef_client_t* self);
  struct _cef_download_handler_t*(CEF_CALLBACK* get_download_handler)(
      struct _cef_client_t* self);
  struct _cef_drag_handler_t*(CEF_CALLBACK* get_drag_handler)(
      struct _cef_client_t* self);
  struct _cef_find_handler_t*(CEF_CALLBACK* get_find_handler)(
      struct _cef_client_t* self);
  cef_unused_slot_t get_focus_handler;
  cef_unused_slot_t get_geolocation_handler;
  struct _cef_jsdialog_handler_t*(CEF_CALLBACK* get_jsdialog_handler)(
      struct _cef_client_t* self);
  struct _cef_keyboard_handler_t*(CEF_CALLBACK* get_keyboard_handler)(
      struct _cef_client_t* self);
  struct _cef_life_span_handler_t*(CEF_CALLBACK* get_life_span_handler)(
      struct _cef_client_t* self);
  struct _cef_load_handler_t*(CEF_CALLBACK* get_load_handler)(
      struct _cef_client_t* self);
  cef_unused_slot_t get_render_handler;
  struct _cef_request_handler_t*(CEF_CALLBACK* get_request_handler)(
      struct _cef_client_t* self);
  cef_unused_slot_t on_process_message_received;
} cef_client_t;

// The engine's named threads; the viewer posts work to its UI thread, which
// runs inside cef_do_message_loop_work on the GUI thread.
typedef enum {
  TID_UI,
  TID_DB,
  TID_FILE,
  TID_FILE_USER_BLOCKING,
  TID_PROCESS_LAUNCHER,
  TID_CACHE,
  TID_IO,
  TID_RENDERER,
} cef_thread_id_t;

// Work posted to one of the engine's threads; the engine releases the task
// once it has run, or without running it when the thread is gone.
typedef struct _cef_task_t {
  cef_base_t base;
  void(CEF_CALLBACK* execute)(struct _cef_task_t* self);
} cef_task_t;

// Signatures of the exports the viewer calls.
typedef int (*cef_execute_process_fn)(const cef_main_args_t* args,
                                      cef_app_t* application,
                                      void* windows_sandbox_info);
typedef int (*cef_initialize_fn)(const cef_main_args_t* args,
                                 const cef_settings_t* settings,
                                 cef_app_t* application,
                                 void* windows_sandbox_info);
typedef void (*cef_shutdown_fn)(void);
typedef void (*cef_do_message_loop_work_fn)(void);
typedef int (*cef_register_scheme_handler_factory_fn)(
    const cef_string_t* scheme_name, const cef_string_t* domain_name,
    cef_scheme_handler_factory_t* factory);
typedef cef_browser_t* (*cef_browser_host_create_browser_sync_fn)(
    const cef_window_info_t* windowInfo, cef_client_t* client,
    const cef_string_t* url, const cef_browser_settings_t* settings,
    struct _cef_request_context_t* request_context);
typedef void (*cef_string_userfree_utf16_free_fn)(
    cef_string_userfree_utf16_t str);
typedef void (*cef_string_utf16_clear_fn)(cef_string_utf16_t* str);
typedef cef_string_multimap_t (*cef_string_multimap_alloc_fn)(void);
typedef int (*cef_string_multimap_size_fn)(cef_string_multimap_t map);
typedef int (*cef_string_multimap_key_fn)(cef_string_multimap_t map, int index,
                                          cef_string_t* key);
typedef int (*cef_string_multimap_value_fn)(cef_string_multimap_t map,
                                            int index, cef_string_t* value);
typedef int (*cef_string_multimap_append_fn)(cef_string_multimap_t map,
                                             const cef_string_t* key,
                                             const cef_string_t* value);
typedef void (*cef_string_multimap_free_fn)(cef_string_multimap_t map);
typedef int (*cef_post_task_fn)(cef_thread_id_t thread_id, cef_task_t* task);
typedef int (*cef_currently_on_fn)(cef_thread_id_t thread_id);

}  // extern "C"

// The layout of branch 2623 that the engine relies on: the size of every
// record it reads whole, and the offset of every slot the viewer calls or
// fills and every member it writes, as the engine's own headers of that
// branch place them on i686 and on x86_64. A member declared in the wrong
// place fails here, not in the engine.
#if defined(_WIN64)
#define CEF_LAYOUT(i686, x86_64) (x86_64)
#else
#define CEF_LAYOUT(i686, x86_64) (i686)
#endif
#define CEF_SIZE(type, i686, x86_64) \
  static_assert(sizeof(type) == CEF_LAYOUT(i686, x86_64), "size of " #type)
#define CEF_OFFSET(type, member, i686, x86_64)                   \
  static_assert(offsetof(type, member) == CEF_LAYOUT(i686, x86_64), \
                "offset of " #type "::" #member)

CEF_SIZE(cef_string_t, 12, 24);
CEF_OFFSET(cef_string_t, str, 0, 0);
CEF_OFFSET(cef_string_t, length, 4, 8);
CEF_OFFSET(cef_string_t, dtor, 8, 16);

CEF_SIZE(cef_base_t, 16, 32);
CEF_OFFSET(cef_base_t, size, 0, 0);
CEF_OFFSET(cef_base_t, add_ref, 4, 8);
CEF_OFFSET(cef_base_t, release, 8, 16);
CEF_OFFSET(cef_base_t, has_one_ref, 12, 24);

CEF_OFFSET(cef_main_args_t, instance, 0, 0);

CEF_SIZE(cef_settings_t, 192, 336);
CEF_OFFSET(cef_settings_t, size, 0, 0);
CEF_OFFSET(cef_settings_t, single_process, 4, 8);
CEF_OFFSET(cef_settings_t, no_sandbox, 8, 12);
CEF_OFFSET(cef_settings_t, multi_threaded_message_loop, 24, 40);
CEF_OFFSET(cef_settings_t, command_line_args_disabled, 32, 48);
CEF_OFFSET(cef_settings_t, log_severity, 116, 208);

CEF_SIZE(cef_browser_settings_t, 200, 304);
CEF_OFFSET(cef_browser_settings_t, size, 0, 0);
CEF_OFFSET(cef_browser_settings_t, windowless_frame_rate, 4, 8);
CEF_OFFSET(cef_browser_settings_t, javascript_access_clipboard, 124, 216);
CEF_OFFSET(cef_browser_settings_t, javascript_dom_paste, 128, 220);
CEF_OFFSET(cef_browser_settings_t, universal_access_from_file_urls, 140, 232);
CEF_OFFSET(cef_browser_settings_t, file_access_from_file_urls, 144, 236);
CEF_OFFSET(cef_browser_settings_t, local_storage, 168, 260);
CEF_OFFSET(cef_browser_settings_t, application_cache, 176, 268);
CEF_OFFSET(cef_browser_settings_t, webgl, 180, 272);

CEF_SIZE(cef_window_info_t, 56, 88);
CEF_OFFSET(cef_window_info_t, style, 16, 32);
CEF_OFFSET(cef_window_info_t, x, 20, 36);
CEF_OFFSET(cef_window_info_t, y, 24, 40);
CEF_OFFSET(cef_window_info_t, width, 28, 44);
CEF_OFFSET(cef_window_info_t, height, 32, 48);
CEF_OFFSET(cef_window_info_t, parent_window, 36, 56);

CEF_SIZE(cef_app_t, 36, 72);
CEF_OFFSET(cef_app_t, on_before_command_line_processing, 16, 32);
CEF_OFFSET(cef_app_t, on_register_custom_schemes, 20, 40);
CEF_OFFSET(cef_app_t, get_resource_bundle_handler, 24, 48);
CEF_OFFSET(cef_app_t, get_browser_process_handler, 28, 56);
CEF_OFFSET(cef_app_t, get_render_process_handler, 32, 64);

CEF_OFFSET(cef_scheme_registrar_t, add_custom_scheme, 16, 32);

CEF_SIZE(cef_scheme_handler_factory_t, 20, 40);
CEF_OFFSET(cef_scheme_handler_factory_t, create, 16, 32);

CEF_SIZE(cef_client_t, 76, 152);
CEF_OFFSET(cef_client_t, get_context_menu_handler, 16, 32);
CEF_OFFSET(cef_client_t, get_download_handler, 28, 56);
CEF_OFFSET(cef_client_t, get_drag_handler, 32, 64);
CEF_OFFSET(cef_client_t, get_find_handler, 36, 72);
CEF_SIZE(cef_rect_t, 16, 16);
CEF_SIZE(cef_find_handler_t, 20, 40);
CEF_OFFSET(cef_find_handler_t, on_find_result, 16, 32);
CEF_OFFSET(cef_client_t, get_display_handler, 24, 48);
CEF_OFFSET(cef_client_t, get_keyboard_handler, 52, 104);
CEF_OFFSET(cef_client_t, get_life_span_handler, 56, 112);
CEF_OFFSET(cef_client_t, get_load_handler, 60, 120);

CEF_SIZE(cef_display_handler_t, 44, 88);
CEF_OFFSET(cef_display_handler_t, on_title_change, 20, 40);
CEF_OFFSET(cef_display_handler_t, on_fullscreen_mode_change, 28, 56);

CEF_SIZE(cef_keyboard_handler_t, 24, 48);
CEF_OFFSET(cef_keyboard_handler_t, on_key_event, 20, 40);

CEF_SIZE(cef_key_event_t, 28, 28);
CEF_OFFSET(cef_key_event_t, type, 0, 0);
CEF_OFFSET(cef_key_event_t, modifiers, 4, 4);
CEF_OFFSET(cef_key_event_t, windows_key_code, 8, 8);
CEF_OFFSET(cef_key_event_t, is_system_key, 16, 16);
CEF_OFFSET(cef_key_event_t, character, 20, 20);
CEF_OFFSET(cef_key_event_t, focus_on_editable_field, 24, 24);

CEF_SIZE(cef_load_handler_t, 32, 64);
CEF_OFFSET(cef_load_handler_t, on_load_start, 20, 40);
CEF_OFFSET(cef_load_handler_t, on_load_end, 24, 48);

CEF_SIZE(cef_context_menu_handler_t, 32, 64);
CEF_OFFSET(cef_context_menu_handler_t, on_before_context_menu, 16, 32);

CEF_SIZE(cef_context_menu_params_t, 96, 192);

CEF_SIZE(cef_menu_model_t, 212, 424);
CEF_OFFSET(cef_menu_model_t, clear, 16, 32);
CEF_OFFSET(cef_menu_model_t, get_count, 20, 40);
CEF_OFFSET(cef_menu_model_t, remove_at, 68, 136);
CEF_OFFSET(cef_menu_model_t, get_command_id_at, 76, 152);
CEF_OFFSET(cef_menu_model_t, get_type_at, 104, 208);

CEF_SIZE(cef_drag_handler_t, 24, 48);
CEF_OFFSET(cef_drag_handler_t, on_drag_enter, 16, 32);

CEF_SIZE(cef_drag_data_t, 104, 208);
CEF_OFFSET(cef_drag_data_t, is_file, 32, 64);

CEF_SIZE(cef_download_handler_t, 24, 48);
CEF_OFFSET(cef_download_handler_t, on_before_download, 16, 32);
CEF_OFFSET(cef_download_handler_t, on_download_updated, 20, 40);

CEF_SIZE(cef_download_item_t, 84, 168);
CEF_OFFSET(cef_download_item_t, get_id, 60, 120);
CEF_OFFSET(cef_download_item_t, get_url, 64, 128);

CEF_OFFSET(cef_client_t, get_jsdialog_handler, 48, 96);

CEF_SIZE(cef_jsdialog_handler_t, 32, 64);
CEF_OFFSET(cef_jsdialog_handler_t, on_jsdialog, 16, 32);
CEF_OFFSET(cef_jsdialog_handler_t, on_before_unload_dialog, 20, 40);

CEF_SIZE(cef_jsdialog_callback_t, 20, 40);
CEF_SIZE(cef_task_t, 20, 40);
CEF_OFFSET(cef_task_t, execute, 16, 32);
CEF_OFFSET(cef_jsdialog_callback_t, cont, 16, 32);

CEF_SIZE(cef_before_download_callback_t, 20, 40);
CEF_OFFSET(cef_before_download_callback_t, cont, 16, 32);

CEF_SIZE(cef_download_item_callback_t, 28, 56);
CEF_OFFSET(cef_download_item_callback_t, cancel, 16, 32);
CEF_OFFSET(cef_client_t, get_request_handler, 68, 136);

CEF_SIZE(cef_request_handler_t, 76, 152);
CEF_OFFSET(cef_request_handler_t, on_before_browse, 16, 32);
CEF_OFFSET(cef_request_handler_t, on_open_urlfrom_tab, 20, 40);
CEF_OFFSET(cef_request_handler_t, on_render_process_terminated, 72, 144);

CEF_SIZE(cef_request_callback_t, 24, 48);
CEF_OFFSET(cef_request_callback_t, cont, 16, 32);
CEF_OFFSET(cef_request_callback_t, cancel, 20, 40);

CEF_SIZE(cef_life_span_handler_t, 36, 72);
CEF_OFFSET(cef_life_span_handler_t, on_before_popup, 16, 32);

// Handed to on_before_popup, which reads none of it.
CEF_SIZE(cef_popup_features_t, 68, 72);
CEF_OFFSET(cef_popup_features_t, additionalFeatures, 64, 64);

CEF_OFFSET(cef_browser_t, get_host, 16, 32);
CEF_OFFSET(cef_browser_t, stop_load, 48, 96);
CEF_OFFSET(cef_browser_t, get_main_frame, 68, 136);
CEF_OFFSET(cef_browser_t, get_focused_frame, 72, 144);

CEF_OFFSET(cef_browser_host_t, get_window_handle, 32, 64);
CEF_OFFSET(cef_browser_host_t, get_zoom_level, 48, 96);
CEF_OFFSET(cef_browser_host_t, set_zoom_level, 52, 104);
CEF_OFFSET(cef_browser_host_t, find, 72, 144);
CEF_OFFSET(cef_browser_host_t, stop_finding, 76, 152);
CEF_OFFSET(cef_browser_host_t, get_navigation_entries, 88, 176);

CEF_SIZE(cef_navigation_entry_t, 52, 104);
CEF_OFFSET(cef_navigation_entry_t, get_display_url, 24, 48);

CEF_SIZE(cef_navigation_entry_visitor_t, 20, 40);
CEF_OFFSET(cef_navigation_entry_visitor_t, visit, 16, 32);

CEF_SIZE(cef_frame_t, 112, 224);
CEF_OFFSET(cef_frame_t, load_url, 64, 128);
CEF_OFFSET(cef_frame_t, execute_java_script, 72, 144);
CEF_OFFSET(cef_frame_t, is_main, 76, 152);
CEF_OFFSET(cef_frame_t, get_identifier, 88, 176);
CEF_OFFSET(cef_frame_t, get_parent, 92, 184);
CEF_OFFSET(cef_frame_t, get_url, 96, 192);

CEF_OFFSET(cef_request_t, get_url, 20, 40);
CEF_OFFSET(cef_request_t, get_method, 28, 56);
CEF_OFFSET(cef_request_t, get_referrer_url, 40, 80);
CEF_OFFSET(cef_request_t, get_referrer_policy, 44, 88);
CEF_OFFSET(cef_request_t, get_header_map, 56, 112);
CEF_OFFSET(cef_request_t, get_transition_type, 88, 176);
CEF_SIZE(cef_request_t, 96, 192);

CEF_OFFSET(cef_response_t, set_status, 24, 48);
CEF_OFFSET(cef_response_t, set_status_text, 32, 64);
CEF_OFFSET(cef_response_t, set_mime_type, 40, 80);
CEF_OFFSET(cef_response_t, set_header_map, 52, 104);

CEF_SIZE(cef_resource_handler_t, 40, 80);
CEF_OFFSET(cef_resource_handler_t, process_request, 16, 32);
CEF_OFFSET(cef_resource_handler_t, get_response_headers, 20, 40);
CEF_OFFSET(cef_resource_handler_t, read_response, 24, 48);
CEF_OFFSET(cef_resource_handler_t, can_get_cookie, 28, 56);
CEF_OFFSET(cef_resource_handler_t, can_set_cookie, 32, 64);
CEF_OFFSET(cef_resource_handler_t, cancel, 36, 72);

CEF_OFFSET(cef_callback_t, cont, 16, 32);
