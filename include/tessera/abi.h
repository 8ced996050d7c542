/*
 * tessera binary interface: the records a script runtime hands to every
 * exported command, the status values, and the export signature.
 *
 * Plain C, usable from C and C++. On a 32-bit target every listed member sits
 * at its fixed byte offset (checked below); unlisted slots are reserved
 * padding that the library never reads. On a 64-bit target the same members
 * come in the same order with natural widths (pointers and handles 8 bytes).
 */
#ifndef TESSERA_ABI_H
#define TESSERA_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Calling conventions: exports are callee-cleans (stdcall) on 32-bit Windows,
 * the runtime's fetch functions are caller-cleans (cdecl). Elsewhere both are
 * the platform's default convention. */
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define TESSERA_CALL __stdcall
#define TESSERA_HOSTCALL __cdecl
#else
#define TESSERA_CALL
#define TESSERA_HOSTCALL
#endif

/* An opaque platform handle: device context, palette, window, brush, pen. */
typedef void* TesseraHandle;

/* The runtime's descriptor of one script variable. */
typedef struct VariableRecord {
  int16_t type;         /* +0: 4 means a variable of 32-bit integers */
  int16_t reserved0;    /* +2 */
  int32_t reserved1;    /* +4 */
  int32_t count;        /* +8: number of elements in the first dimension */
  int32_t reserved2[4]; /* +12 .. +27 */
  void* data;           /* +28: the address GetVariable returned */
} VariableRecord;

/* The runtime's record of one numbered screen. The library writes only
 * brush, pen and current_color. */
typedef struct ScreenRecord {
  int32_t reserved0;       /* +0 */
  int32_t width;           /* +4: picture width in pixels */
  int32_t height;          /* +8: picture height in pixels */
  int32_t palette_mode;    /* +12: 1 is an 8-bit palette screen */
  TesseraHandle memory_dc; /* +16: device context holding the buffer */
  uint8_t* pixels;         /* +20: first byte of the pixel buffer */
  int32_t reserved1[4];    /* +24 .. +39 */
  TesseraHandle palette;   /* +40: palette, or null */
  int32_t reserved2[2];    /* +44 .. +51 */
  TesseraHandle window;    /* +52: window showing the screen */
  int32_t reserved3[2];    /* +56 .. +63 */
  int32_t buffer_size;     /* +64: pixel buffer size in bytes */
  int32_t screen_type;     /* +68: 2 means repaint copies nothing */
  int32_t reserved4;       /* +72 */
  int16_t reserved5;       /* +76 */
  int16_t update_flag;     /* +78: 0 means repaints do nothing */
  int32_t window_width;    /* +80: visible client area width */
  int32_t window_height;   /* +84: visible client area height */
  int32_t reserved6;       /* +88 */
  int32_t view_x;          /* +92: horizontal scroll offset */
  int32_t view_y;          /* +96: vertical scroll offset */
  int32_t reserved7[11];   /* +100 .. +143 */
  TesseraHandle brush;     /* +144: solid brush of the current colour */
  TesseraHandle pen;       /* +148: solid pen of the current colour */
  int32_t reserved8[2];    /* +152 .. +159 */
  uint32_t current_color;  /* +160: GDI colour value (red in the low byte) */
} ScreenRecord;

typedef void*(TESSERA_HOSTCALL* TesseraGetVariableFn)(void);
typedef int32_t(TESSERA_HOSTCALL* TesseraGetIntFn)(void);
typedef int32_t(TESSERA_HOSTCALL* TesseraGetIntOrFn)(int32_t fallback);
typedef char*(TESSERA_HOSTCALL* TesseraGetStringFn)(void);
typedef ScreenRecord*(TESSERA_HOSTCALL* TesseraGetScreenFn)(int32_t id);

/* The runtime's record handed to every command. */
typedef struct HostInfo {
  void* reserved0;                  /* +0 */
  int32_t* error_location;          /* +4: non-zero after a failed fetch */
  void* reserved1;                  /* +8 */
  char* scratch_text;               /* +12: runtime-owned text buffer */
  VariableRecord** last_variable;   /* +16: record of the last variable */
  int32_t* active_screen_id;        /* +20: id of the active screen */
  void* reserved2[4];               /* +24 .. +39 */
  TesseraGetVariableFn GetVariable; /* +40 */
  TesseraGetIntFn GetInt;           /* +44 */
  TesseraGetIntOrFn GetIntOr;       /* +48 */
  TesseraGetStringFn GetString;     /* +52 */
  void* reserved3[4];               /* +56 .. +71 */
  TesseraGetScreenFn GetScreen;     /* +72 */
} HostInfo;

/* Status values returned to the runtime. A non-zero error location is
 * passed through as it stands. */
enum TesseraStatus {
  TESSERA_DONE = 0,
  TESSERA_UNSUITABLE = -1,       /* palette screen, wrong variable, no result */
  TESSERA_SIZE_MISMATCH = -2,    /* sizes do not fit */
  TESSERA_NO_MEMORY = -3,        /* working memory not available */
  TESSERA_SOURCE_IS_ACTIVE = -4, /* the source is the active screen */
  TESSERA_SIZE_BELOW_ONE = -5,   /* a size parameter below 1 */
  TESSERA_ESCAPED = -27          /* stopped by the Escape key */
};

/* Type flag of an integer-array variable. */
#define TESSERA_INT_ARRAY_TYPE 4

/* Every export: int32_t Name(HostInfo*, int32_t, int32_t, int32_t). */
typedef int32_t(TESSERA_CALL* TesseraCommandFn)(HostInfo* host, int32_t, int32_t, int32_t);

#if defined(__cplusplus)
#define TESSERA_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define TESSERA_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
TESSERA_STATIC_ASSERT(offsetof(HostInfo, error_location) == 4, "HostInfo +4");
TESSERA_STATIC_ASSERT(offsetof(HostInfo, scratch_text) == 12, "HostInfo +12");
TESSERA_STATIC_ASSERT(offsetof(HostInfo, last_variable) == 16, "HostInfo +16");
TESSERA_STATIC_ASSERT(offsetof(HostInfo, active_screen_id) == 20, "HostInfo +20");
TESSERA_STATIC_ASSERT(offsetof(HostInfo, GetVariable) == 40, "HostInfo +40");
TESSERA_STATIC_ASSERT(offsetof(HostInfo, GetInt) == 44, "HostInfo +44");
TESSERA_STATIC_ASSERT(offsetof(HostInfo, GetIntOr) == 48, "HostInfo +48");
TESSERA_STATIC_ASSERT(offsetof(HostInfo, GetString) == 52, "HostInfo +52");
TESSERA_STATIC_ASSERT(offsetof(HostInfo, GetScreen) == 72, "HostInfo +72");

TESSERA_STATIC_ASSERT(offsetof(VariableRecord, type) == 0, "VariableRecord +0");
TESSERA_STATIC_ASSERT(offsetof(VariableRecord, count) == 8, "VariableRecord +8");
TESSERA_STATIC_ASSERT(offsetof(VariableRecord, data) == 28, "VariableRecord +28");

TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, width) == 4, "ScreenRecord +4");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, height) == 8, "ScreenRecord +8");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, palette_mode) == 12, "ScreenRecord +12");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, memory_dc) == 16, "ScreenRecord +16");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, pixels) == 20, "ScreenRecord +20");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, palette) == 40, "ScreenRecord +40");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, window) == 52, "ScreenRecord +52");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, buffer_size) == 64, "ScreenRecord +64");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, screen_type) == 68, "ScreenRecord +68");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, update_flag) == 78, "ScreenRecord +78");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, window_width) == 80, "ScreenRecord +80");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, window_height) == 84, "ScreenRecord +84");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, view_x) == 92, "ScreenRecord +92");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, view_y) == 96, "ScreenRecord +96");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, brush) == 144, "ScreenRecord +144");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, pen) == 148, "ScreenRecord +148");
TESSERA_STATIC_ASSERT(offsetof(ScreenRecord, current_color) == 160, "ScreenRecord +160");
#endif

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_ABI_H */
