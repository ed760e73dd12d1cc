// The form library: a layout builds the component tree and binds handlers by
// name, bad layouts fail with a message that names the culprit, shortcuts
// find their actions only with the exact modifiers, and freeing a form frees
// nested controls without touching freed ones.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "shell/app.h"
#include "shell/forms.h"

namespace {

// A form with two handlers of its own.
class TTestForm : public TForm {
 public:
  explicit TTestForm(TComponent* owner) : TForm(owner) {}
  TNotifyEvent MethodAddress(const std::wstring& name) override {
    if (name == L"FormCreate") return [this](TObject*) { calls.push_back(L"create"); };
    if (name == L"Go") return [this](TObject*) { calls.push_back(L"go"); };
    return nullptr;
  }
  std::vector<std::wstring> calls;
};

const char kLayout[] =
    "object frmTest: TTestForm\n"
    "  Caption = 'Test'\n"
    "  OnCreate = FormCreate\n"
    "  object pnl: TPanel\n"
    "    Left = 15\n"
    "    Top = 15\n"
    "    Width = 100\n"
    "    Height = 20\n"
    "    object shp: TShape\n"
    "      Align = alClient\n"
    "    end\n"
    "    object lbl: TTntLabel\n"
    "      Caption = 'x'\n"
    "    end\n"
    "  end\n"
    "  object actions: TActionList\n"
    "    object actGo: TAction\n"
    "      ShortCut = 122\n"
    "      OnExecute = Go\n"
    "    end\n"
    "  end\n"
    "end\n";

class FormsTest : public testing::Test {
 protected:
  TApplication application;
};

TEST_F(FormsTest, LayoutBuildsTheTreeAndBindsHandlers) {
  auto* form = new TTestForm(nullptr);
  form->LoadLayoutText(kLayout);
  EXPECT_EQ(form->Name, L"frmTest");
  EXPECT_EQ(form->Caption(), L"Test");
  EXPECT_EQ(form->calls, std::vector<std::wstring>{L"create"});
  auto* panel = dynamic_cast<TPanel*>(form->FindComponent(L"pnl"));
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->Controls().size(), 2u);
  EXPECT_EQ(panel->Controls()[0]->Name, L"shp");
  EXPECT_EQ(panel->Parent(), form);

  // The bare key only: a modifier makes it another shortcut.
  TAction* action = form->FindShortCut(VK_F11);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->Name, L"actGo");
  EXPECT_EQ(form->FindShortCut(VK_F11 | scShift), nullptr);
  EXPECT_EQ(form->FindShortCut(VK_F11 | scCtrl), nullptr);
  EXPECT_EQ(form->FindShortCut(VK_F11 | scAlt), nullptr);
  EXPECT_EQ(form->FindShortCut(VK_F5), nullptr);
  action->Execute();
  EXPECT_EQ(form->calls.back(), L"go");

  // The form frees the shape and the label before their panel; the panel
  // must not reach back to them. With its window made, the whole tree goes.
  form->HandleNeeded();
  HWND panel_window = panel->Handle();
  delete form;
  EXPECT_FALSE(IsWindow(panel_window));
}

TEST_F(FormsTest, BadLayoutsNameTheCulprit) {
  const struct {
    const char* layout;
    const wchar_t* message;
  } cases[] = {
      {"object f: TTestForm\n  OnCreate = Missing\nend\n", L"OnCreate = Missing"},
      {"object f: TTestForm\n  Colour = 1\nend\n", L"f.Colour"},
      {"object f: TTestForm\n  object x: TNoSuchClass\n  end\nend\n", L"TNoSuchClass"},
      {"object f: TTestForm\n  Left = 'text'\nend\n", L"Left"},
      {"object f: TTestForm\n  object t: TTimer\n    Enabled = Maybe\n  end\nend\n",
       L"Enabled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    auto* form = new TTestForm(nullptr);
    try {
      form->LoadLayoutText(c.layout);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.message), std::wstring::npos) << e.Message().c_str();
    }
    delete form;
  }
}

}  // namespace
