// The static drawings' rows of the component factory: each code names its class, is inserted (the
// vector picture and the picture draw in their constructors, which adding would clear) and makes
// that class from a record of the project file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

#include "gui/base/VHmiFile.h"
#include "gui/display/VCmpPicture.h"
#include "gui/display/VCmpStatic.h"
#include "gui/screen/VCmpFactory.h"
#include "tools/projectbuilder/raw_records.h"
#include "tools/projectbuilder/screen_shapes.h"

namespace {

namespace pb = project_builder;

TEST(DrawingRows, EachCodeIsInsertedAndMakesItsClass) {
  char tmpl[] = "/tmp/w3rows.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  pb::Project project;
  const uint32_t at = (*pb::chainEnd(project) + 3u) & ~3u;
  // One record long enough for every kind: a rectangle of 40 x 20 and zeros behind it.
  std::vector<uint8_t> rec = pb::offsetCmpRecord({0, 0, 39, 19}, 0);
  rec.resize(64, 0);
  ASSERT_TRUE(pb::writeWithRecords(project, {{at, rec}}, dir + "/HMI0.hmi"));
  pfile = std::fopen((dir + "/HMI0.hmi").c_str(), "rb");
  ASSERT_NE(pfile, nullptr);
  struct Case {
    int32_t code;
    const char* cls;
    const std::type_info& type;
  } cases[] = {
      {0x101, "VCmpPolyLine", typeid(VCmpPolyLine)},
      {0x102, "VCmpArc", typeid(VCmpArc)},
      {0x103, "VCmpRect", typeid(VCmpRect)},
      {0x104, "VCmpPolyg", typeid(VCmpPolyg)},
      {0x105, "VCmpPie", typeid(VCmpPie)},
      {0x106, "VCmpElips", typeid(VCmpElips)},
      {0x107, "VCmpVectmap", typeid(VCmpVectmap)},
      {0x108, "VCmpPicture", typeid(VCmpPicture)},
      {0x10a, "VCmpLinearScale", typeid(VCmpLinearScale)},
      {0x10b, "VCmpCurveScale", typeid(VCmpCurveScale)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    const CmpFactoryRow r = VCmpFactory::rowOf(c.code, CmpVariant{26, true, false, false});
    EXPECT_EQ(std::string(r.cls), c.cls);
    EXPECT_EQ(r.join, CmpJoin::Inserted);
    ASSERT_NE(r.make, nullptr);
    std::unique_ptr<VCmpBase> made(r.make(static_cast<int>(at)));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(typeid(*made), c.type);
    EXPECT_EQ(made->frame, VRect(0, 0, 40, 20));
    EXPECT_EQ(r.make(0), nullptr) << "no record";
  }
  // The table rows build through their composer.
  for (const int32_t code : {0x20f, 0x210, 0x211}) {
    const CmpFactoryRow r = VCmpFactory::rowOf(code, CmpVariant{26, true, false, false});
    EXPECT_EQ(r.join, CmpJoin::Table);
    EXPECT_NE(r.compose, nullptr) << code;
  }
  std::fclose(pfile);
  pfile = nullptr;
  std::filesystem::remove_all(dir);
}

}  // namespace
