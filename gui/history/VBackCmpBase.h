// The base of the background objects (PLC-control actions, alarms, events, trend samplers): the
// project-wide objects that live for the whole run, independent of any window. Every register they
// watch is gathered into one register buffer per communication server, read with one block
// request per server in each main-loop pass, before the objects look at their values in the same
// pass.
//
// Threads: building, enrolling and refreshing the buffers, and readAddressData, belong to the main
// loop. The sampling thread and the chart printer read slots of the same buffers while the main
// loop refreshes them; they copy a slot with readComBufLocked, which takes the buffer's lock that
// every refresh holds while it writes the data area.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "gui/base/VMemCtrl.h"
#include "gui/regcomm/VCommParts.h"
#include "gui/regcomm/VWinCommBuf.h"

class VBackCmpBase : public VKvGui {
 public:
  // Server tags that one object may report.
  static constexpr int kMaxTags = 16;
  // The key of the background objects' block items (window numbers are 0 and up).
  static constexpr int kBlockKey = -1;

  // Fields in their fixed order. Every subclass constructor sets the state word to 1.
  uint32_t state = 0;
  VCommParts* mainReg = nullptr;
  VCommParts* secondReg = nullptr;  // the sampler's trigger register
  uint32_t spare = 0;

  VBackCmpBase() = default;
  VBackCmpBase(const VBackCmpBase&) = delete;
  VBackCmpBase& operator=(const VBackCmpBase&) = delete;

  // The virtual operations in slot order. The destructors delete both register parts.
  ~VBackCmpBase() override;
  // The main and the second register take the next slot of the buffer of their server among the
  // n buffers.
  virtual void setWinComBufIndex(VWinCommBuf* bufs, int n);
  // For the main, then the second register (those present): marks it for a slot and writes its
  // server tag to the next entry of ids. The count written; at most kMaxTags.
  virtual int getCommServerID(unsigned int* ids);

  // The main register from the 16-byte address at a file offset of the project, with the address
  // unit rule.
  void initBackCmpBase(int offset);
  // The rule for a main register read by a subclass: the panel's indexed recipe, recipe and local
  // word types (251, 253, 255) count addresses in 2-byte units.
  static void applyAddrUnitRule(VCommParts& reg);

  VCommParts* theReg() { return mainReg; }
  const VCommParts* theReg() const { return mainReg; }
  // The main register's value from its slot into out (at most outSize bytes: the head of a longer
  // register); 1 when the slot's status byte says valid (1), else 0. 0 and out untouched without a
  // main register or a slot.
  int readAddressData(void* out, size_t outSize) const;
  // Into a value or an array, with its size as the room.
  template <class T>
  int readAddressData(T& out) const {
    static_assert(!std::is_pointer_v<T>, "give the room of what the pointer points to");
    return readAddressData(&out, sizeof out);
  }

  // ---- the register buffers of all background objects (main loop) ----
  static VWinCommBuf* pBkCmpComBuf;  // one per server tag in use, ascending; null when none
  static uint32_t bkCmpDatahubs;     // entries of pBkCmpComBuf

  // Builds the buffers from the four lists (an earlier build is withdrawn and freed first).
  static void initBkCmpComBuf();
  // Records the buffers' PLC registers with the PLC error watch (the panel's own row is skipped).
  static void bkCmpBlockEnrol();
  // The reverse of bkCmpBlockEnrol. The objects live for the whole run: nothing calls it.
  static void bkCmpBlockWithdraw();
  // Every buffer refreshed from its block read, in array order, each under its lock.
  static void bkCmpBlockComm();
  // Withdraws the buffers' block items and PLC registers (when enrolled) and frees the buffers;
  // the objects' parts lose their slots. For a new project load and for tests.
  static void releaseBkCmpComBuf();

  // The part's slot as readFromComBuf gives it (data bytes into dst, at most dstSize of them; the
  // status byte is the result; 0 and dst untouched without a slot). For the main loop.
  static int readSlot(const VCommParts& part, void* dst, size_t dstSize);
  // For threads other than the main loop: the slot copied as one unit under its buffer's lock. A
  // part of no background buffer is read as it stands.
  static int readComBufLocked(const VCommParts* part, void* dst, size_t dstSize);

  // ---- the same two passes over any sequence of objects ----
  // getCommServerID of each object, each reported tag counted in counters (kTags entries); a tag
  // counted for the first time adds one to bkCmpDatahubs.
  template <class T>
  requires std::derived_from<T, VBackCmpBase>
  static void enrolComInfo(unsigned int* counters, std::span<T> objects) {
    for (T& o : objects) countTags(o, counters);
  }
  // setWinComBufIndex of each object with the buffer array and its count.
  template <class T>
  requires std::derived_from<T, VBackCmpBase>
  static void setComIdx(VWinCommBuf* bufs, unsigned int n, std::span<T> objects) {
    for (T& o : objects) o.setWinComBufIndex(bufs, static_cast<int>(n));
  }

 protected:
  // Marks a part for a slot of the next build and gives its server tag.
  static unsigned markForSlot(VCommParts& reg);

 private:
  static void countTags(VBackCmpBase& o, unsigned int* counters);
};

// The background objects of the project in their four lists. Their owners add them as they build
// them and keep them for the whole run; every pass over all of them walks the lists in this order.
class VBkCmpLists {
 public:
  enum List : int { kPlcCtrl = 0, kAlarms = 1, kEvents = 2, kSamplers = 3, kLists = 4 };

  static void add(List list, VBackCmpBase* obj);
  // Forgets every object (their owners delete them).
  static void clear();
  // Forgets the objects of one list.
  static void forget(List list) {
    if (list >= 0 && list < kLists) lists_[list].clear();
  }
  static const std::vector<VBackCmpBase*>& of(List list) { return lists_[list]; }

  template <class F>
  static void forEach(F&& f) {
    for (const std::vector<VBackCmpBase*>& l : lists_)
      for (VBackCmpBase* o : l) f(*o);
  }

 private:
  static inline std::array<std::vector<VBackCmpBase*>, kLists> lists_;
};
