#pragma once
// GDI+ must be running before any decode; tests start it once per process,
// as the program's start-up does.
#include <gtest/gtest.h>

#include "win32/gdiplus_include.h"

namespace tovra::win32 {

class GdiplusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
  }
  void TearDown() override {
    Gdiplus::GdiplusShutdown(token_);
    CoUninitialize();
  }

 private:
  ULONG_PTR token_ = 0;
};

// Registers the environment from any test file; safe to include in several.
inline ::testing::Environment* const kGdiplusEnvironment = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

}  // namespace tovra::win32
