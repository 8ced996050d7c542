/* Calls one exported command the way a runtime does: RRGGBB_to_RGB shortens
 * the colour text "ff0000" to "f00" and returns -1. Exits 0 when it did. */
#include <stdio.h>
#include <string.h>

#include <tessera/abi.h>
#include <tessera/commands.h>
#include <tessera/hooks.h>

static int32_t error_location = 0;
static int32_t active_screen = 0;
/* Writable storage, not a literal, because the command shortens the text in place. */
static char colour[8] = "ff0000";
static VariableRecord colour_record;
static VariableRecord* last_variable = NULL;
static char scratch[64];

static void* TESSERA_HOSTCALL get_variable(void) {
  /* Noted before the text is returned, so that a reader of host.last_variable finds the type and
     size belonging to this text. */
  last_variable = &colour_record;
  return colour;
}
static int32_t TESSERA_HOSTCALL get_int(void) { return 0; }
static int32_t TESSERA_HOSTCALL get_int_or(int32_t fallback) { return fallback; }
static char* TESSERA_HOSTCALL get_string(void) { return scratch; }
static ScreenRecord* TESSERA_HOSTCALL get_screen(int32_t id) {
  (void)id;
  return NULL;
}

int main(void) {
  HostInfo host;
  /* Members not assigned below stay zero, so the ones left out hold no stray pointers. */
  memset(&host, 0, sizeof host);
  colour_record.type = 1;
  colour_record.count = (int32_t)sizeof colour;
  colour_record.data = colour;
  host.error_location = &error_location;
  host.scratch_text = scratch;
  host.last_variable = &last_variable;
  host.active_screen_id = &active_screen;
  host.GetVariable = get_variable;
  host.GetInt = get_int;
  host.GetIntOr = get_int_or;
  host.GetString = get_string;
  host.GetScreen = get_screen;
  tessera_set_platform_hooks(NULL);
  const int32_t status = RRGGBB_to_RGB(&host, 0, 0, 0);
  printf("RRGGBB_to_RGB: %d, %s\n", (int)status, colour);
  /* Both are required: the return value alone would not show that the text was changed, nor the
     text that -1 came back. */
  return status == -1 && strcmp(colour, "f00") == 0 ? 0 : 1;
}
