// Shape-drawing commands, with their parameter descriptors.
#pragma once

#include "draw/frames.hpp"
#include "draw/shapes.hpp"
