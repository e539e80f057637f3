// Video diagnosis, device-server client grants, record control, video
// tags, files and pictures.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

TEST(ClientDiagnosisMessages, GoldenRequestsAndAnswers) {
  // Rows with Nothing() show what a fresh message sends. In the count request the channel number
  // starts as 4294967295, the largest 32-bit value, and the empty texts still travel with their
  // keys. The raw answers are compared by framing alone.
  const GoldenCase cases[] = {
      {"diagnosis id", 325, true,
       Fill<CFLCUQueryDiagnosisIdRequest>([](CFLCUQueryDiagnosisIdRequest& m) { Set(m.m_id, "d1"); }),
       FormRequest("cuQueryDiagId", "id=d1")},
      {"diagnosis id answer: raw", 325, false, Nothing(), FramingAnswer("cuQueryDiagId")},
      {"count as constructed: every channel, an empty type last", 326, true, Nothing(),
       FormRequest("cuQueryDiagCount",
                   "id=&diagnosisId=0&diagDeviceId=&startTime=0&endtime=0&channelno=4294967295&diagType=")},
      {"count answer: raw", 326, false, Nothing(), FramingAnswer("cuQueryDiagCount")},
      {"page", 327, true,
       Fill<CFLCUQueryDiagnosisInfoRequest>([](CFLCUQueryDiagnosisInfoRequest& m) {
         // The page size and the start differ, 20 and 40, so exchanging the two would change the
         // text.
         Set(m.m_id, "q1");
         m.m_count = 20;
         m.m_beginNum = 40;
         Set(m.m_diagType, "blur");
       }),
       FormRequest("cuQueryDiagInfo", "id=q1&count=20&beginNum=40&diagType=blur")},
      {"page answer: raw", 327, false, Nothing(), FramingAnswer("cuQueryDiagInfo")},
      {"stop", 328, true,
       Fill<CFLCUStopQueryDiagnosisInfoRequest>([](CFLCUStopQueryDiagnosisInfoRequest& m) { Set(m.m_id, "q1"); }),
       FormRequest("cuStopQueryDiagInfo", "id=q1")},
      {"real-time alarm: framing", 332, true, Nothing(), FramingRequest("cuRealVideoDiagAlarm")},
      {"real-time alarm answer", 332, false, Nothing(), XmlAnswer("cuRealVideoDiagAlarm", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
  // The id is given 40 characters and keeps 31, the last place being needed for the terminator.
  // Cutting is not an error: the request still decodes.
  CheckDecode({"page id cut to 31", 327, true, FormRequest("cuQueryDiagInfo", "id=" + std::string(40, 'q')), 0,
               [](orb::DRef<CFLMessage>& m) {
                 EXPECT_EQ(std::string(As<CFLCUQueryDiagnosisInfoRequest>(m).m_id), std::string(31, 'q'));
               }});
}

// The pairs stand in the order in which the reader looks them up, not in the order in which the
// encoder writes them. The loop that drops one element relies on this, because its index tells
// which fields were stored before the failure.
const std::vector<std::pair<std::string, std::string>> kRequiredGrant = {
    {"session", "3"}, {"ip", "10.0.0.5"}, {"port", "554"}, {"devip", "10.0.0.6"}, {"devport", "8000"}, {"prot", "1"}};

TEST(ClientDmsGrantMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"add client: token first", 59, true,
       Fill<CFLAddDMSClientRequest>([](CFLAddDMSClientRequest& m) {
         // The token is set last but travels first. The encoder has its own fixed order and does
         // not follow that of the fields set here.
         Set(m.m_clientname, "c");
         m.m_clientid = 7;
         m.m_token = 99;
       }),
       FormRequest("dmsAddClient", "token=99&clientid=7&clientname=c")},
      {"add client answer: declaration order", 59, false,
       Fill<CFLAddDMSClientResponse>([](CFLAddDMSClientResponse& m) {
         // The third and fourth addresses are not set and still appear, as an empty text and port
         // 0. The encoder writes the optional addresses in any case, while the reader accepts an
         // answer without them, as the next test shows.
         Set(m.m_ip, "10.0.0.5");
         m.m_port = 554;
         Set(m.m_devip, "10.0.0.6");
         m.m_devport = 8000;
         m.m_prot = 1;
         m.m_session = 3;
         m.m_clientid = 7;
         m.m_token = 99;
         Set(m.m_ip2, "10.1.0.5");
         m.m_port2 = 555;
       }),
       XmlAnswer("dmsAddClient", XmlBody({{"ip", "10.0.0.5"},
                                          {"port", "554"},
                                          {"devip", "10.0.0.6"},
                                          {"devport", "8000"},
                                          {"prot", "1"},
                                          {"session", "3"},
                                          {"clientid", "7"},
                                          {"token", "99"},
                                          {"ip2", "10.1.0.5"},
                                          {"port2", "555"},
                                          {"ip3", ""},
                                          {"port3", "0"},
                                          {"ip4", ""},
                                          {"port4", "0"}}))},
      {"cancel grant", 60, true,
       Fill<CFLCancelGrantRequest>([](CFLCancelGrantRequest& m) {
         m.m_session = 3;
         m.m_clientid = 7;
         Set(m.m_cameraid, "cam-1");
       }),
       FormRequest("dmsCancelGrant", "session=3&clientid=7&cameraid=cam-1")},
      {"cancel grant answer", 60, false, Nothing(), XmlAnswer("dmsCancelGrant", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

TEST(ClientDmsGrantMessages, AddClientAnswerNeedsItsFirstSixElements) {
  // The session element comes first here but sixth in the encoded answer above, so elements are
  // found by name and not by position. What is absent keeps its constructed value: client id 0 and
  // an empty second address.
  CheckDecode({"only the six required", 59, false, XmlAnswer("dmsAddClient", XmlBody(kRequiredGrant)), 0,
               [](orb::DRef<CFLMessage>& m) {
                 auto& grant = As<CFLAddDMSClientResponse>(m);
                 EXPECT_EQ(grant.m_session, 3u);
                 EXPECT_EQ(grant.m_devport, 8000);
                 EXPECT_EQ(grant.m_clientid, 0u);
                 EXPECT_STREQ(grant.m_ip2, "");
               }});
  // Each round leaves out one of the six elements and expects the decode to fail, so none of them
  // can become optional unnoticed.
  for (size_t drop = 0; drop < kRequiredGrant.size(); ++drop) {
    // A fresh copy per round keeps the other five elements in place; erasing from the shared list
    // would pile up the gaps.
    auto without = kRequiredGrant;
    without.erase(without.begin() + static_cast<long>(drop));
    CheckDecode({"one required element missing", 59, false, XmlAnswer("dmsAddClient", XmlBody(without)), kCFLFailed,
                 [drop](orb::DRef<CFLMessage>& m) {
                   // Looked up session, ip, port, devip...: those before are stored.
                   auto& grant = As<CFLAddDMSClientResponse>(m);
                   // Index 0 is the session itself, which then stays 0. From index 1 on it was
                   // found before the missing element, and its 3 remains in the message although
                   // the decode failed.
                   EXPECT_EQ(grant.m_session, drop > 0 ? 3u : 0u);
                   // ip and port have the indexes 1 and 2, so both are certain to be stored only
                   // when a later element is the missing one. With index 2 the ip is there too,
                   // but that round does not check it.
                   if (drop > 2) {
                     EXPECT_STREQ(grant.m_ip, "10.0.0.5");
                     EXPECT_EQ(grant.m_port, 554);
                   }
                 }});
  }
  // The required elements have to be present, or the decode would fail before the extra address
  // matters. Here it succeeds and the oversized values are cut.
  auto wide = kRequiredGrant;
  wide.push_back({"port2", "70000"});
  wide.push_back({"ip2", std::string(80, 'h')});
  CheckDecode({"extra address cut to its fields", 59, false, XmlAnswer("dmsAddClient", XmlBody(wide)), 0,
               [](orb::DRef<CFLMessage>& m) {
                 auto& grant = As<CFLAddDMSClientResponse>(m);
                 // The port field keeps 16 bits: 70000 - 65536 = 4464. The number is reduced, not
                 // refused, so a caller cannot tell from the result that the peer sent a larger
                 // one.
                 EXPECT_EQ(grant.m_port2, 70000 & 0xFFFF);
                 EXPECT_EQ(std::string(grant.m_ip2), std::string(63, 'h'));
               }});
}

TEST(ClientRecordMessages, GoldenRequestsAndAnswers) {
  // The record id needs more than 32 bits: 1 shifted left by 40 is 1099511627776. The uint64_t in
  // that shift matters, since a plain int could not be shifted that far.
  const GoldenCase cases[] = {
      {"start record: channel first", 1002, true,
       Fill<CFLCUStartRecordRequest>([](CFLCUStartRecordRequest& m) {
         // devid is set first, but channelno leads the form. The stop request below keeps the same
         // order.
         Set(m.m_devid, "dev-1");
         m.m_channelno = 2;
       }),
       FormRequest("cuStartRecord", "channelno=2&devid=dev-1")},
      {"start record answer: a 64-bit id", 1002, false,
       Fill<CFLCUStartRecordResponse>([](CFLCUStartRecordResponse& m) { m.m_id = uint64_t(1) << 40; }),
       XmlAnswer("cuStartRecord", XmlBody({{"id", "1099511627776"}}))},
      {"stop record", 1003, true,
       Fill<CFLCUStopRecordRequest>([](CFLCUStopRecordRequest& m) {
         Set(m.m_devid, "dev-1");
         m.m_channelno = 2;
       }),
       FormRequest("cuStopRecord", "channelno=2&devid=dev-1")},
      {"stop record answer", 1003, false,
       Fill<CFLCUStopRecordResponse>([](CFLCUStopRecordResponse& m) { m.m_id = 5; }),
       XmlAnswer("cuStopRecord", XmlBody({{"id", "5"}}))},
      {"save tag", 138, true,
       Fill<CFLCUSaveVideoTagRequest>([](CFLCUSaveVideoTagRequest& m) {
         // The type id of the tag is set last and travels right after cameraid. comment2 is left
         // out here and must still appear as an empty pair between its neighbours. The video time
         // of 8589934592 is 1 shifted left by 33, so a 32-bit field or print would lose it.
         m.m_type = 1;
         m.m_id = 2;
         Set(m.m_department, "dep");
         Set(m.m_devid, "dev");
         Set(m.m_cameraid, "cam");
         m.m_source = 3;
         m.m_recordType = 4;
         m.m_videoTime = uint64_t(1) << 33;
         m.m_createTime = 6;
         m.m_userId = 7;
         m.m_modifyTime = 8;
         m.m_modifyUser = 9;
         Set(m.m_subject, "s");
         Set(m.m_content, "c");
         Set(m.m_comment1, "c1");
         Set(m.m_comment3, "c3");
         m.m_tagTypeId = 10;
       }),
       FormRequest("cuSaveVideoTag",
                   "type=1&id=2&department=dep&devid=dev&cameraid=cam&tagTypeId=10&source=3&recordType=4"
                   "&videoTime=8589934592&createTime=6&userId=7&modifyTime=8&modifyUser=9&subject=s&content=c"
                   "&comment1=c1&comment2=&comment3=c3")},
      {"save tag answer", 138, false,
       Fill<CFLCUSaveVideoTagResponse>([](CFLCUSaveVideoTagResponse& m) {
         m.m_result = 0;
         m.m_id = 12;
         m.m_type = 1;
       }),
       XmlAnswer("cuSaveVideoTag", XmlBody({{"result", "0"}, {"id", "12"}, {"type", "1"}}))},
      {"tag query: type first", 139, true,
       Fill<CFLCUQueryVideoTagRequest>([](CFLCUQueryVideoTagRequest& m) {
         // Four fields are set and the other nine travel as empty texts or zeros, so the peer
         // receives the full set of keys each time. The second end time, 34359738368, is beyond 32
         // bits and shows that the value is printed whole.
         Set(m.m_department, "dep");
         m.m_type = 2;
         m.m_endtime2 = uint64_t(1) << 35;
         Set(m.m_keywords, "door");
       }),
       FormRequest("cuQueryVideoTag",
                   "type=2&department=dep&devid=&cameraid=&tagTypeId=0&source=0&recordType=0&begintime=0&endtime=0"
                   "&begintime2=0&endtime2=34359738368&userId=0&keywords=door")},
      {"tag query answer: raw", 139, false, Nothing(), FramingAnswer("cuQueryVideoTag")},
      {"tag types: framing", 140, true, Nothing(), FramingRequest("cuQueryVideoTagType")},
      {"file", 97, true, Fill<CFLCUQueryFileRequest>([](CFLCUQueryFileRequest& m) { m.m_id = 5; }),
       FormRequest("cuQueryFile", "id=5")},
      {"file answer", 97, false,
       Fill<CFLCUQueryFileResponse>([](CFLCUQueryFileResponse& m) {
         // The addresses contain nothing that XML has to escape, so they appear unchanged. Both
         // elements are written, and a reader fails when the second is absent, as the decode table
         // below checks.
         Set(m.m_lanUrl, "http://lan/f");
         Set(m.m_wanUrl, "http://wan/f");
       }),
       XmlAnswer("cuQueryFile", XmlBody({{"lanUrl", "http://lan/f"}, {"wanUrl", "http://wan/f"}}))},
      {"picture information as constructed", 1022, true, Nothing(),
       FormRequest("cuGetPicInfo", "id=&channelno=4294967295&begintime=0&endtime=0")},
      {"picture information answer: raw", 1022, false, Nothing(), FramingAnswer("cuGetPicInfo")},
      {"picture file", 1023, true,
       Fill<CFLCUDownLoadPicFileRequest>([](CFLCUDownLoadPicFileRequest& m) {
         // The numbers run from 1 to 9 without a repeat, so each one identifies its field and a
         // swap of any two would show. The path goes into the form with its slashes unescaped.
         m.m_downLoadType = 1;
         Set(m.m_id, "p1");
         Set(m.m_filePath, "/pic/1.jpg");
         m.m_channelno = 2;
         m.m_size = 3;
         m.m_time = 4;
         m.m_driveNo = 5;
         m.m_startCluster = 6;
         m.m_recordFileType = 7;
         m.m_importantRecid = 8;
         m.m_hint = 9;
       }),
       FormRequest("cuDownLoadPicFile", "downLoadType=1&id=p1&filePath=/pic/1.jpg&channelno=2&size=3&time=4&driveNo=5"
                                        "&startCluster=6&recordFileType=7&importantRecid=8&hint=9")},
      {"picture file answer: raw", 1023, false, Nothing(), FramingAnswer("cuDownLoadPicFile")},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

TEST(ClientRecordMessages, ReadsAnswers) {
  // A Content-Length of 8192 or more: what arrived is parsed.
  const std::string partial = XmlBody({{"lanUrl", "l"}, {"wanUrl", "w"}});
  // Two rows differ in the announced length. With 500 bytes announced and 100 present the result
  // is kCFLShortBody, so the caller can wait for more. With 9000 announced the decoder does not
  // wait, and the size returned is that of the bytes held, not of the announced message.
  const DecodeCase cases[] = {
      {"start record answer without id", 1002, false, XmlAnswer("cuStartRecord", ResultOnlyBody()), kCFLFailed,
       nullptr},
      {"tag answer without type keeps result and id", 138, false,
       XmlAnswer("cuSaveVideoTag", XmlBody({{"result", "1"}, {"id", "12"}})), kCFLFailed,
       [](orb::DRef<CFLMessage>& m) {
         // result and id are stored as they are found, before the missing type makes the decode
         // fail. Filled fields are therefore no sign of success; the return value has to be looked
         // at.
         auto& tag = As<CFLCUSaveVideoTagResponse>(m);
         EXPECT_EQ(tag.m_result, 1u);
         EXPECT_EQ(tag.m_id, 12u);
       }},
      {"file answer still short", 97, false, ShortAnswer("cuQueryFile", 500, std::string(100, ' ')), kCFLShortBody,
       nullptr},
      {"file answer of a large length: the part that arrived", 97, false, ShortAnswer("cuQueryFile", 9000, partial),
       static_cast<int>(ShortAnswer("cuQueryFile", 9000, partial).size()),
       [](orb::DRef<CFLMessage>& m) { EXPECT_STREQ(As<CFLCUQueryFileResponse>(m).m_wanUrl, "w"); }},
      {"file answer without wanUrl", 97, false, XmlAnswer("cuQueryFile", XmlBody({{"lanUrl", "l"}})), kCFLFailed,
       nullptr},
      {"picture file path cut to 255", 1023, true,
       FormRequest("cuDownLoadPicFile", "filePath=" + std::string(300, 'p') + "&id=" + std::string(40, 'i')), 0,
       [](orb::DRef<CFLMessage>& m) {
         // The two limits are independent: 300 characters of path become 255 and 40 of the id
         // become 31. The form also gives the path before the id, the reverse of the encoder's
         // order, so the keys are matched by name.
         auto& file = As<CFLCUDownLoadPicFileRequest>(m);
         EXPECT_EQ(std::string(file.m_filePath), std::string(255, 'p'));
         EXPECT_EQ(std::string(file.m_id), std::string(31, 'i'));
       }},
      {"tag query 64-bit times", 139, true, FormRequest("cuQueryVideoTag", "begintime=18446744073709551615"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUQueryVideoTagRequest>(m).m_begintime, UINT64_MAX); }},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

}  // namespace

namespace {

// The rows of these families build both sides through the table.
TEST(ClientMessagesII, EveryRowHasBothCreators) {
  // The codes are listed by hand, so a newly added row is covered only once its code is entered
  // here. Code 140, for one, has a golden row above for its request but none for its answer.
  const uint32_t codes[] = {44,  86,  87,  1004, 333,  63,   64,   1009, 80,  81,  115, 132, 133, 159, 353, 1025, 1010,
                            1013, 1016, 1012, 1011, 1014, 1015, 147, 90,  89,  95,  135, 160, 164, 165, 166,  161,
                            162, 148, 329, 330,  331,  155,  152,  149,  151, 1007, 1019, 1020, 62, 145, 1005, 168,
                            169, 325, 326, 327,  328,  332,  59,   60,   1002, 1003, 138, 139, 140, 97,  1022, 1023};
  for (uint32_t code : codes) {
    // The trace adds the code to a failure message. Without it a failed line in this loop would
    // not tell which row lacks a creator.
    SCOPED_TRACE(code);
    // Both directions are tried with EXPECT, so one missing creator is reported and the loop goes
    // on to the remaining codes.
    EXPECT_TRUE(Create(code, true));
    EXPECT_TRUE(Create(code, false));
  }
}

}  // namespace
