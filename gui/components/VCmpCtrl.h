// The control records a register-bound component may carry: the visibility and enable conditions
// (with their security grades) and the extended control. Their contents and reading come with the
// control layer; until then no component has one and the component base's answers hold (shown,
// enabled, no guards).
#pragma once

#include "gui/base/VMemCtrl.h"

class VRegGradeCtrl : public VKvGui {};

class VCmpExCtrl : public VKvGui {};
