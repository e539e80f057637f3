// Grants through device servers, record and record-plan messages, picture
// storage plans and picture information, and matrix control between
// servers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/interserver/cfl_interserver_messages.h"

using namespace msgtest;

namespace {

// Checks grants, recording, picture storage and matrix messages from both sides: tables of golden
// rows fix the text an object encodes to, and a decode table fixes what received text is accepted
// and which values it leaves behind. The two sides meet in the packed fields, channel flags
// written as a run of digits and matrix outputs written as one number, where encoder and reader
// must agree on positions. Separate tests then take single objects through reuse, full-size round
// trips and the wiping of passwords, each calling Stamp before Encode.
TEST(InterserverRecordMessages, GoldenGrantAndRecordMessages) {
  const GoldenCase cases[] = {
      {"grant without channels", 61, true,
       Fill<CFLGrantClientRequest>([](CFLGrantClientRequest& m) {
         // No channel flag is set, and each channel list then shrinks to a single 0 instead of a
         // long run of zeros or an empty value.
         Set(m.m_id, "D1");
         m.m_clientid = 4;
         m.m_level = 2;
       }),
       FormRequest("dmsGrantClient", "id=D1&reserved=0&diskspace=0&diskfailed=0&clientid=4&level=2&ptzRight=0"
                                     "&ptzChannel=0&configRight=0&configChannel=0&alarmRight=0&alarmChannel=0"
                                     "&statusRight=0&videoRight=0&videoChannel=0")},
      {"grant with ptz channels 0 and 3", 61, true,
       Fill<CFLGrantClientRequest>([](CFLGrantClientRequest& m) {
         m.m_ptzRight = 1;
         // The position of a digit is the channel number, and the list ends at the last flag that
         // is set: channels 0 and 3 give 1001, with the zeros after channel 3 left out. Zeros
         // between set flags must stay, or later channels would move down.
         m.m_ptzChannel[0] = 1;
         m.m_ptzChannel[3] = 1;
       }),
       FormRequest("dmsGrantClient", "id=&reserved=0&diskspace=0&diskfailed=0&clientid=0&level=0&ptzRight=1"
                                     "&ptzChannel=1001&configRight=0&configChannel=0&alarmRight=0&alarmChannel=0"
                                     "&statusRight=0&videoRight=0&videoChannel=0")},
      {"grant answer", 61, false, Fill<CFLGrantClientResponse>([](CFLGrantClientResponse& m) { m.m_session = 3; }),
       XmlAnswer("dmsGrantClient", XmlBody({{"session", "3"}, {"useless", ""}}))},
      {"delete client from a device server", 58, true,
       Fill<CFLDeleteDMSClientRequest>([](CFLDeleteDMSClientRequest& m) {
         // The session is written ahead of the client id, and the distinct values 9 and 4 would
         // show a swap.
         m.m_session = 9;
         m.m_clientid = 4;
       }),
       FormRequest("dmsDeleteClient", "session=9&clientid=4")},
      {"delete client answer", 58, false, Nothing(), XmlAnswer("dmsDeleteClient", ResultOnlyBody())},

      {"start record: id first, url last", 14, true,
       Fill<CFLStartRecordRequest>([](CFLStartRecordRequest& m) {
         // 5000000000 does not fit in 32 bits; an encoder that narrowed the id would write
         // 705032704 instead.
         m.m_id = 5000000000ull;
         m.m_token = 1;
         m.m_policy = 2;
         m.m_policyValue = 3;
         m.m_rectype = 4;
         m.m_recmode = 5;
         m.m_audioenable = 6;
         m.m_protocol = 7;
         m.m_type = 8;
         Set(m.m_cameraid, "C1");
         Set(m.m_model, "M");
         Set(m.m_provider, "P");
         m.m_alarmTime = 9;
         m.m_preRecTime = 10;
         Set(m.m_AlarmID, "A1");
         m.m_streamid = 11;
         // The question mark and equals sign inside the url are written unescaped, so a value may
         // itself contain an equals sign.
         Set(m.m_url, "rtsp://d/1?x=1");
       }),
       FormRequest("startRecord", "id=5000000000&token=1&policy=2&policyValue=3&rectype=4&recmode=5&audioenable=6"
                                  "&protocol=7&type=8&cameraid=C1&model=M&provider=P&alarmTime=9&preRecTime=10"
                                  "&AlarmID=A1&streamid=11&url=rtsp://d/1?x=1")},
      {"start record answer", 14, false,
       Fill<CFLStartRecordResponse>([](CFLStartRecordResponse& m) {
         // The answer repeats the wide id of the request, so the XML writer needs the full 64 bits
         // just as the form writer does.
         m.m_id = 5000000000ull;
         m.m_type = 1;
         Set(m.m_cameraid, "C1");
         m.m_alarmTime = 2;
       }),
       XmlAnswer("startRecord", XmlBody({{"id", "5000000000"}, {"type", "1"}, {"cameraid", "C1"}, {"alarmTime", "2"}}))},
      {"stop record", 17, true,
       Fill<CFLStopRecordRequest>([](CFLStopRecordRequest& m) {
         m.m_id = 1;
         m.m_type = 2;
         Set(m.m_cameraid, "C1");
         // Unlike the start request, the stop request carries no url or recording policy, only id,
         // type, camera and alarm time. Its answer has no echo of them.
         m.m_alarmTime = 3;
       }),
       FormRequest("stopRecord", "id=1&type=2&cameraid=C1&alarmTime=3")},
      {"stop record answer", 17, false, Nothing(), XmlAnswer("stopRecord", ResultOnlyBody())},
      {"delete record", 21, true,
       Fill<CFLDeleteRecordRequest>([](CFLDeleteRecordRequest& m) {
         m.m_id = 1;
         m.m_ssId = 2;
         m.m_handle = 3;
         Set(m.m_diskid, "disk-1");
         Set(m.m_filename, "a/b.mp4");
         // dbId is set last but written third, between ssId and handle. The body also closes with
         // an empty useless key, although nothing here sets that field.
         m.m_dbId = 4;
       }),
       FormRequest("deleteRecord", "id=1&ssId=2&dbId=4&handle=3&diskid=disk-1&filename=a/b.mp4&useless=")},
      {"delete record answer", 21, false,
       Fill<CFLDeleteRecordResponse>([](CFLDeleteRecordResponse& m) {
         // The answer echoes the file's identity but has no dbId element. Each of its numbers is
         // different, so ssId and handle cannot change places unnoticed.
         m.m_id = 1;
         m.m_ssId = 2;
         m.m_handle = 3;
         Set(m.m_diskid, "disk-1");
         Set(m.m_filename, "a/b.mp4");
       }),
       XmlAnswer("deleteRecord", XmlBody({{"id", "1"}, {"ssId", "2"}, {"handle", "3"}, {"diskid", "disk-1"},
                                          {"filename", "a/b.mp4"}}))},
      {"query record", 72, true,
       Fill<CFLQueryRecordRequest>([](CFLQueryRecordRequest& m) {
         m.m_id = 1;
         m.m_begintime = 2;
         m.m_endtime = 3;
         Set(m.m_cameraid, "C1");
         m.m_source = 4;
         m.m_type = 5;
         // cardinfo closes the body without a following separator, while the record plan below
         // does end with one. The ending belongs to the single message and cannot be moved into a
         // shared rule.
         Set(m.m_cardinfo, "card");
       }),
       FormRequest("queryRecord", "id=1&begintime=2&endtime=3&cameraid=C1&source=4&type=5&cardinfo=card")},
      {"query record answer: framing only", 72, false, Nothing(), FramingAnswer("queryRecord")},
      {"record plan: ends with &", 105, true,
       Fill<CFLAddRecordPlanRequest>([](CFLAddRecordPlanRequest& m) {
         m.m_id = 7;
         Set(m.m_cameraid, "C1");
         Set(m.m_devip, "10.0.0.2");
         m.m_devport = 80;
         m.m_devtype = 1;
         Set(m.m_username, "user-p");
         Set(m.m_userpsw, "pw-p");
         m.m_rectype = 2;
         m.m_policy = 3;
         m.m_policyValue = 4;
         Set(m.m_provider, "pv");
         Set(m.m_model, "md");
         Set(m.m_mtsIp, "10.0.0.3");
         m.m_mtsPort = 554;
         // begintime is the last key and is followed by a bare ampersand. Tidying up that
         // separator would change the bytes on the wire; the plan stop request ends the same way.
         m.m_begintime = 100;
       }),
       FormRequest("recordPlanAdd", "id=7&cameraid=C1&devip=10.0.0.2&devport=80&devtype=1&username=user-p&userpsw=pw-p"
                                    "&rectype=2&policy=3&policyValue=4&provider=pv&model=md&mtsIp=10.0.0.3&mtsPort=554"
                                    "&begintime=100&")},
      {"record plan answer", 105, false, Nothing(), XmlAnswer("recordPlanAdd", ResultOnlyBody())},
      {"record plan stop: id=7&", 117, true, Fill<CFLStopRecordPlanRequest>([](CFLStopRecordPlanRequest& m) { m.m_id = 7; }),
       FormRequest("recordPlanStop", "id=7&")},
      {"record file notice with two alarms", 111, true,
       Fill<CFLFunRecordFileNotifyRequest>([](CFLFunRecordFileNotifyRequest& m) {
         m.m_isPreSSRecord = 1;
         // The record id is signed and must keep its minus sign, while planId in the same body
         // needs more than 32 bits.
         m.m_recordDBID = -5;
         m.m_planId = 5000000000ull;
         Set(m.m_cameraid, "C1");
         m.m_rectype = 2;
         m.m_recmode = 3;
         m.m_begintime = 100;
         m.m_endtime = 200;
         m.m_handle = 4;
         Set(m.m_filename, "f.mp4");
         m.m_ssId = 5;
         Set(m.m_diskid, "d");
         m.m_fileLength = 6;
         // Each entry becomes an AlarmID key of its own, in list order, between fileLength and
         // alarmTime. An empty list writes no AlarmID key at all, not an empty one, as the row
         // without alarms shows.
         m.m_AlarmID = {"A1", "A2"};
         m.m_alarmTime = 300;
       }),
       FormRequest("funRecordFileNotify", "isPreSSRecord=1&recordDBID=-5&planId=5000000000&cameraid=C1&rectype=2"
                                          "&recmode=3&begintime=100&endtime=200&handle=4&filename=f.mp4&ssId=5"
                                          "&diskid=d&fileLength=6&AlarmID=A1&AlarmID=A2&alarmTime=300")},
      {"record file notice without alarms", 111, true, Nothing(),
       FormRequest("funRecordFileNotify", "isPreSSRecord=0&recordDBID=0&planId=0&cameraid=&rectype=0&recmode=0"
                                          "&begintime=0&endtime=0&handle=0&filename=&ssId=0&diskid=&fileLength=0"
                                          "&alarmTime=0")},
      {"record file notice answer", 111, false,
       Fill<CFLFunRecordFileNotifyResponse>([](CFLFunRecordFileNotifyResponse& m) {
         m.m_isPreSSRecord = 1;
         m.m_recordDBID = -5;
         // dbId is set last but written between isPreSSRecord and recordDBID. The reader treats
         // the two ids differently: it accepts an answer without dbId and fails one without
         // recordDBID.
         m.m_dbId = 2;
       }),
       XmlAnswer("funRecordFileNotify",
                 XmlBody({{"isPreSSRecord", "1"}, {"dbId", "2"}, {"recordDBID", "-5"}, {"useless", ""}}))},
      {"device record status", 112, true,
       Fill<CFLDeviceRecordStatusRequest>([](CFLDeviceRecordStatusRequest& m) { Set(m.m_devid, "D1"); }),
       FormRequest("funDevRecordStatus", "devid=D1")},
      {"device record status answer", 112, false, Nothing(), FramingAnswer("funDevRecordStatus")},
      {"lock record: ssId is a text", 153, true,
       Fill<CFLLockRecordRequest>([](CFLLockRecordRequest& m) {
         m.m_userId = 1;
         Set(m.m_cameraid, "C1");
         Set(m.m_filename, "f");
         m.m_source = 2;
         // With a numeric field the S and the leading zero of S-01 would be lost. The delete
         // request has a number under the same key, so the two messages cannot share one field
         // type.
         Set(m.m_ssId, "S-01");
         Set(m.m_diskid, "d");
         m.m_handle = 3;
         m.m_reserved = 4;
       }),
       FormRequest("LockRecord", "userId=1&cameraid=C1&filename=f&source=2&ssId=S-01&diskid=d&handle=3&reserved=4")},
      {"lock record answer", 153, false, Nothing(), XmlAnswer("LockRecord", ResultOnlyBody())},
      {"unlock record", 154, true, Fill<CFLUnLockRecordRequest>([](CFLUnLockRecordRequest& m) { Set(m.m_ssId, "S-01"); }),
       FormRequest("UnlockRecord", "userId=0&cameraid=&filename=&source=0&ssId=S-01&diskid=&handle=0&reserved=0")},
      {"record status: ends with an empty useless", 158, true,
       Fill<CFLGetRecordStatusRequest>([](CFLGetRecordStatusRequest& m) {
         // The id is a text here, unlike the numeric ids of the record requests above, and holds
         // the same kind of value that those carry in cameraid.
         Set(m.m_id, "C1");
         m.m_channelno = 1;
         m.m_type = 2;
         m.m_begintime = 3;
         m.m_endtime = 4;
         Set(m.m_devip, "10.0.0.2");
         // As in the record plan, and unlike the talk request, devip is written ahead of devport.
         m.m_devport = 80;
         m.m_devtype = 5;
         Set(m.m_username, "user-s");
         Set(m.m_userpsw, "pw-s");
         m.m_streamtype = 6;
         m.m_prot = 7;
         m.m_keyframe = 8;
         Set(m.m_url, "rtsp://d");
         m.m_token = 9;
       }),
       FormRequest("getRecordStatus", "id=C1&channelno=1&type=2&begintime=3&endtime=4&devip=10.0.0.2&devport=80"
                                      "&devtype=5&username=user-s&userpsw=pw-s&streamtype=6&prot=7&keyframe=8"
                                      "&url=rtsp://d&token=9&useless=")},
      {"record status answer", 158, false,
       Fill<CFLGetRecordStatusResponse>([](CFLGetRecordStatusResponse& m) { Set(m.m_day, "1,2,31"); }),
       XmlAnswer("getRecordStatus", XmlBody({{"day", "1,2,31"}}))},
      {"stop playback", 71, true, Fill<CFLStopPlaybackRequest>([](CFLStopPlaybackRequest& m) { m.m_session = 4; }),
       FormRequest("stopPlayback", "session=4")},
  };
  // A row's name is the quickest way back to the message at fault, so a new row should get a name
  // that says what is special about it.
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Kept apart from the record table, but with the same row layout. Several matrix requests expect
// framing alone, because the sender supplies their body, whereas the stop and close requests
// encode their own fields.
TEST(InterserverRecordMessages, GoldenPictureAndMatrixMessages) {
  const GoldenCase cases[] = {
      {"storage plan paused", 212, true,
       Fill<CFLPlanStorageRequest>([](CFLPlanStorageRequest& m) {
         Set(m.m_id, "D7");
         m.m_channelno = 2;
         // The pause flag is written as the digit 1, after the device and channel it applies to.
         m.m_bPause = 1;
       }),
       FormRequest("funPicStoragePlan", "id=D7&channelno=2&bPause=1")},
      {"storage plan update: 64-bit times, ends with &", 214, true,
       Fill<CFLUpdatePlanStorageRequest>([](CFLUpdatePlanStorageRequest& m) {
         Set(m.m_id, "D7");
         m.m_channelno = 2;
         m.m_planId = 3;
         m.m_enable = 1;
         m.m_type = 4;
         Set(m.m_weekday, "1111100");
         // Both times lie beyond the 32-bit range and differ by 3600, so narrowing either one
         // changes the text. The key spellings startTime and endtime differ in case and are part
         // of the format.
         m.m_startTime = 5000000000ull;
         m.m_endtime = 5000003600ull;
       }),
       FormRequest("funUpdateStoragePlan", "id=D7&channelno=2&planId=3&enable=1&type=4&weekday=1111100"
                                           "&startTime=5000000000&endtime=5000003600&")},
      {"storage plan delete", 215, true,
       Fill<CFLDeletePlanStorageRequest>([](CFLDeletePlanStorageRequest& m) {
         Set(m.m_id, "D7");
         m.m_channelno = 2;
         m.m_planId = 3;
       }),
       FormRequest("funDeleteStoragePlan", "id=D7&channelno=2&planId=3")},
      {"picture info: path unescaped", 1021, true,
       Fill<CFLFunSavePicInfoRequest>([](CFLFunSavePicInfoRequest& m) {
         m.m_time = 1;
         Set(m.m_id, "D7");
         m.m_channelno = 2;
         m.m_type = 3;
         m.m_size = 4;
         // The path is the last value and keeps its colon and slashes; the expected body would not
         // match an escaped form.
         Set(m.m_filePath, "C:/pic/a.jpg");
       }),
       FormRequest("funPicInfo", "time=1&id=D7&channelno=2&type=3&size=4&filePath=C:/pic/a.jpg")},
      {"picture info delete", 1024, true,
       Fill<CFLFunDeletePicInfoRequest>([](CFLFunDeletePicInfoRequest& m) {
         // This delete request names no device or channel, only a range of times.
         m.m_startTime = 10;
         m.m_endtime = 20;
       }),
       FormRequest("funDeletePicInfo", "startTime=10&endtime=20")},
      {"matrix stop", 91, true,
       Fill<CFLMatrixStopRequest>([](CFLMatrixStopRequest& m) {
         // The client comes first and the matrix id last, with the session to stop between them.
         m.m_clientid = 3;
         m.m_session = 8;
         Set(m.m_matrixId, "M1");
       }),
       FormRequest("stopMatrix", "clientid=3&session=8&matrixId=M1")},
      {"matrix stop answer", 91, false, Nothing(), XmlAnswer("stopMatrix", ResultOnlyBody())},
      {"matrix start: the sender's body", 92, true, Nothing(), FramingRequest("startMatrix")},
      {"matrix start answer", 92, false, Fill<CFLMatrixStartResponse>([](CFLMatrixStartResponse& m) { m.m_session = 5; }),
       XmlAnswer("startMatrix", XmlBody({{"session", "5"}}))},
      {"matrix control: the sender's body", 146, true, Nothing(), FramingRequest("controlMatrix")},
      {"matrix control answer", 146, false,
       Fill<CFLMatrixControlResponse>([](CFLMatrixControlResponse& m) { m.m_session = 6; }),
       XmlAnswer("controlMatrix", XmlBody({{"session", "6"}}))},
      {"matrix close: outputs 0 and 2", 96, true,
       Fill<CFLMatrixCloseRequest>([](CFLMatrixCloseRequest& m) {
         m.m_clientid = 1;
         // The flags are packed into one number with output i as bit i: outputs 0 and 2 give 1 + 4
         // = 5. The next row sets output 31 alone and expects 2147483648, which is one above the
         // signed 32-bit maximum, so the mask must be built and printed as unsigned.
         m.m_output[0] = 1;
         m.m_output[2] = 1;
         Set(m.m_matrixId, "M1");
       }),
       FormRequest("closeMatrix", "clientid=1&output=5&matrixId=M1")},
      {"matrix close: only output 31", 96, true,
       Fill<CFLMatrixCloseRequest>([](CFLMatrixCloseRequest& m) { m.m_output[31] = 1; }),
       FormRequest("closeMatrix", "clientid=0&output=2147483648&matrixId=")},
      {"matrix close answer", 96, false, Nothing(), XmlAnswer("closeMatrix", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
  // The result-only answers of the picture messages are one shape.
  for (const auto& row : {std::make_pair(212u, "funPicStoragePlan"), std::make_pair(214u, "funUpdateStoragePlan"),
                          std::make_pair(215u, "funDeleteStoragePlan"), std::make_pair(1021u, "funPicInfo"),
                          std::make_pair(1024u, "funDeletePicInfo")}) {
    // The pair holds the message number and the request name; the name serves both as the row's
    // label and as the path in the expected answer. make_pair turns the literals into plain
    // pointers, which gives the pairs one common type despite names of different length.
    CheckGolden({row.second, row.first, false, Nothing(), XmlAnswer(row.second, ResultOnlyBody())});
    // The same five answers are also read back with an empty body. That must fail, so a missing
    // useless element is not taken for success.
    CheckDecode({"without useless", row.first, false, XmlAnswer(row.second, "<body/>"), kCFLFailed, nullptr});
  }
}

// Shows how forgiving the readers are: values that are too long are shortened and request keys may
// be absent or come in another order, while an answer that lacks a required element is refused.
// Each answer has its own set of required elements, so loosening or tightening one reader must not
// be copied to the next.
TEST(InterserverRecordMessages, ReadsReceivedAnswersAndBodies) {
  // 1023 characters fill the disk and file name fields exactly; the file name below gets one more
  // to show where the cut falls.
  const std::string longDisk(1023, 'k');
  const DecodeCase cases[] = {
      {"grant answer without useless fails", 61, false, XmlAnswer("dmsGrantClient", XmlBody({{"session", "3"}})),
       kCFLFailed, nullptr},
      {"grant answer keeps 3 characters of useless", 61, false,
       XmlAnswer("dmsGrantClient", XmlBody({{"session", "3"}, {"useless", "abcdef"}})), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_STREQ(m->m_useless, "abc"); }},
      {"grant: any character but 0 sets a flag", 61, true, FormRequest("dmsGrantClient", "ptzChannel=1x01"), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& grant = As<CFLGrantClientRequest>(m);
         // 1x01 reads as 1, 1, 0, 1: the x counts as set because only the character 0 means clear.
         // The fifth flag has no character and stays 0.
         EXPECT_EQ(std::vector<int>(grant.m_ptzChannel, grant.m_ptzChannel + 5), (std::vector<int>{1, 1, 0, 1, 0}));
       }},
      {"grant: 300 alarm flags keep the first 256", 61, true,
       FormRequest("dmsGrantClient", "alarmChannel=" + std::string(300, '1') + "&videoChannel=01"), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& grant = As<CFLGrantClientRequest>(m);
         // Flag 255 is the last one that fits. The other 44 of the 300 digits are dropped without
         // failing the request, and the videoChannel key after them is still read.
         EXPECT_EQ(grant.m_alarmChannel[255], 1);
         EXPECT_EQ(grant.m_videoChannel[1], 1);
       }},
      {"start record answer without alarmTime is accepted", 14, false,
       XmlAnswer("startRecord", XmlBody({{"id", "1"}, {"type", "2"}, {"cameraid", "C"}})), 0, nullptr},
      {"start record: keys in another order", 14, true,
       FormRequest("startRecord", "url=u&cameraid=C9&id=18446744073709551615&streamid=2"), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& start = As<CFLStartRecordRequest>(m);
         // The largest 64-bit value has to survive, which rules out parsing through a signed or
         // 32-bit type. The keys arrive with url first, so the reader has to find them by name and
         // not by position.
         EXPECT_EQ(start.m_id, UINT64_MAX);
         EXPECT_STREQ(start.m_cameraid, "C9");
         EXPECT_STREQ(start.m_url, "u");
         EXPECT_EQ(start.m_streamid, 2u);
       }},
      {"delete record answer without filename fails", 21, false,
       XmlAnswer("deleteRecord", XmlBody({{"id", "1"}, {"ssId", "2"}, {"handle", "3"}, {"diskid", "d"}})), kCFLFailed,
       nullptr},
      {"delete record: disk and file names of full width", 21, true,
       FormRequest("deleteRecord", "diskid=" + longDisk + "&filename=" + longDisk + "z"), 0,
       [&](orb::DRef<CFLMessage>& m) {
         EXPECT_EQ(std::string(As<CFLDeleteRecordRequest>(m).m_diskid), longDisk);
         // The file name arrives with 1024 characters and loses the final z, while the disk name
         // of 1023 is kept whole.
         EXPECT_EQ(std::string(As<CFLDeleteRecordRequest>(m).m_filename), longDisk);
       }},
      {"record plan stop reads id=7&", 117, true, FormRequest("recordPlanStop", "id=7&"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLStopRecordPlanRequest>(m).m_id, 7u); }},
      {"record file notice: alarm ids in order, empty ones skipped, cut to 63", 111, true,
       FormRequest("funRecordFileNotify", "AlarmID=A1&recordDBID=12&AlarmID=&AlarmID=" + std::string(70, 'z') +
                                              "&filename=" + std::string(255, 'f') + "&alarmTime=4294967295"),
       0,
       [](orb::DRef<CFLMessage>& m) {
         auto& notice = As<CFLFunRecordFileNotifyRequest>(m);
         // Three AlarmID keys arrive but two entries remain: the empty one leaves no gap, and the
         // one of 70 characters is shortened to 63. Other keys between the repeats do not end the
         // list.
         EXPECT_EQ(notice.m_AlarmID, (std::vector<std::string>{"A1", std::string(63, 'z')}));
         EXPECT_EQ(notice.m_recordDBID, 12);
         EXPECT_EQ(std::string(notice.m_filename), std::string(255, 'f'));
         // 4294967295 must stay positive, so the alarm time needs more room than a signed 32-bit
         // field, which would hold -1.
         EXPECT_EQ(notice.m_alarmTime, 4294967295ll);
       }},
      {"record file answer without recordDBID fails", 111, false,
       XmlAnswer("funRecordFileNotify", XmlBody({{"isPreSSRecord", "1"}, {"useless", ""}})), kCFLFailed, nullptr},
      {"record file answer without dbId is accepted", 111, false,
       XmlAnswer("funRecordFileNotify", XmlBody({{"isPreSSRecord", "1"}, {"recordDBID", "-9"}, {"useless", ""}})), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLFunRecordFileNotifyResponse>(m).m_recordDBID, -9); }},
      {"lock answer is strict", 153, false, XmlAnswer("LockRecord", "<body/>"), kCFLFailed, nullptr},
      {"record status answer without day is accepted", 158, false, XmlAnswer("getRecordStatus", "<body/>"), 0, nullptr},
      {"storage plan update: weekday cut to 13", 214, true,
       FormRequest("funUpdateStoragePlan", "weekday=ABCDEFGHIJKLMNOP&endtime=18446744073709551615&"), 0,
       [](orb::DRef<CFLMessage>& m) {
         // Sixteen letters arrive and the first 13, A to M, are kept. The separator at the end of
         // this body must not spoil the endtime value before it.
         EXPECT_STREQ(As<CFLUpdatePlanStorageRequest>(m).m_weekday, "ABCDEFGHIJKLM");
         EXPECT_EQ(As<CFLUpdatePlanStorageRequest>(m).m_endtime, UINT64_MAX);
       }},
      {"matrix close: output 5 sets 0 and 2, clears the rest", 96, true, FormRequest("closeMatrix", "output=5"), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& close = As<CFLMatrixCloseRequest>(m);
         for (size_t i = 0; i < CFLMatrixCloseRequest::kOutputs; ++i) {
           // 5 is binary 101, so bits 0 and 2 are set. The loop visits all outputs to show that no
           // other flag is raised, and streams the index so that a failure names the output.
           EXPECT_EQ(close.m_output[i], (i == 0 || i == 2) ? 1 : 0) << i;
         }
       }},
      {"matrix start answer without session fails", 92, false, XmlAnswer("startMatrix", ResultOnlyBody()), kCFLFailed,
       nullptr},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// The encoder ends this request with an empty useless key, but the reader must not store what a
// peer sends there. The field is given a value first, because with an empty one a reader that
// cleared it would pass unnoticed.
TEST(InterserverRecordMessages, RecordStatusReaderLeavesUselessAlone) {
  CFLGetRecordStatusRequest status;
  Set(status.m_useless, "k");
  // Decode reports success as a number above zero, not as 0 as in the table rows. Checking id
  // afterwards shows that the body really was read and not skipped.
  ASSERT_GT(Decode(status, FormRequest("getRecordStatus", "id=C1&useless=zz")), 0);
  EXPECT_STREQ(status.m_useless, "k");
  EXPECT_STREQ(status.m_id, "C1");
}

TEST(InterserverRecordMessages, MatrixCloseTakesOddFlagsOnly) {
  CFLMatrixCloseRequest close;
  Stamp(close);
  close.m_output[1] = 2;  // even: not closed
  // Only the lowest bit of a flag counts: 3 is odd and sets bit 4, giving 16, whereas the 2 in
  // output 1 adds nothing. A plain test for nonzero would give 18.
  close.m_output[4] = 3;
  ASSERT_EQ(close.Encode(), 0);
  EXPECT_EQ(Output(close), FormRequest("closeMatrix", "clientid=0&output=16&matrixId="));
  // The mask replaces every flag, also those a reused object held.
  ASSERT_GT(Decode(close, FormRequest("closeMatrix", "output=2147483648")), 0);
  // Outputs 1 and 4 still held 2 and 3 from the encoding above, so a reader that only switched
  // flags on would fail here.
  for (size_t i = 0; i < CFLMatrixCloseRequest::kOutputs; ++i) EXPECT_EQ(close.m_output[i], i == 31 ? 1 : 0) << i;
}

// Sets the channel lists to their full length together with a long id, which makes the body about
// as large as this message gets. It shows that Encode has room for it and that the last flags
// survive the way back.
TEST(InterserverRecordMessages, FullGrantFitsAndRoundTrips) {
  CFLGrantClientRequest grant;
  Stamp(grant);
  Set(grant.m_id, std::string(63, 'i'));
  for (uint8_t& flag : grant.m_ptzChannel) flag = 1;
  for (uint8_t& flag : grant.m_configChannel) flag = 1;
  for (uint8_t& flag : grant.m_alarmChannel) flag = 1;
  for (uint8_t& flag : grant.m_videoChannel) flag = 1;
  // Clearing the flag just before the last one checks that a zero inside the list is kept and that
  // the list still runs to its end.
  grant.m_videoChannel[2046] = 0;
  ASSERT_EQ(grant.Encode(), 0);
  // 2046 ones cover channels 0 to 2045, then comes 0 for channel 2046 and 1 for channel 2047. If
  // the zero were dropped, the last channel would be read as 2046.
  EXPECT_NE(Output(grant).find("&videoChannel=" + std::string(2046, '1') + "01"), std::string::npos);
  CFLGrantClientRequest back;
  ASSERT_GT(Decode(back, Output(grant)), 0);
  // The ends of the lists are checked because a reader that stops early would lose these flags
  // first.
  EXPECT_EQ(back.m_ptzChannel[2047], 1);
  EXPECT_EQ(back.m_alarmChannel[255], 1);
  EXPECT_EQ(back.m_videoChannel[2046], 0);
  EXPECT_EQ(back.m_videoChannel[2047], 1);
}

// Covers the two ways a password gets into a message: set by the caller and then encoded, or read
// from received text. Each can leave copies in different places, so both are tried.
TEST(InterserverRecordMessages, AccountPasswordsAreWipedWithTheMessage) {
  EXPECT_FALSE(SecretOutlivesMessage<CFLAddRecordPlanRequest>(
      [](CFLAddRecordPlanRequest& m) {
        Stamp(m);
        Set(m.m_userpsw, "pw-secret-4");
        // The plan request writes userpsw into its body, so after this call the password is in the
        // encoded text as well as in the field.
        ASSERT_EQ(m.Encode(), 0);
      },
      "pw-secret-4"));
  // Here the password is never set by hand; it comes in through Decode, so whatever the message
  // keeps of the received body must be wiped along with the field.
  EXPECT_FALSE(SecretOutlivesMessage<CFLGetRecordStatusRequest>(
      [](CFLGetRecordStatusRequest& m) { ASSERT_GT(Decode(m, FormRequest("getRecordStatus", "userpsw=pw-secret-5")), 0); },
      "pw-secret-5"));
}

}  // namespace
