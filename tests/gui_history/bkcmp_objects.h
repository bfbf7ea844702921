// Background objects of the tests' own: up to three registers each (the third batched by an
// override, as the sampler batches its cycle register), registered in one of the four lists, and a
// board whose objects and buffers are released after every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "gui/base/VTempHeap.h"
#include "gui/history/VBackCmpBase.h"
#include "gui/regcomm/VComBase.h"

namespace bkcmp_test {

struct TestObj : VBackCmpBase {
  TestObj() { state = 1; }
  explicit TestObj(int offset) : TestObj() { initBackCmpBase(offset); }
  // Registers given as addresses: the main, the second and a third of the subclass's own.
  TestObj(std::optional<VRegAddr> main, std::optional<VRegAddr> second = std::nullopt,
          std::optional<VRegAddr> third = std::nullopt)
      : TestObj() {
    if (main) mainReg = new VCommParts(*main, 1);
    if (second) secondReg = new VCommParts(*second, 1);
    if (third) extra = new VCommParts(*third, 1);
  }
  ~TestObj() override { delete extra; }

  int getCommServerID(unsigned int* ids) override {
    int n = VBackCmpBase::getCommServerID(ids);
    if (extra != nullptr) ids[n++] = markForSlot(*extra);
    return n;
  }
  void setWinComBufIndex(VWinCommBuf* bufs, int n) override {
    VBackCmpBase::setWinComBufIndex(bufs, n);
    if (extra != nullptr) extra->setWinComBufIndex(bufs, n);
  }
  // The parts in the order they are reported.
  std::vector<VCommParts*> parts() const {
    std::vector<VCommParts*> v;
    for (VCommParts* p : {mainReg, secondReg, extra})
      if (p != nullptr) v.push_back(p);
    return v;
  }

  VCommParts* extra = nullptr;
};

// Owns the objects it registers; the buffers and lists go with it.
class ObjectSet {
 public:
  ~ObjectSet() { reset(); }
  template <class... A>
  TestObj& add(VBkCmpLists::List list, A&&... args) {
    objs_.push_back(std::make_unique<TestObj>(std::forward<A>(args)...));
    VBkCmpLists::add(list, objs_.back().get());
    return *objs_.back();
  }
  void reset() {
    VBackCmpBase::releaseBkCmpComBuf();
    VBkCmpLists::clear();
    objs_.clear();
  }

 private:
  std::vector<std::unique_ptr<TestObj>> objs_;
};

// The row of a server tag among the background buffers, or null.
inline const VWinCommBuf* rowOf(int tag) {
  for (uint32_t i = 0; i < VBackCmpBase::bkCmpDatahubs; ++i)
    if (VBackCmpBase::pBkCmpComBuf[i].serverIdTag == tag) return &VBackCmpBase::pBkCmpComBuf[i];
  return nullptr;
}

inline std::vector<int> rowTags() {
  std::vector<int> v;
  for (uint32_t i = 0; i < VBackCmpBase::bkCmpDatahubs; ++i)
    v.push_back(VBackCmpBase::pBkCmpComBuf[i].serverIdTag);
  return v;
}

}  // namespace bkcmp_test
