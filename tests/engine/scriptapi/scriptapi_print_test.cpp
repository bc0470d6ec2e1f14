// The printing functions of the script API on a started core: nothing works
// before the print manager exists; the settings map the scripts' quality
// codes; a screenshot and a card land as PDF pages in the test's folder.
#include "tests/engine/scriptapi/script_api_fixture.h"
#include "tests/support/pdf_tools.h"

namespace {

class ScriptPrint : public ScriptApi {
 protected:
  pdf_tools::PrintFolder prints_;
};

TEST_F(ScriptPrint, ManagerSettingsAndPrints) {
  // Without a print manager every function but its creation answers -1.
  for (const char* call : {"CreatePrinter()", "DestroyPrinter()", "PrintScreenshot()", "PrintBitmap('a.jpg')",
                           "PrintDatabase(1)", "PrintChapter(1, 1)", "PrintCard(1, 2)", "SetGreyscale(1)",
                           "GetGreyscale()", "SetQuality(0)", "GetQuality()"})
    EXPECT_EQ(Number(call), -1) << call;
  EXPECT_EQ(Number("DestroyPrintManager()"), 0);

  ASSERT_EQ(Number("CreatePrintManager()"), 0) << Captured();
  EXPECT_EQ(Number("GetQuality()"), 1);
  EXPECT_EQ(Number("GetGreyscale()"), 0);
  const struct {
    int code, answer;
  } qualities[] = {{7, 3}, {0, 0}, {2, 2}, {-1, 3}, {1, 1}};
  for (const auto& q : qualities) {
    EXPECT_EQ(Number("SetQuality(" + std::to_string(q.code) + ")"), 0);
    EXPECT_EQ(Number("GetQuality()"), q.answer) << q.code;
  }
  EXPECT_EQ(Number("SetGreyscale(5)"), 0);
  EXPECT_EQ(Number("GetGreyscale()"), 1);
  EXPECT_EQ(Number("SetGreyscale(0)"), 0);

  RunFrames(2);
  EXPECT_EQ(Number("PrintScreenshot()"), 0) << Captured();
  ASSERT_EQ(prints_.Pdfs().size(), 1u);
  EXPECT_EQ(pdf_tools::Pages(prints_.Pdfs()[0]), 1);

  // A card of the database, first part only: its chapter heading, title and
  // text are printed, the second part is not.
  Run("CreateDatabase('') AddChapter(1, 1) AddSubChapter(1, 1, 2) AddCard(1, 1, 5, 1, 2, '', 2, 1)");
  EXPECT_EQ(Number("PrintCard(99, 0)"), -1);
  EXPECT_EQ(Number("PrintCard(5, 0)"), 0) << Captured();
  ASSERT_EQ(prints_.Pdfs().size(), 2u);
  // The documents are named after their kind: "PrintCard ..." sorts first.
  const std::string card = prints_.Pdfs()[0];
  ASSERT_NE(card.find("PrintCard"), std::string::npos) << card;
  const std::string text = pdf_tools::Text(card);
  EXPECT_NE(text.find("First text"), std::string::npos) << text;
  EXPECT_NE(text.find("Second"), std::string::npos) << text;

  EXPECT_EQ(Number("DestroyPrintManager()"), 0);
  EXPECT_EQ(Number("GetQuality()"), -1);
}

}  // namespace
