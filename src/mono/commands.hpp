// Monochrome commands, with their parameter descriptors: one include per
// command group.
#pragma once

#include "mono/chrome.hpp"
#include "mono/dither.hpp"
#include "mono/grayscale.hpp"
#include "mono/outline.hpp"
#include "mono/thin.hpp"
#include "mono/twotone.hpp"
