// The event stores: the ring of event records kept across restarts in battery SRAM (VRwEvt) and in
// a hold file on the SD card or a USB disk (VUsbEvt), which also appends a CSV line for every
// change. The main loop posts each change of a record to a queue; the store thread writes it into
// both stores and brings each in line with the memory ring. One store operation at a time per
// store: the thread's writes and the main loop's clear take the store's own mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "gui/base/VMemCtrl.h"
#include "gui/history/VEventObj.h"
#include "gui/history/VHoldImage.h"
#include "gui/services/VUsbMem.h"

class VCsvEvent;

// The memory ring's control: its count and the slot after its newest record.
struct VEvtCtrlInfo {
  uint32_t count = 0;
  uint32_t next = 0;
  bool operator==(const VEvtCtrlInfo&) const = default;
};

// One queued change.
struct EvtStoreItem {
  static constexpr uint32_t kTrueTypeText = 1u << 4;
  int32_t slot = 0;
  int32_t position = 0;  // 0 a new record, else its distance from the newest + 1
  int32_t mode = 0;      // 0 trigger, 1 acknowledge, 2 recover
  VEvtCtrlInfo ctrl;
  uint32_t flags = 0;  // the record's flags, and kTrueTypeText
};

class VEvtStore : public VKvGui {
 public:
  // Fills ring from slot 0, oldest first; the records loaded.
  virtual int load(VEventRecord* ring) = 0;
  // Writes one changed record: non-zero when written.
  virtual int store(const VEventRecord& record, int position, int mode, uint32_t flags) = 0;
  // Brings the store in line with the memory ring at that control: non-zero when in line.
  virtual int check(const VEvtCtrlInfo& ctrl, const VEventRecord* ring) = 0;
  virtual int isValid() const = 0;
  virtual int clear() = 0;
  virtual VCsvEvent* csv() const { return nullptr; }
  ~VEvtStore() override = default;

  std::mutex& lock() { return m_; }

 private:
  std::mutex m_;
};

// The ring in battery SRAM behind the recipe words of settings word 31, its capacity settings word
// 30 cut to the SRAM; LW 10015 the count, LW 10018 the next slot.
class VRwEvt : public VEvtStore {
 public:
  // The settings words from the loaded settings block.
  VRwEvt();
  VRwEvt(int32_t recipeWords, int32_t configured) : r_(recipeWords), configured_(configured) {}

  int load(VEventRecord* ring) override;
  // An older record (position above 0) is written only over the slot that holds the same record
  // (event, sequence number, trigger time); else nothing is written and it gives 1, for the check.
  int store(const VEventRecord& record, int position, int mode, uint32_t flags) override;
  // Compares its count and newest record with the memory ring's at the control; when they differ,
  // its ring becomes the newest records of the memory ring.
  int check(const VEvtCtrlInfo& ctrl, const VEventRecord* ring) override;
  int isValid() const override { return capacity() > 0 ? 1 : 0; }
  int clear() override;

  // Computed at every call: the SRAM of the model and the two settings words.
  int32_t capacity() const;
  uint32_t count() const;
  uint32_t next() const;

 private:
  void setCounters(uint32_t count, uint32_t next) const;
  bool readSlot(int32_t s, VEventRecord* out) const;
  bool writeSlot(int32_t s, const VEventRecord& r) const;

  int32_t r_ = 0;
  int32_t configured_ = 0;
};

// The hold file: head, control {count, next}, 1,024 slots; with a CSV companion a line per change.
class VUsbEvt : public VEvtStore {
 public:
  // csvRecord above 0: the CSV settings of the companion, on the head's medium.
  VUsbEvt(const VFileStoreHead& head, int csvRecord);
  ~VUsbEvt() override;

  int load(VEventRecord* ring) override;
  int store(const VEventRecord& record, int position, int mode, uint32_t flags) override;
  int check(const VEvtCtrlInfo& ctrl, const VEventRecord* ring) override;
  int isValid() const override;
  int clear() override;
  VCsvEvent* csv() const override { return csv_.get(); }

  const VFileStoreHead& head() const { return head_; }
  // The CSV line of a change: the mode byte, then the event's text as the file's encoding wants
  // it. The bytes into out; their characters into *chars.
  static size_t csvLine(const VEventRecord& record, int mode, uint32_t flags, bool unicode, uint8_t* out,
                        size_t room, int* chars);
  // Whole records a read of `got` bytes behind the head holds.
  static int64_t wholeRecords(int64_t got) { return got < 8 ? 0 : (got - 8) / 32; }

 private:
  bool present() const;
  bool folder(VUsbMem* f) const;
  bool readCtrl(EventHoldImage::Ctrl* c);
  int writeCtrl(uint32_t count, uint32_t next);

  VFileStoreHead head_;
  std::unique_ptr<VCsvEvent> csv_;
};
