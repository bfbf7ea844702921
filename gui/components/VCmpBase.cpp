#include "gui/components/VCmpBase.h"

#include "gui/base/VSysInfo.h"
#include "gui/graphics/VFont.h"
#include "gui/screen/VKvHmiScr.h"
#include "shared/byteio.h"

VCmpBase::VCmpBase() : VCmpBase(VManageWindow::CurOperMWin(nullptr)) {}

VCmpBase::VCmpBase(VManageWindow* owner) {
  parent = owner;
  flags = kShown;
}

VCmpBase::VCmpBase(int recordOffset) : VCmpBase() {
  uint8_t b[8];
  if (recordOffset > 0 && readProjectAt(static_cast<uint32_t>(recordOffset), b, sizeof b) == sizeof b) {
    frame = VRect::fromEdges(byteio::get_i16le(b), byteio::get_i16le(b + 2), byteio::get_i16le(b + 4),
                             byteio::get_i16le(b + 6));
    localRect = VRect(0, 0, frame.width(), frame.height());
  }
  this->recordOffset = recordOffset;
}

VCmpBase::~VCmpBase() { remove(); }

void VCmpBase::initObjMem() {
  if (image.data != nullptr || !isCmpDataValid() || !isVisible()) return;
  image.init(frame.width(), frame.height() + 4, system_info.colorBits, 0);
}

const VRect* VCmpBase::getDirtyRect(int i) { return i <= 0 ? &frame : nullptr; }

void VCmpBase::inverseDispMemEx(VMemory&) {}
int VCmpBase::getCommServerID(unsigned int*) { return 0; }
void VCmpBase::setWinComBufIndex(VWinCommBuf*, int) {}
void VCmpBase::display() {}
int VCmpBase::updateVideoCmp(VideoMode) { return 0; }
int VCmpBase::isKeyMatch(int) const { return 0; }
int VCmpBase::isWinCtlBar() const { return 0; }
int VCmpBase::zoomCmpRect(const VRect&, const VRect&) { return 1; }
int VCmpBase::isEnable() const { return 1; }
int VCmpBase::isShow() const { return 1; }
int VCmpBase::hasForbidSign() const { return 0; }
int VCmpBase::minPressTime() const { return 0; }
int VCmpBase::maxConfirmTime() const { return 0; }
int VCmpBase::minOpTmVal() const { return 0; }
int VCmpBase::runMultiImg() { return 0; }
int VCmpBase::dispState(int) { return 0; }
VImage* VCmpBase::getImageBuf(int) { return nullptr; }
int VCmpBase::isRefreshCmp() { return 0; }
int VCmpBase::checkRegOffset() { return 0; }

VOpConfirmCtrl VCmpBase::getOpCnfmInf() const {
  VOpConfirmCtrl c;
  c.remaining = maxConfirmTime() * 10;
  c.window = ownerWin() != nullptr ? ownerWin()->winNo() : -1;
  c.component = const_cast<VCmpBase*>(this);
  c.touchPoint = curMsg.point().packed();
  return c;
}

void VCmpBase::insert(VListHead* list) {
  cmpNode.unlink();
  list->addBack(&cmpNode);
}

void VCmpBase::remove() { cmpNode.unlink(); }

void VCmpBase::adjustLocalRect() {
  frame = localRect;
  localRect = VRect(0, 0, frame.width(), frame.height());
}

int VCmpBase::buttonDowningCmp(int& beep) {
  const int r = dealButtonDown();
  if (r == 0) return 0;
  beep |= r;
  return 1;
}
