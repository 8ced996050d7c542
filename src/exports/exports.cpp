// The exported entry points, one per row of commands.def. Each passes the
// runtime's record to the command's front; the other three arguments are
// ignored. Nothing else of the library is visible outside it.
#include <tessera/abi.h>

#include "exports/commands.hpp"

#define TESSERA_COMMAND(name, family, params, abort, traits, summary)               \
  extern "C" __attribute__((visibility("default"))) std::int32_t TESSERA_CALL name( \
      HostInfo* host, std::int32_t, std::int32_t, std::int32_t) noexcept {          \
    return tessera::name(host);                                                     \
  }
#include "exports/commands.def"
#undef TESSERA_COMMAND
