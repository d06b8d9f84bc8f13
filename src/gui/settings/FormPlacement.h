#pragma once

// The placement helpers live with the views, which every window area links.
#include "gui/views/FormPlacement.h"
