// Edge commands, with their parameter descriptors: one include per command
// group.
#pragma once

#include "edge/canny.hpp"
#include "edge/diff.hpp"
#include "edge/laplacian.hpp"
#include "edge/log.hpp"
#include "edge/mean.hpp"
#include "edge/sobel.hpp"
