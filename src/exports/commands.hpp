// Every command front, with its parameter descriptors.
#pragma once

#include "color/commands.hpp"
#include "colortext/commands.hpp"
#include "draw/commands.hpp"
#include "edge/commands.hpp"
#include "effect/commands.hpp"
#include "filter/commands.hpp"
#include "fontart/commands.hpp"
#include "host/folder.hpp"
#include "host/sort.hpp"
#include "mono/commands.hpp"
#include "tableart/commands.hpp"
