// Every command front, with its parameter descriptors.
#pragma once

#include "tableart/commands.hpp"
