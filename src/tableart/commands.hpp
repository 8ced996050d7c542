// Table-art commands, with their parameter rows: one include per command
// group.
#pragma once

#include "tableart/census.hpp"
#include "tableart/direct.hpp"
#include "tableart/merged.hpp"
#include "tableart/span.hpp"
