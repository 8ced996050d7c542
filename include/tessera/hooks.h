/*
 * Hooks through which a runtime that hosts tessera on a portable platform
 * supplies the window side of its screens: repaints, window messages (the
 * progress-bar step), the Escape key, the foreground window and the yield,
 * and tells the library how large its variables are.
 *
 * All hooks are optional; a null hook does nothing (repaint, message, yield),
 * reads as "key up" / "no window" (escape, foreground) or as "capacity
 * unknown" (capacity).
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

typedef struct TesseraPlatformHooks {
  void* context; /* passed to every hook */
  void (*repaint)(void* context, const TesseraRepaintEvent* event);
  void (*message)(void* context, TesseraHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
  int (*escape_down)(void* context);                 /* non-zero: Escape is down */
  TesseraHandle (*foreground_window)(void* context); /* the window in front */
  void (*yield)(void* context);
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
