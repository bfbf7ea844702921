// The component side of the operation log: the detail of an action and the line queued with the
// operator-account service.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gui/components/VCmpCtrl.h"
#include "gui/components/VCmpMessage.h"
#include "gui/graphics/VCharset.h"
#include "gui/graphics/VText.h"
#include "gui/services/VAppendGlobSettings.h"
#include "gui/services/VAuthUserInf.h"
#include "gui/services/VRecOper.h"

namespace {

constexpr int kEntryUnits = 4096;

}  // namespace

void VCmpMessage::connectLoadHooks() {
  // Anti-aliased text once the settings carry "alph"; a run never turns it off again.
  settingsHooks.textAlphaOn = [] { VTxtAlphaInf::flag |= 1u; };
}

bool VCmpMessage::isSecretValue() const { return false; }

bool VCmpMessage::logsOperations() const {
  return exCtrl != nullptr && (exCtrl->flags & VCmpExCtrl::kOperLog) && VRecOper::Instance().hasLog();
}

int VCmpMessage::recDetail(const char* text) {
  if (!logsOperations()) return 0;
  const size_t n = text != nullptr ? strnlen(text, kOpDetailSize - 1) : 0;
  // A typed password never reaches the log: only its brackets stay.
  const bool secret = isSecretValue();
  for (size_t i = 0; i < n; ++i) opDetail[i] = secret && text[i] != '(' && text[i] != ')' ? '*' : text[i];
  opDetail[n] = 0;
  return 1;
}

int VCmpMessage::recOper() {
  if (!logsOperations()) return 0;
  std::vector<uint16_t> entry(kEntryUnits, 0);
  int n = 0;
  if (exCtrl->logText != nullptr)
    n = std::clamp(exCtrl->logText->loadText(entry.data(), kEntryUnits), 0, kEntryUnits);
  const int detail = std::min(static_cast<int>(strnlen(opDetail, kOpDetailSize - 1)), kEntryUnits - n);
  if (detail > 0) CvtCsvAsc2Unic(reinterpret_cast<const uint8_t*>(opDetail), entry.data() + n, detail);
  VAuthUserInf::Instance().recOper(entry.data(), n + detail);
  clrOperDetail();
  return 1;
}
