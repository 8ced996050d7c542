// Effect commands, with their parameter descriptors: one include per command
// group.
#pragma once

#include "effect/bokeh.hpp"
#include "effect/glow.hpp"
#include "effect/mosaic.hpp"
#include "effect/motion.hpp"
#include "effect/oilpaint.hpp"
#include "effect/tone.hpp"
