#include "gui/media/VideoCtrl.h"

VideoCtrl* videoCtl = nullptr;
