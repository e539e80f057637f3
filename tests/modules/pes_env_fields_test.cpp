// The power-environment server's "^"-separated entries and channel
// references.
#include "modules/pes/pes_env_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tree knows door and alarm-input channel 3 of device 12.
bool Lookup(const std::string& device, int32_t index, std::string* channel) {
  // Any other pair is unknown. The output is left untouched then, so a caller has to go by the
  // return value.
  if (device != "12" || index != 3) return false;
  *channel = "12$3$0$3";
  return true;
}

TEST(PesEnvFields, DefenceEntries) {
  struct Case {
    const char* data;
    const char* channel;
    int32_t state;
    int32_t second;
    int32_t flag1;
    int32_t flag2;
  };
  // Missing, empty and non-numeric fields count as 0: "12$3^x^^7" leaves state and first flag at 0
  // and still reads 7 as the second flag. Fields after the fourth are ignored, and state 83 moves
  // to the second value.
  const Case cases[] = {
      {"12$3^83^1^0", "12$3$0$3", 0, 83, 1, 0}, {"12$3^5^0^1^extra^", "12$3$0$3", 5, 0, 0, 1},
      {"99$3^1^1^1", "", 1, 0, 1, 1},           {"12$3", "12$3$0$3", 0, 0, 0, 0},
      {"12$3^x^^7", "12$3$0$3", 0, 0, 0, 7},    {"noref^2", "noref", 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Qovra::DefInfoItem item;
    std::string reference;
    // Parsing hands out the reference as written. Turning it into a channel id is a separate step,
    // which needs the tree and is given Lookup here.
    Qovra::ParseDefenceData(c.data, &item, &reference);
    EXPECT_EQ(c.channel, Qovra::TranslateChannelId(reference, &Lookup)) << c.data;
    EXPECT_EQ(c.state, item.m_value) << c.data;
    EXPECT_EQ(c.second, item.m_specialValue) << c.data;
    EXPECT_EQ(c.flag1, item.m_flag1) << c.data;
    EXPECT_EQ(c.flag2, item.m_flag2) << c.data;
  }
}

TEST(PesEnvFields, DoorAndAbilityEntries) {
  Qovra::DoorInfoItem door;
  std::string reference;
  Qovra::ParseDoorData("door1^5", &door, &reference);
  EXPECT_EQ("door1", Qovra::TranslateChannelId(reference, &Lookup));
  EXPECT_EQ(5, door.m_value);

  Qovra::QueryAHostAbilityMsg ability;
  // The third field is reduced to a flag, so 2 becomes 1, while the last value keeps its sign.
  Qovra::ParseAbilityData("zones^16^2^-4", &ability);
  EXPECT_STREQ("zones", ability.m_ability);
  EXPECT_EQ(16, ability.m_value1);
  EXPECT_EQ(1, ability.m_flag);
  EXPECT_EQ(-4, ability.m_value2);
  Qovra::QueryAHostAbilityMsg cut;
  // A name of 100 characters is cut to 63. The fields behind it are found in the full text, and
  // the missing fourth one is no obstacle.
  Qovra::ParseAbilityData(std::string(100, 'n') + "^0^0", &cut);
  EXPECT_EQ(std::string(63, 'n'), cut.m_ability);
  EXPECT_EQ(0, cut.m_flag);
}

TEST(PesEnvFields, ChannelReferencesHaveExplicitWidths) {
  struct Case {
    std::string text;
    bool split;
    const char* device;
    int32_t index;
  };
  // A reference needs a device and a number on either side of "$". The device may have 255
  // characters but not 256, and a null device here stands for the 255-character one.
  const Case cases[] = {
      {"12$3", true, "12", 3},
      {"dev$-2", true, "dev", -2},
      {"$3", false, "", 0},
      {"dev$", false, "", 0},
      {"dev$x", false, "", 0},
      {"dev", false, "", 0},
      {std::string(255, 'd') + "$1", true, nullptr, 1},
      {std::string(256, 'd') + "$1", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string device;
    int32_t index = 0;
    EXPECT_EQ(c.split, Qovra::SplitChannelReference(c.text, &device, &index)) << c.text;
    // The outputs have a meaning just for a successful split, so they are not compared otherwise.
    if (!c.split) continue;
    EXPECT_EQ(c.device != nullptr ? std::string(c.device) : std::string(255, 'd'), device);
    EXPECT_EQ(c.index, index);
  }
  // A text that is no reference is kept, cut to a channel id.
  EXPECT_EQ(std::string(63, 'x'), Qovra::TranslateChannelId(std::string(80, 'x'), &Lookup));
}

}  // namespace
