/*
 * Hides one row per case through SetRowVisible, with a recording host and an in-memory store
 * standing in for the panel and the settings file.
 */
#include "app/display_settings.h"

#include <gtest/gtest.h>

#include "app/memory_settings_store_test_support.h"
#include "state/recording_host_test_support.h"

namespace tovra {
namespace {

TEST(SetRowVisible, HidingTheCuedButtonDropsTheCue) {
  struct Case {
    CardRow row;
    CueTarget cueBefore;
    CueTarget cueAfter;
    const wchar_t* written;
  };
  // Only a cue on the hidden row's own button goes: hiding the skin row drops Skin() but keeps
  // Cell(4), and hiding the reroll row keeps Skin().
  const Case cases[] = {
      {CardRow::kSkin, CueTarget::Skin(), CueTarget::None(), L"display/showSkin=0"},
      {CardRow::kSkin, CueTarget::Cell(4), CueTarget::Cell(4), L"display/showSkin=0"},
      {CardRow::kReroll, CueTarget::Reroll(), CueTarget::None(), L"display/showReroll=0"},
      {CardRow::kReroll, CueTarget::Skin(), CueTarget::Skin(), L"display/showReroll=0"},
  };
  for (const Case& c : cases) {
    AppState state;
    state.cueTarget = c.cueBefore;
    testing_support::RecordingHost host;
    testing_support::MemoryStore store;
    SetRowVisible(state, host, store, c.row, false);
    EXPECT_EQ(state.cueTarget, c.cueAfter) << (c.row == CardRow::kReroll ? "reroll " : "skin ") << c.cueBefore;
    // A cue that stays must not be hidden on the host either, so equal values before and after
    // mean zero calls.
    EXPECT_EQ(host.Count("hide-cue"), c.cueAfter == c.cueBefore ? 0 : 1);
    ASSERT_EQ(store.values.size(), 1u) << "one setting written";
    // Joins the two key parts and the value into one string such as display/showSkin=0.
    EXPECT_EQ(store.values.begin()->first.first + L"/" + store.values.begin()->first.second + L"=" +
                  store.values.begin()->second,
              c.written);
    EXPECT_FALSE(c.row == CardRow::kReroll ? state.showRerollRow : state.showSkinRow);
    EXPECT_EQ(host.calls.back(), "repaint");
  }
}

}  // namespace
}  // namespace tovra
