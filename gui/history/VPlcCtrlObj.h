// PLC-control actions: the PLC drives the panel through one register each. An action watches its
// register in every main-loop pass and acts on a change of its value (some codes while a bit is
// set, or after a base screen opened): base-screen switches, prints, the backlight, macros, sounds,
// the screen capture and word-block copies between the PLC and the panel's word spaces; several
// acknowledge by writing their register back. Main loop only.
#pragma once

#include <cstdint>

#include "gui/history/VBackCmpBase.h"
#include "gui/registers/VRegAddr.h"

// One action's record as the project file holds it.
struct PlcCtrlObjRecord {
  static constexpr int kSize = VRegAddr::kSize + 8;
  VRegAddr reg;
  int32_t code = 0;
  int32_t param = 0;
};

// The function codes.
enum PlcCtrlFuncCode : int32_t {
  kPlcSwitchBase = 0,
  kPlcPrintWin = 1,
  kPlcReportBase = 2,
  kPlcBlock4 = 3,
  kPlcLightOff = 4,
  kPlcLightOffAck = 5,
  kPlcPrintScreen = 6,
  kPlcMacroOnChange = 7,
  kPlcLightOn = 8,
  kPlcLightOnAck = 9,
  kPlcMacroOnSet = 10,
  kPlcMacroOnClear = 11,
  kPlcMacroWhileSet = 12,
  kPlcBlock6 = 13,
  kPlcSoundOnSet = 14,
  kPlcSoundOnClear = 15,
  kPlcSoundOnChange = 16,
  kPlcSoundOnSetAck = 17,
  kPlcSoundOnClearAck = 18,
  kPlcMacroOnSetAck = 19,
  kPlcMacroOnClearAck = 20,
  kPlcCapture = 21,
  kPlcSwitchBaseNonZero = 22,
};

class VPlcCtrlObj : public VBackCmpBase {
 public:
  VPlcCtrlObj() { state = 1; }

  int32_t code = 0;
  int32_t param = 0;
  uint32_t lastValue = 0;  // 0 at load: a non-zero register acts in the first pass

  // Bit 0 is set whenever a base screen opens and cleared at the end of every pass over the
  // actions: the report of the base screen's number waits for it.
  inline static uint32_t plcCtlSign = 0;

  static VPlcCtrlObj* pPlcCtrlTab;  // in record order
  static uint32_t plc_ctrl_amount;

  // The PLC-control section at a file offset: a count, then that many record offsets. An earlier
  // table is freed first; each action joins the actions' background list.
  static void initPlcCtrlList(int offset);
  // One record at a file offset.
  void init(int offset);
  // One pass over every action in table order, then plcCtlSign bit 0 cleared.
  static void refreshPlcCtrl();
  // Destroys every action, the last first.
  static void freePlcCtrlTab();

  // Looks at the register and acts: 1 when a changed value was acted on or a block command ran.
  int updatePlcCtrlStatus();
  // The actions of the codes that act on the remembered value.
  void exePlcCtrlFunc() const;
  // The word-block command of codes 3 and 13 from the register block's bytes (`bytes` of them).
  void exePlcCtrlFuncPlcCtl(const void* block, size_t bytes) const;
  // The print request word of the print codes.
  uint32_t GetFormPrtParam() const;

 private:
  // Element 0 of the register as a value of its width (a bit as 0 or 1); 0 while never read.
  uint32_t readValue() const;
  // One element of v written to the register i elements after the watched one (request code 5).
  int writeElement(int i, uint32_t v) const;
  void runMacro() const;
  void playSound() const;
  void switchLightOn() const;
};
