/*
 * Hooks through which a runtime that hosts tessera on a portable platform
 * supplies the window side of its screens: repaints, window messages (the
 * progress-bar step), the Escape key, the foreground window and the yield,
 * the drawing state of each screen's memory context, the folder dialog, and
 * tells the library how large its variables are.
 *
 * All hooks are optional; a null hook does nothing (repaint, message, yield),
 * reads as "key up" / "no window" (escape, foreground), "capacity unknown"
 * (capacity) or a cancelled dialog (folder), and without a draw_state hook
 * every screen shares one drawing state.
 */
#ifndef TESSERA_HOOKS_H
#define TESSERA_HOOKS_H

#include <stdint.h>

#include <tessera/abi.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One copy from a screen's buffer to its window, or (copied == 0) a repaint
 * that took the window context but copied nothing (screen type 2). */
typedef struct TesseraRepaintEvent {
  const ScreenRecord* screen;
  int32_t whole;                       /* 1: Screen_Repaint, 0: Screen_Repaint_Rect */
  int32_t copied;                      /* 0 when nothing was copied */
  int32_t src_x, src_y, width, height; /* block of the buffer copied */
  int32_t dst_x, dst_y;                /* where it lands in the window */
} TesseraRepaintEvent;

/* The drawing state of one screen's memory context, kept by the runtime for
 * the library (one per screen, alive as long as the screen). A runtime starts
 * it as a colour set leaves it: fill_mode 1, background_mode 1, background
 * colour 0xFFFFFF, text colour 0, position (0, 0), no pen and no brush
 * selected (null: the context's own black pen and white brush). */
typedef struct TesseraDrawState {
  int32_t fill_mode;         /* 1 alternate (even-odd), 2 winding (non-zero) */
  int32_t background_mode;   /* 1 transparent, 2 opaque */
  uint32_t background_color; /* GDI colour value (red in the low byte) */
  uint32_t text_color;       /* GDI colour value */
  int32_t x, y;              /* current position of move-to and line-to */
  TesseraHandle pen;         /* selected pen, or null */
  TesseraHandle brush;       /* selected brush, or null */
} TesseraDrawState;

/* One folder dialog. title and initial are NUL-terminated bytes as the
 * script gave them (Windows code page 932); initial is empty for none. The
 * hook writes the chosen folder, NUL-terminated, into path (path_size bytes
 * at most, NUL included). */
typedef struct TesseraFolderRequest {
  TesseraHandle owner; /* window of the active screen */
  const char* title;
  const char* initial;
  char* path;
  uint32_t path_size;
} TesseraFolderRequest;

/* Answers of the folder hook. */
enum TesseraFolderAnswer {
  TESSERA_FOLDER_CHOSEN = 0, /* path holds the folder */
  TESSERA_FOLDER_CANCELLED = 1,
  TESSERA_FOLDER_NO_PATH = 2 /* no file-system path that fits path_size */
};

typedef struct TesseraPlatformHooks {
  void* context; /* passed to every hook */
  void (*repaint)(void* context, const TesseraRepaintEvent* event);
  void (*message)(void* context, TesseraHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
  int (*escape_down)(void* context);                 /* non-zero: Escape is down */
  TesseraHandle (*foreground_window)(void* context); /* the window in front */
  void (*yield)(void* context);
  TesseraDrawState* (*draw_state)(void* context, const ScreenRecord* screen);   /* the screen's state */
  int32_t (*choose_folder)(void* context, const TesseraFolderRequest* request); /* a TesseraFolderAnswer */
} TesseraPlatformHooks;

/* Installs the hooks (copied); null restores the defaults. */
void tessera_set_platform_hooks(const TesseraPlatformHooks* hooks);

/* Capacity in bytes of the variable whose data starts at data, or -1 when the
 * runtime cannot tell. With a capacity known, commands refuse writes and reads
 * that would leave the variable. */
typedef int64_t (*TesseraCapacityQuery)(void* context, const void* data);

/* Installs the capacity query; null means capacities are unknown. */
void tessera_set_capacity_query(TesseraCapacityQuery query, void* context);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_HOOKS_H */
