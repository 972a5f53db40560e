/*
 * Pins down the wording of the engine's exceptions and the small helpers a run leans on. Error
 * texts are compared exactly and carry no closing period of their own; the period rule is checked
 * separately, on plain strings. The counter and tick tests drive a fresh run state, with a
 * scripted window recording what each tick did to it.
 */
#include "engine/errors.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/run/run_state.h"
#include "scripted_window.h"

namespace kav {
namespace {

TEST(Errors, IoCodeTable) {
  // Codes 32 and 112 have no wording of their own, so they show the fallback, which puts the
  // number into the text.
  struct {
    int code;
    const char* text;
  } rows[] = {{2, "File not found"},          {3, "Invalid filename"},
              {4, "Too many open files"},     {5, "File access denied"},
              {100, "Read beyond end of file"}, {101, "Disk full"},
              {106, "Invalid numeric input"}, {32, "I/O error 32"},
              {112, "I/O error 112"}};
  for (const auto& row : rows) {
    EInOutError error(row.code);
    EXPECT_STREQ(error.what(), row.text);
    EXPECT_EQ(error.Code(), row.code);
  }
}

TEST(Errors, KindsCarryTheirTexts) {
  EXPECT_STREQ(EFOpenError("/tmp/p.TXT").what(), "Cannot open file /tmp/p.TXT");
  EXPECT_STREQ(EFCreateError("KAV.TXT").what(), "Cannot create file KAV.TXT");
  EXPECT_STREQ(EWriteError().what(), "Stream write error");
  EXPECT_STREQ(EInvalidOperation().what(), "Text exceeds memo capacity");
  EXPECT_STREQ(EIntOverflow().what(), "Integer overflow");
  EXPECT_STREQ(EDirectoryNotFound("docs/").what(), "Directory not found: docs/");
}

TEST(Errors, PeriodRule) {
  EXPECT_EQ(WithPeriod("File not found"), "File not found.");
  EXPECT_EQ(WithPeriod("I/O error 32"), "I/O error 32.");
  EXPECT_EQ(WithPeriod("Done."), "Done.");
  EXPECT_EQ(WithPeriod(""), "");
  // Each ends in a byte below 46, the code of '.': tab is 9, space 32, '-' 45.
  for (const char* unchanged : {"a ", "a!", "a)", "a-", "a/x,", "a\t"}) {
    EXPECT_EQ(WithPeriod(unchanged), unchanged);
  }
  EXPECT_EQ(WithPeriod("a/"), "a/.");          // '/' is 47
  EXPECT_EQ(WithPeriod("caf\xc3\xa9"), "caf\xc3\xa9.");  // bytes above 127 count as above 46
}

TEST(RunState, CheckedIncrementRaisesIntegerOverflow) {
  std::int32_t counter = INT_MAX - 1;
  CheckedIncrement(counter);
  EXPECT_EQ(counter, INT_MAX);
  EXPECT_THROW(CheckedIncrement(counter), EIntOverflow);
  // The check comes before the addition, so a counter at its limit keeps its value when the
  // exception leaves.
  EXPECT_EQ(counter, INT_MAX);
}

// A tick acts once the count passes TickInterval, 100, and then resets it to 0, so calls 102 to
// 201 are quiet again.
TEST(RunState, ProgressTickActsOnEvery101stCall) {
  RunState state;
  testing::ScriptedWindow window;
  for (int i = 1; i <= 100; ++i) ProgressTick(state, window);
  EXPECT_EQ(window.messages_pumped, 0);
  EXPECT_EQ(window.status_toggles, 0);
  ProgressTick(state, window);  // 101st
  EXPECT_EQ(window.messages_pumped, 1);
  EXPECT_FALSE(window.status_enabled);
  EXPECT_EQ(state.TickCounter, 0);
  for (int i = 102; i <= 201; ++i) ProgressTick(state, window);
  EXPECT_EQ(window.messages_pumped, 1);
  ProgressTick(state, window);  // 202nd
  EXPECT_EQ(window.messages_pumped, 2);
  // The status flips on each acting tick: off at the 101st call, on again at the 202nd.
  EXPECT_TRUE(window.status_enabled);
}

TEST(RunState, InitialValues) {
  RunState state;
  EXPECT_FALSE(state.ConfirmEach || state.SimulateOnly || state.Recurse || state.IncludeHiddenDirs ||
               state.StopRequested || state.RunInProgress);
  EXPECT_EQ(state.ExtraFileAttributes, 0);
  // The rhythm of 101 calls tested above rests on this starting value.
  EXPECT_EQ(state.TickInterval, 100);
  EXPECT_EQ(state.FoundInFile + state.ReplacedInFile + state.TotalFound + state.TotalReplaced +
                state.TickCounter,
            0);
  EXPECT_TRUE(state.Wildcard.empty());
}

}  // namespace
}  // namespace kav
