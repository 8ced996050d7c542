// Colour-text commands, with their parameter rows.
#pragma once

#include "colortext/colortext.hpp"
