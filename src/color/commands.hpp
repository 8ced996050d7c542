// Colour-tool commands, with their parameter descriptors: one include per
// command group.
#pragma once

#include "color/hls.hpp"
#include "color/mixing.hpp"
#include "color/reduce.hpp"
