/*
 * Defines the program's single copy of the key flags, initially none.
 */
#include "panel/PanelKeyFlags.h"

std::uint8_t PanelKeyFlags = 0;
