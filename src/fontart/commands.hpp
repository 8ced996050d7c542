// Font-art commands, with their parameter rows: one include per command
// group.
#pragma once

#include "fontart/direct.hpp"
#include "fontart/fontart.hpp"
#include "fontart/selector.hpp"
