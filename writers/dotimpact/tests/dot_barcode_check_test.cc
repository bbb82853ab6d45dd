// The dot printers' barcode check: Code 39 data longer than Keta - 2 characters is refused
// in the light and the full check alike, reported once per occurrence (its first band).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dotimpact/dot_graphics.h"
#include "dotimpact/dot_layer.h"
#include "engine/barcode_field.h"
#include "engine/status.h"
#include "page_fixture.h"

namespace dotbarcheck {
namespace {

class DotBarcodeCheck : public pagetest::PageTest {
 protected:
  void TearDown() override {
    dotimpact::Layer().items = nullptr;
    dotimpact::Layer().item_count = 0;
    PageTest::TearDown();
  }
};

TEST_F(DotBarcodeCheck, Code39Length) {
  struct Row {
    const char* data;
    int band, quiet;
    int result, status;
  } rows[] = {
      {"ABCDEFGH", 0, 0, 1, 0},       // Keta 10: 8 characters
      {"*ABCDEFGH*", 0, 0, 1, 0},     // the stars do not count
      {"ABCDEFGHI", 0, 0, -1, -75},   // one more
      {"ABCDEFGHI", 1, 0, -1, 0},     // a later band: no second report
      {"ABCDEFGHI", 0, 1, -1, 0},     // quiet
  };
  for (int check : {0, 1})
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.data) + " band " + std::to_string(r.band) + " check " +
                 std::to_string(check));
    home.WriteIni("QZREPORT.INI", "[Barcode]\nCheck=" + std::to_string(check) + "\n");
    engine::ResetBarcodeSettings();
    Make({0});
    F(0).DataStyle = 2, F(0).ZenFont = 11, F(0).Keta = 10;
    SetSlot(0, r.data);
    std::vector<dotimpact::PrintItem> items(1);
    items[0].number = 1, items[0].band = r.band, items[0].data_style = 2;
    dotimpact::Layer().items = items.data();
    dotimpact::Layer().item_count = 1;
    engine::ResetEngineStatus();
    EXPECT_EQ(dotimpact::CheckBarcodeData(0, 0, 0, r.quiet), r.result);
    EXPECT_EQ(engine::EngineStatus(), r.status);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace dotbarcheck
