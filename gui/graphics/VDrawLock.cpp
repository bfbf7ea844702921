/*
 * Defines the single mutex behind which threads take turns drawing.
 */
#include "gui/graphics/VDrawLock.h"

VMutex drawingLock;
