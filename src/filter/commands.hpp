// Smoothing, sharpening and correction commands, with their parameter
// descriptors: one include per command group.
#pragma once

#include "filter/blur.hpp"
#include "filter/diff.hpp"
#include "filter/edgekeep.hpp"
#include "filter/jpeg.hpp"
#include "filter/line.hpp"
#include "filter/mean.hpp"
#include "filter/rank.hpp"
#include "filter/sharpen.hpp"
