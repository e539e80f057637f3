// Recording on a channel started and stopped ("cuStartRecord", 1002;
// "cuStopRecord", 1003), video tags saved and queried ("cuSaveVideoTag",
// 138; "cuQueryVideoTag", 139), a file's addresses ("cuQueryFile", 97),
// and picture information and files ("cuGetPicInfo", 1022;
// "cuDownLoadPicFile", 1023, raw answers).
#pragma once

#include <cstdint>

#include "protocol/cfl_message_shape.h"

// The start and stop of a recording share their layout.
template <uint32_t Operation>
class CFLCURecordControlRequest : public CFLFormRequest<CFLCURecordControlRequest<Operation>, Operation> {
  using Self = CFLCURecordControlRequest;

 public:
  char m_devid[64] = {};
  uint32_t m_channelno = 0;

  // The pairs travel in table order, "channelno" first. Self is the alias declared in this class:
  // the base depends on Operation, so an unqualified name is not looked up in it.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_devid>("devid"),
  };
};

// The recording's id.
template <uint32_t Operation>
class CFLCURecordControlResponse : public CFLXmlResponse<CFLCURecordControlResponse<Operation>, Operation> {
  using Self = CFLCURecordControlResponse;

 public:
  uint64_t m_id = 0;

  // Required, so an answer without "id" fails to decode and cannot pass for recording 0.
  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id", kCFLFieldRequired)};
};

// The four classes below only fix the operation number. The template instance, not the final
// class, is what the form or XML base receives as its message type, so a kFields declared in one
// of these would not replace the shared table.
class CFLCUStartRecordRequest final : public CFLCURecordControlRequest<1002> {};
class CFLCUStartRecordResponse final : public CFLCURecordControlResponse<1002> {};
class CFLCUStopRecordRequest final : public CFLCURecordControlRequest<1003> {};
class CFLCUStopRecordResponse final : public CFLCURecordControlResponse<1003> {};

// All the values of a tag in one form of 18 pairs. The texts take at most 1344 bytes together
// (three of 64, one of 128, four of 256), before keys and numbers are added.
class CFLCUSaveVideoTagRequest final : public CFLFormRequest<CFLCUSaveVideoTagRequest, 138> {
 public:
  uint32_t m_type = 0;
  uint32_t m_id = 0;
  char m_department[64] = {};
  char m_devid[64] = {};
  char m_cameraid[64] = {};
  uint32_t m_source = 0;
  uint32_t m_recordType = 0;
  uint64_t m_videoTime = 0;
  uint64_t m_createTime = 0;
  uint32_t m_userId = 0;
  uint64_t m_modifyTime = 0;
  uint32_t m_modifyUser = 0;
  char m_subject[128] = {};
  char m_content[256] = {};
  char m_comment1[256] = {};
  char m_comment2[256] = {};
  char m_comment3[256] = {};
  uint32_t m_tagTypeId = 0;

  // The wire order differs from the member order in one place: "tagTypeId", declared last, travels
  // sixth, right after "cameraid".
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_department>("department"),
      CFLFieldOf<&Self::m_devid>("devid"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_tagTypeId>("tagTypeId"),
      CFLFieldOf<&Self::m_source>("source"),
      CFLFieldOf<&Self::m_recordType>("recordType"),
      CFLFieldOf<&Self::m_videoTime>("videoTime"),
      CFLFieldOf<&Self::m_createTime>("createTime"),
      CFLFieldOf<&Self::m_userId>("userId"),
      CFLFieldOf<&Self::m_modifyTime>("modifyTime"),
      CFLFieldOf<&Self::m_modifyUser>("modifyUser"),
      CFLFieldOf<&Self::m_subject>("subject"),
      CFLFieldOf<&Self::m_content>("content"),
      CFLFieldOf<&Self::m_comment1>("comment1"),
      CFLFieldOf<&Self::m_comment2>("comment2"),
      CFLFieldOf<&Self::m_comment3>("comment3"),
  };
};

// The outcome travels inside the document, next to the tag's id and type. The table asks only that
// all three elements are present; what m_result says is left to the caller to check.
class CFLCUSaveVideoTagResponse final : public CFLXmlResponse<CFLCUSaveVideoTagResponse, 138> {
 public:
  uint32_t m_result = 0;
  uint32_t m_id = 0;
  uint32_t m_type = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_result>("result", kCFLFieldRequired),
      CFLFieldOf<&Self::m_id>("id", kCFLFieldRequired),
      CFLFieldOf<&Self::m_type>("type", kCFLFieldRequired),
  };
};

// The search values for saved tags. Its members mirror those of the save request where the two
// overlap, with the same text sizes, so a department, device or camera id that fits one fits the
// other.
class CFLCUQueryVideoTagRequest final : public CFLFormRequest<CFLCUQueryVideoTagRequest, 139> {
 public:
  char m_department[64] = {};
  char m_devid[64] = {};
  char m_cameraid[64] = {};
  uint32_t m_tagTypeId = 0;
  uint32_t m_type = 0;
  uint32_t m_source = 0;
  uint32_t m_recordType = 0;
  // 64 bits wide, like the times of the save request; the spans of the picture query below have
  // 32.
  uint64_t m_begintime = 0;
  uint64_t m_endtime = 0;
  // A second span, sent under keys of its own. Both spans always have their place in the table,
  // whether or not the caller sets them.
  uint64_t m_begintime2 = 0;
  uint64_t m_endtime2 = 0;
  uint32_t m_userId = 0;
  char m_keywords[128] = {};

  // "type" leads the form although the three id texts are declared before it.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_type>("type"),
      CFLFieldOf<&Self::m_department>("department"),
      CFLFieldOf<&Self::m_devid>("devid"),
      CFLFieldOf<&Self::m_cameraid>("cameraid"),
      CFLFieldOf<&Self::m_tagTypeId>("tagTypeId"),
      CFLFieldOf<&Self::m_source>("source"),
      CFLFieldOf<&Self::m_recordType>("recordType"),
      CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
      CFLFieldOf<&Self::m_begintime2>("begintime2"),
      CFLFieldOf<&Self::m_endtime2>("endtime2"),
      CFLFieldOf<&Self::m_userId>("userId"),
      CFLFieldOf<&Self::m_keywords>("keywords"),
  };
};

// No field table: only the framing is handled here, and the tags found stay in the raw body for
// the caller to read.
class CFLCUQueryVideoTagResponse final : public CFLFramingResponse<139> {};

class CFLCUQueryFileRequest final : public CFLFormRequest<CFLCUQueryFileRequest, 97> {
 public:
  uint32_t m_id = 0;

  static constexpr CFLField kFields[] = {CFLFieldOf<&Self::m_id>("id")};
};

// Derived from CFLWaitingXmlResponse, unlike the other XML answers in this header, which use
// CFLXmlResponse.
class CFLCUQueryFileResponse final : public CFLWaitingXmlResponse<CFLCUQueryFileResponse, 97> {
 public:
  // An address that fills its array to the last byte has no NUL of its own, so read both with a
  // bounded view, as the login answer does with its texts.
  char m_lanUrl[1024] = {};
  char m_wanUrl[1024] = {};

  // Both addresses are required: an answer that gives just one of them fails to decode.
  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_lanUrl>("lanUrl", kCFLFieldRequired),
      CFLFieldOf<&Self::m_wanUrl>("wanUrl", kCFLFieldRequired),
  };
};

// Every channel until one is named.
class CFLCUGetPicInfoRequest final : public CFLFormRequest<CFLCUGetPicInfoRequest, 1022> {
 public:
  char m_id[32] = {};
  // All 32 bits set stands for every channel and is sent as 4294967295. Zero does not mean
  // "every", so a caller that clears this member changes the query.
  uint32_t m_channelno = 0xFFFFFFFFu;
  uint32_t m_begintime = 0;
  uint32_t m_endtime = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_begintime>("begintime"),
      CFLFieldOf<&Self::m_endtime>("endtime"),
  };
};

class CFLCUGetPicInfoResponse final : public CFLFramingResponse<1022> {};

// The server checks the file path it is sent.
class CFLCUDownLoadPicFileRequest final : public CFLFormRequest<CFLCUDownLoadPicFileRequest, 1023> {
 public:
  // The picture is described by its path together with the numbers below, and all of them travel.
  // Unlike the picture query, m_channelno starts at 0 here, not at the mark for every channel.
  uint32_t m_downLoadType = 0;
  char m_id[32] = {};
  char m_filePath[256] = {};
  uint32_t m_channelno = 0;
  uint32_t m_size = 0;
  uint32_t m_time = 0;
  uint32_t m_driveNo = 0;
  uint32_t m_startCluster = 0;
  uint32_t m_recordFileType = 0;
  uint32_t m_importantRecid = 0;
  uint32_t m_hint = 0;

  static constexpr CFLField kFields[] = {
      CFLFieldOf<&Self::m_downLoadType>("downLoadType"),
      CFLFieldOf<&Self::m_id>("id"),
      CFLFieldOf<&Self::m_filePath>("filePath"),
      CFLFieldOf<&Self::m_channelno>("channelno"),
      CFLFieldOf<&Self::m_size>("size"),
      CFLFieldOf<&Self::m_time>("time"),
      CFLFieldOf<&Self::m_driveNo>("driveNo"),
      CFLFieldOf<&Self::m_startCluster>("startCluster"),
      CFLFieldOf<&Self::m_recordFileType>("recordFileType"),
      CFLFieldOf<&Self::m_importantRecid>("importantRecid"),
      CFLFieldOf<&Self::m_hint>("hint"),
  };
};

// The file's bytes are the body. They may include zeros, so their length has to come from the
// framing and not from a search for a NUL.
class CFLCUDownLoadPicFileResponse final : public CFLFramingResponse<1023> {};
