// The management-client module logged in to the simulated management
// server (as its one account).
#pragma once

#include <gtest/gtest.h>

#include "cms_test_env.h"
#include "simplatform/sim_cms.h"

namespace cmstest {

class CmsSimFixture : public CmsFixture {
 protected:
  void SetUp() override {
    CmsFixture::SetUp();
    ASSERT_EQ(0, cms.Start());
    ASSERT_EQ(0, ResultOf(Qovra::kCmdLogin, SendLogin(cms.Port(), "demo", "demo")));
  }
  void TearDown() override {
    CmsFixture::TearDown();
    cms.Stop();
  }

  simplatform::SimCms cms;
};

}  // namespace cmstest
