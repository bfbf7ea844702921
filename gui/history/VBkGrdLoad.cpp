/*
 * Holds the directory words of the open project and the two tables of function pointers through
 * which loading and the main loop reach the background object classes. installBkGrdHooks fills
 * both tables in one go, so the callers need no link to the classes themselves.
 */
#include "gui/history/VBkGrdLoad.h"

#include "gui/history/VAlarmObj.h"
#include "gui/history/VBackCmpBase.h"
#include "gui/history/VDiagramObj.h"
#include "gui/history/VEventObj.h"
#include "gui/history/VPlcCtrlObj.h"
#include "shared/byteio.h"

VBkGrdDirectory bkgrd_directory;
BkGrdLoadHooks bkGrdLoadHooks;
BkGrdLoopHooks bkGrdLoopHooks;

void VBkGrdDirectory::decode(const uint8_t* p) {
  // Word i sits at byte 4 * i: the alarm list offset, words[3], comes from bytes 12 to 15, low
  // byte first.
  for (size_t i = 0; i < 7; ++i) words[i] = byteio::get_i32le(p + 4 * i);
}

void installBkGrdHooks() {
  bkGrdLoadHooks.initBkCmpComBuf = VBackCmpBase::initBkCmpComBuf;
  bkGrdLoadHooks.bkCmpBlockEnrol = VBackCmpBase::bkCmpBlockEnrol;
  bkGrdLoopHooks.bkCmpBlockComm = VBackCmpBase::bkCmpBlockComm;
  bkGrdLoadHooks.initBkGraphList = VDiagramObj::initBkGraphList;
  bkGrdLoadHooks.backcmpThreadFunc = VDiagramObj::backcmpThreadFunc;
  bkGrdLoopHooks.refreshHolder = VDiagramObj::refreshHolder;
  bkGrdLoadHooks.initPlcCtrlList = VPlcCtrlObj::initPlcCtrlList;
  bkGrdLoadHooks.initAlarmList = VAlarmObj::initAlarmList;
  bkGrdLoopHooks.refreshAlarmList = VAlarmObj::refreshAlarmList;
  bkGrdLoopHooks.refreshPlcCtrl = VPlcCtrlObj::refreshPlcCtrl;
  bkGrdLoadHooks.initEventList = VEventObj::initEventList;
  bkGrdLoadHooks.initExStore = VEventObj::initExStoreFrom;
  bkGrdLoadHooks.readEventLogInfo = VEventObj::readEventLogInfoHook;
  bkGrdLoopHooks.refreshEventRecord = VEventObj::refreshEventRecord;
}
