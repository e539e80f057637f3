// Bodies of the TV-wall commands (602 to 615) and their records.
#pragma once

#include <cstdint>
#include <vector>

#include "core/data_block.h"
#include "core/qovra_cb_message.h"

namespace Qovra {

// One wall of a wall list.
struct TvWallInfo {
  int32_t m_dbId = 0;
  char m_name[256] = {};
  char m_orgCode[64] = {};
  int32_t m_state = 0;
  int32_t m_right = 0;
};

// One task (scheme) of a wall's task list.
struct TvWallTaskInfo {
  int32_t m_id = 0;
  char m_name[64] = {};
  char m_description[256] = {};
};

// The caller's description of a matrix operation.
struct MapToTvWallInfo {
  int32_t m_type = 0;
  char m_matrixId[32] = {};
  int32_t m_tvIndex = 0;
  int32_t m_subTvIndex = 0;
  int32_t m_tvType = 0;
  int32_t m_splitNum = 0;
  const char* m_taskData = nullptr;
  int32_t m_taskDataLength = 0;
  float m_left = 0;
  float m_top = 0;
  float m_width = 0;
  float m_height = 0;
};

// One entry of a scheme configuration.
struct TvWallSchemeEntry {
  char m_text[64] = {};
  DataBlock m_block1;
  DataBlock m_block2;
  int32_t m_value = 0;
};

class GetTvWallListMsg : public QOVRACBMessage {
 public:
  std::vector<TvWallInfo> m_walls;  // out
};

class GetTvWallInfoMsg : public QOVRACBMessage {
 public:
  int32_t m_wallId = 0;
  DataBlock m_file;  // out: the wall's configuration file
};

class MapToTvWallMsg : public QOVRACBMessage {
 public:
  int32_t m_type = 0;
  char m_matrixId[32] = {};
  int32_t m_tvIndex = 0;
  int32_t m_subTvIndex = 0;
  int32_t m_tvType = 0;
  int32_t m_splitNum = 0;
  DataBlock m_taskData;
  float m_left = 0;
  float m_top = 0;
  float m_width = 0;
  float m_height = 0;
};

class DecoderConfigMsg : public QOVRACBMessage {
 public:
  DataBlock m_data;
};

class TvWallSchemeConfigMsg : public QOVRACBMessage {
 public:
  char m_name[32] = {};
  std::vector<TvWallSchemeEntry> m_entries;
};

class TvWallGetRunTaskMsg : public QOVRACBMessage {
 public:
  char m_matrixId[32] = {};
  DataBlock m_data;
};

class TvWallPowerControlMsg : public QOVRACBMessage {
 public:
  char m_matrixId[32] = {};
  int32_t m_tvIndex = -1;
  int32_t m_subTvIndex = -1;
  uint8_t m_powerOn = 0;
};

// Built for both 609 and 610; the command id tells them apart.
class TvWallSignalAdjustMsg : public QOVRACBMessage {
 public:
  char m_id[32] = {};
  int32_t m_values[6] = {};
};

class TvWallNotifyMsg : public QOVRACBMessage {
 public:
  int32_t m_noticeKind = 0;  // 1, 2 or 3
  int32_t m_wallId = 0;
  char m_text1[256] = {};
  char m_text2[64] = {};
  int32_t m_value1 = 0;
  int32_t m_value2 = 0;
};

class GetTvWallSchemeListMsg : public QOVRACBMessage {
 public:
  int32_t m_wallId = 0;
  std::vector<TvWallTaskInfo> m_tasks;  // out
};

class GetTvWallSchemeInfoMsg : public QOVRACBMessage {
 public:
  int32_t m_wallId = 0;
  int32_t m_taskId = 0;
  char m_deviceCode[64] = {};
  int32_t m_type = 0;
  DataBlock m_document;  // out: the task document
};

class DelTvWallTaskMsg : public QOVRACBMessage {
 public:
  int32_t m_wallId = 0;
  int32_t m_taskId = 0;
  char m_fileName[256] = {};
};

class ModifySchemeBaseInfoMsg : public QOVRACBMessage {
 public:
  int32_t m_wallId = 0;
  int32_t m_taskId = 0;
  char m_name[64] = {};
  char m_description[256] = {};
};

}  // namespace Qovra
