/* Compiles the binary interface as plain C. Built for the host and, by the
 * build script, for a 32-bit target, where the offset checks apply. */
#include <tessera/abi.h>
#include <tessera/hooks.h>

int tessera_abi_check(void) { return (int)sizeof(HostInfo) + (int)sizeof(ScreenRecord); }
