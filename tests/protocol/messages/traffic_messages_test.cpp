// Vehicle and traffic alarm messages and the checkpoint servers' messages:
// golden forms written out by hand, the number and text limits of their
// readers, and the per-channel lists of a traffic device.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/extended/cfl_extended_messages.h"

using namespace msgtest;

namespace {

// The wanted-vehicle record as the forms carry it with every field empty.
std::string EmptyWantedVehicleForm() {
  // Numbers are written as 0 and texts as nothing after the "=", so each key is present even in an
  // empty record. There is no "&" at either end; the callers add the one that joins it to their
  // own pairs. The wanted alarm and both survey requests use this same order.
  return "optOrg=&captureOrg=&opteUser=&optAlart=0&optLevel=0&optState=0&carType=0&carTypeName=&carNum=&"
         "carNumColor=0&carLicenName=&carNumType=0&carnoTypeName=&carColor=0&carPower=&carLen=0&frameNo=&"
         "bckColor=0&optType=0&beginDate=0&endDate=0&identify=&ownName=&ownAddr=&ownPhone=&optNote=&"
         "orderlyPhone=&linkMan=&linkmanPhone=&oriUrl=";
}

// The golden forms fix which fields are optional on the wire. Unset numbers and texts are still
// written, with msg1 of the vehicle feed as the exception: it appears only in the case that fills
// it.
TEST(VehicleMessages, GoldenRequestsAndAnswers) {
  const GoldenCase cases[] = {
      {"vehicle feed without msg1", 200, true,
       Fill<CFLCUCarInfoRequest>([](CFLCUCarInfoRequest& m) {
         Set(m.m_cameraid, "CAM-1");
         m.m_type = 2;
       }),
       FormRequest("cuStartCarInfo", "cameraid=CAM-1&type=2&streamtype=0")},
      {"vehicle feed with msg1", 200, true,
       Fill<CFLCUCarInfoRequest>([](CFLCUCarInfoRequest& m) {
         Set(m.m_cameraid, "CAM-1");
         m.m_type = 2;
         m.m_streamtype = 1;
         Set(m.m_msg1, "hi");
       }),
       FormRequest("cuStartCarInfo", "cameraid=CAM-1&type=2&streamtype=1&msg1=hi")},
      {"vehicle feed answer: negative narrow fields widened", 200, false,
       Fill<CFLCUCarInfoResponse>([](CFLCUCarInfoResponse& m) {
         Set(m.m_ip, "10.0.0.3");
         m.m_port = 7000;
         // Negative values go out as unsigned 32-bit numbers: -2 becomes 2^32 - 2 = 4294967294,
         // and the -1 of stum and stumport becomes 4294967295.
         m.m_rate = -2;
         m.m_type = 3;
         m.m_stum = -1;
         m.m_protocol = 1;
         m.m_stumport = -1;
         m.m_model = 4;
         m.m_manufacturer = 5;
         m.m_session = 77;
         m.m_token = 8;
         Set(m.m_url, "10.0.0.4");
         Set(m.m_username, "u");
         Set(m.m_password, "p");
       }),
       XmlAnswer("cuStartCarInfo", XmlBody({{"ip", "10.0.0.3"},
                                            {"port", "7000"},
                                            {"rate", "4294967294"},
                                            {"type", "3"},
                                            {"stum", "4294967295"},
                                            {"protocol", "1"},
                                            {"stumport", "4294967295"},
                                            {"model", "4"},
                                            {"manufacturer", "5"},
                                            {"session", "77"},
                                            {"token", "8"},
                                            {"url", "10.0.0.4"},
                                            {"username", "u"},
                                            {"password", "p"}}))},
      {"vehicle feed end", 201, true, Fill<CFLCUStopCarInfoRequest>([](CFLCUStopCarInfoRequest& m) { m.m_session = 77; }),
       FormRequest("cuStopCarInfo", "session=77&useless=")},
      {"traffic alarm as constructed: isNeedStore 1", 202, true, Nothing(),
       FormRequest("cuDpAlarm", "type=0&status=0&channelno=0&alarmLevel=0&alarmTime=0&devtype=0&id=&ptsIp=&ptsIpy=&"
                                "carNumColor=0&carColor=0&logo=0&wayNo=0&picGroupStoreID=0&isNeedStore=1&isStored=0&"
                                "img0Path=&img1Path=&img2Path=&img3Path=&img4Path=&img5Path=&picPort=0&picPorty=0&"
                                "message=")},
      {"traffic alarm answer", 202, false, Nothing(), XmlAnswer("cuDpAlarm", ResultOnlyBody())},
      {"wanted vehicle as constructed", 203, true, Nothing(),
       FormRequest("cuWantedAlarm", "type=0&status=0&channelno=0&alarmLevel=0&alarmTime=0&devtype=0&id=&ptsIp=&"
                                    "ptsIpy=&surveyId=&" + EmptyWantedVehicleForm() +
                                    "&picGroupStoreID=0&isNeedStore=1&isStored=0&logo=0&img0Path=&img1Path=&"
                                    "img2Path=&img3Path=&img4Path=&img5Path=&picPort=0&picPorty=0&message=")},
      {"wanted vehicle answer", 203, false, Nothing(), XmlAnswer("cuWantedAlarm", ResultOnlyBody())},
      {"further checkpoint alarm", 218, true,
       Fill<CFLCUMfAlarmRequest>([](CFLCUMfAlarmRequest& m) {
         // The fields left out here go out as 0, mfAlarmMsg1 among them, so a reader gets each key
         // of the form. The channel number 255 is the largest that survives the reader, which
         // keeps 8 bits.
         m.m_type = 21;
         m.m_channelno = 255;
         Set(m.m_id, "D");
         m.m_mfAlarmMsg2 = 9;
         m.m_omtype = 1;
         Set(m.m_message, "m");
       }),
       FormRequest("cuMfAlarm", "type=21&status=0&channelno=255&alarmLevel=0&alarmTime=0&devtype=0&id=D&"
                                "mfAlarmMsg1=0&mfAlarmMsg2=9&omtype=1&message=m")},
      {"further checkpoint alarm answer", 218, false, Nothing(), XmlAnswer("cuMfAlarm", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Readers are lenient with forms and strict with XML answers: a form's odd values are cut, skipped
// or read as 0, while an answer fails when one of its elements is missing.
TEST(VehicleMessages, ReadersKeepWidthsAndNumbers) {
  const std::string longPath(300, 'p');
  const DecodeCase cases[] = {
      {"numbers: saturate, wrap, stop at a non-digit, cut to the width", 218, true,
       FormRequest("cuMfAlarm", "alarmLevel=4294967296&alarmTime=-1&devtype= 12abc&mfAlarmMsg1=&channelno=257&"
                                "type=-1"),
       0,
       [](orb::DRef<CFLMessage>& m) {
         auto& alarm = As<CFLCUMfAlarmRequest>(m);
         // 4294967296 is one too many for 32 bits and is held at the maximum instead of becoming
         // 0. The alarm time of -1 reaches the same number another way, by wrapping around.
         EXPECT_EQ(alarm.m_alarmLevel, 4294967295u);
         EXPECT_EQ(alarm.m_alarmTime, 4294967295u);
         // The leading blank is skipped and reading stops at the "a", so " 12abc" gives 12. A
         // value with no digits, as for mfAlarmMsg1, gives 0.
         EXPECT_EQ(alarm.m_devtype, 12u);
         EXPECT_EQ(alarm.m_mfAlarmMsg1, 0u);
         // Once read, the number is cut to the width of the field: 257 is 256 + 1 and leaves 1 in
         // 8 bits, and -1 leaves 255 in the type.
         EXPECT_EQ(alarm.m_channelno, 1);
         EXPECT_EQ(alarm.m_type, 255);
       }},
      {"a picture path keeps 255, stray pairs and blanks ignored", 202, true,
       FormRequest("cuDpAlarm", " img3Path = " + longPath + " &bogus=1&noequals& id = D7 &isNeedStore=0"), 0,
       [&](orb::DRef<CFLMessage>& m) {
         auto& alarm = As<CFLCUDpAlarmRequest>(m);
         // The reader's limit is 255 characters, although the path arrays are filled with 1023
         // further down. A path longer than 255 can therefore be sent whole but not read back
         // whole.
         EXPECT_EQ(std::string(alarm.m_img3Path), longPath.substr(0, 255));
         // Blanks around the key and around the value are dropped, unlike in the count-data body,
         // which keeps those of its values.
         EXPECT_STREQ(alarm.m_id, "D7");
         // The constructor sets this to 1, so reading a 0 proves that the sent value replaced the
         // default.
         EXPECT_EQ(alarm.m_isNeedStore, 0u);
       }},
      {"a wanted vehicle's dates are 64-bit", 203, true,
       FormRequest("cuWantedAlarm", "beginDate=8589934592&endDate=18446744073709551615&carNum=A123&optOrg=" +
                                        std::string(300, 'o')),
       0,
       [](orb::DRef<CFLMessage>& m) {
         auto& alarm = As<CFLCUWantedAlarmRequest>(m);
         // 8589934592 is 2^33 and would read as 0 in 32 bits. The end date is the largest 64-bit
         // value and must not be held at the 32-bit maximum.
         EXPECT_EQ(alarm.m_beginDate, 8589934592ull);
         EXPECT_EQ(alarm.m_endDate, UINT64_MAX);
         EXPECT_STREQ(alarm.m_carNum, "A123");
         EXPECT_EQ(std::string(alarm.m_optOrg), std::string(255, 'o'));
         // The form doesn't mention isNeedStore, so the 1 from construction stays. Decoding
         // changes only the fields whose keys arrive.
         EXPECT_EQ(alarm.m_isNeedStore, 1u);
       }},
      {"feed answer: stumport -1 reads back", 200, false,
       XmlAnswer("cuStartCarInfo", XmlBody({{"port", "1"}, {"type", "1"}, {"rate", "1"}, {"stum", "1"},
                                            {"protocol", "1"}, {"stumport", "4294967295"}, {"model", "1"},
                                            {"manufacturer", "1"}, {"session", "1"}, {"token", "1"},
                                            {"ip", "h"}, {"url", "u"}, {"username", "n"}, {"password", "p"}})),
       0, [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUCarInfoResponse>(m).m_stumport, -1); }},
      {"feed answer without password fails, the fields before kept", 200, false,
       XmlAnswer("cuStartCarInfo", XmlBody({{"port", "7"}, {"type", "1"}, {"rate", "1"}, {"stum", "1"},
                                            {"protocol", "1"}, {"stumport", "1"}, {"model", "1"},
                                            {"manufacturer", "1"}, {"session", "9"}, {"token", "1"},
                                            {"ip", "h"}, {"url", "u"}, {"username", "n"}})),
       kCFLFailed,
       [](orb::DRef<CFLMessage>& m) {
         // The password is the one element missing. The call fails, yet the session and user name
         // stay in the message, so the return value has to be checked before they are used.
         EXPECT_EQ(As<CFLCUCarInfoResponse>(m).m_session, 9u);
         EXPECT_STREQ(As<CFLCUCarInfoResponse>(m).m_username, "n");
       }},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);

  // A wanted date above 32 bits goes out unchanged; an alarm too long for
  // the body is refused.
  CFLCUWantedAlarmRequest wanted;
  Stamp(wanted);
  wanted.m_beginDate = 8589934592ull;
  ASSERT_EQ(wanted.Encode(), 0);
  // The separators on both sides are part of the search, so a longer number that merely contains
  // these digits wouldn't match.
  EXPECT_NE(Output(wanted).find("&beginDate=8589934592&"), std::string::npos);
  CFLCUDpAlarmRequest full;
  Stamp(full);
  Set(full.m_message, std::string(4095, 'm'));
  for (char* path : {full.m_img0Path, full.m_img1Path, full.m_img2Path, full.m_img3Path}) {
    // In this list each array has decayed to a pointer, so its size must be given by hand: 1024
    // leaves room for 1023 characters and the NUL.
    std::snprintf(path, 1024, "%s", std::string(1023, 'p').c_str());
  }
  // The texts alone make 4095 + 4 x 1023 = 8187 characters, and the keys, separators and zeros
  // come on top. None of the five texts is too long by itself; it is their sum that the body can't
  // hold.
  EXPECT_EQ(full.Encode(), kCFLFailed);
  EXPECT_EQ(full.Http().m_outputLength, 0);
}

// Keys and operation names are compared as the servers spell them, odd capitals and endings
// included. Some single-pair notices end in "&" and others, such as the removal of a device,
// don't, so the writers can't be merged without changing the wire.
TEST(CheckpointMessages, GoldenRequestsAndAnswers) {
  const std::string resultOnly = ResultOnlyBody();
  const GoldenCase cases[] = {
      {"traffic device answer", 204, false,
       Fill<CFLAddVRXDeviceResponse>([](CFLAddVRXDeviceResponse& m) { m.m_session = 4; }),
       XmlAnswer("funAddVrxDevice", XmlBody({{"session", "4"}}))},
      {"remove a traffic device", 205, true,
       Fill<CFLDeleteVrxDeviceRequest>([](CFLDeleteVrxDeviceRequest& m) { m.m_id = 12; }),
       FormRequest("fundelVrxDevice", "id=12")},
      {"work notice: its pair ends in &", 206, true,
       Fill<CFLFUNPtsWorkNotifyRequest>([](CFLFUNPtsWorkNotifyRequest& m) { m.m_workNotify = 3; }),
       FormRequest("funPtsWorkNotify", "workNotify=3&")},
      {"work notice answer", 206, false, Nothing(), XmlAnswer("funPtsWorkNotify", resultOnly)},
      {"batch survey: the sender's body", 207, true, Nothing(), FormRequest("funBatchSurvey", "")},
      {"batch survey answer", 207, false, Nothing(), XmlAnswer("funBatchSurvey", resultOnly)},
      {"survey complete", 208, true,
       Fill<CFLFUNSurveyCompleteRequest>([](CFLFUNSurveyCompleteRequest& m) { m.m_surComplete = 1; }),
       FormRequest("funSurveyComplete", "surComplete=1&")},
      {"single survey added", 209, true,
       Fill<CFLFUNSingleSurAddRequest>([](CFLFUNSingleSurAddRequest& m) {
         Set(m.m_optSurvet, "add");
         // The largest unsigned 32-bit number must not come out as -1. The record after it is left
         // empty on purpose, to show that its keys are still written.
         m.m_surveyId = 4294967295u;
       }),
       FormRequest("funSingleSurAdd", "optSurvet=add&surveyId=4294967295&" + EmptyWantedVehicleForm())},
      {"single survey changed", 210, true, Nothing(),
       FormRequest("funSingleSurMod", "optSurvet=&surveyId=0&" + EmptyWantedVehicleForm())},
      {"single survey changed answer", 210, false, Nothing(), XmlAnswer("funSingleSurMod", resultOnly)},
      {"stream handed on", 211, true,
       Fill<CPtsRtpToPtsReq>([](CPtsRtpToPtsReq& m) {
         Set(m.m_cameraid, "C");
         Set(m.m_ip, "10.1.1.1");
         m.m_port = 8000;
         Set(m.m_alias, "gate");
       }),
       FormRequest("funPtsRtpToPts", "cameraid=C&ip=10.1.1.1&port=8000&alias=gate")},
      {"stream handed on answer", 211, false,
       Fill<CPtsRtpToPtsRes>([](CPtsRtpToPtsRes& m) {
         // The result is written before cameraid and also read before it, which is why the decode
         // case without cameraid below still finds its 3.
         m.m_result = 1;
         Set(m.m_cameraid, "C");
       }),
       XmlAnswer("funPtsRtpToPts", XmlBody({{"result", "1"}, {"cameraid", "C"}}))},
      {"lanes of a channel", 213, true,
       Fill<CFL_FUN_WayRequest>([](CFL_FUN_WayRequest& m) {
         Set(m.m_id, "D");
         m.m_channelno = 2;
         // The commas separate lanes inside one value. They aren't separators of the form and go
         // out unescaped.
         Set(m.m_way, "1,2,3");
       }),
       FormRequest("funConfigWay", "id=D&channelno=2&way=1,2,3")},
      {"registration complete", 216, true,
       Fill<CFLFUNRegDevCompleteRequest>([](CFLFUNRegDevCompleteRequest& m) { m.m_complete = 1; }),
       FormRequest("funRegDevComplete", "complete=1&")},
      {"domain file: the sender's body", 217, true, Nothing(), FormRequest("funSaveDomainFile", "")},
      {"frame type notice", 354, true, Nothing(), FramingRequest("funNotifyDevFrameType")},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);

  // The decode case cuts this to 4100 characters, just enough to pass the limit of 4095.
  const std::string longWay(5000, 'w');
  const DecodeCase decodes[] = {
      {"stream answer without cameraid fails, result kept", 211, false,
       XmlAnswer("funPtsRtpToPts", XmlBody({{"result", "3"}})), kCFLFailed,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CPtsRtpToPtsRes>(m).m_result, 3u); }},
      {"survey add keeps 127 of optOrg", 209, true, FormRequest("funSingleSurAdd", "optOrg=" + std::string(200, 'o')),
       0, [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(std::strlen(As<CFLFUNSingleSurAddRequest>(m).m_optOrg), 127u); }},
      {"survey change keeps all 200", 210, true, FormRequest("funSingleSurMod", "optOrg=" + std::string(200, 'o')),
       0, [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(std::strlen(As<CFLFUNSingleSurModRequest>(m).m_optOrg), 200u); }},
      {"a way keeps 4095", 213, true, FormRequest("funConfigWay", "way=" + longWay.substr(0, 4100)), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(std::strlen(As<CFL_FUN_WayRequest>(m).m_way), 4095u); }},
      {"traffic device answer without session fails", 204, false, XmlAnswer("funAddVrxDevice", ResultOnlyBody()),
       kCFLFailed, nullptr},
  };
  // The two survey requests have the same form but not the same arrays: adding cuts optOrg to 127
  // characters, changing keeps the whole 200. A record moved from one type to the other can lose
  // text.
  for (const DecodeCase& c : decodes) CheckDecode(c);
}

// The lists of a traffic device's form, each key 64 times in list order.
std::string DeviceLists(const std::string& firstChannelName) {
  // Each pair starts with its own "&", so the result must follow another pair and needs none
  // before the next. There are 11 keys with 64 pairs each, 704 in all, and the keys carry no
  // index: position alone tells the channel.
  std::string form;
  for (const char* key : {"chnlname", "channelno", "bPause", "direct", "laneNo", "flag1", "flag2", "bigmax", "bigmin",
                          "smallmax", "smallmin"}) {
    for (int i = 0; i < 64; ++i) {
      form += "&" + std::string(key) + "=";
      // bPause is the only number among the lists, so it shows 0 where the other keys show an
      // empty text.
      if (std::string(key) == "bPause") form += "0";
      if (std::string(key) == "chnlname" && i == 0) form += firstChannelName;
    }
  }
  return form;
}

TEST(CheckpointMessages, TrafficDeviceListsAreWrittenWhole) {
  orb::DRef<CFLMessage> sent = Create(204, true);
  Stamp(*sent);
  ASSERT_EQ(sent->Encode(), 0);
  const std::string tail = "&model=0&provider=0&channelnum=0&minSpeed=0&maxSpeed=0&bigminSpeed=0&bigmaxSpeed=0&useless=";
  const std::string empty = "port=0&devtype=0&id=&name=&username=&userpsw=&ip=" + DeviceLists("") + tail;
  // The sum checks the hand-written text itself: 49 bytes before the lists, 64 x 96 = 6144 for the
  // lists and 91 after them. A missing key or entry in the helper would show here before the
  // comparison.
  EXPECT_EQ(empty.size(), 6284u);
  EXPECT_EQ(Output(*sent), FormRequest("funAddVrxDevice", empty));

  // This refers to the message encoded above and not to a copy. Encoding it a second time must
  // replace the earlier output and not add to it.
  auto& one = As<CFLAddVRXDeviceRequset>(sent);
  Set(one.m_chnlname[0], "Gate 1");
  one.m_port = 37777;
  ASSERT_EQ(one.Encode(), 0);
  const std::string filled = "port=37777&devtype=0&id=&name=&username=&userpsw=&ip=" + DeviceLists("Gate 1") + tail;
  EXPECT_EQ(Output(one), FormRequest("funAddVrxDevice", filled));

  CFLAddVRXDeviceRequset back;
  // A form of nearly 6300 bytes comes back through the same type, so what the writer emits lies
  // within what the reader accepts.
  ASSERT_EQ(Decode(back, Output(one)), static_cast<int>(Output(one).size()));
  EXPECT_STREQ(back.m_chnlname[0], "Gate 1");
  EXPECT_EQ(back.m_port, 37777u);

  // Every text full: refused, nothing sent.
  CFLAddVRXDeviceRequset full;
  Stamp(full);
  // 64 names of 255 characters make 16320, so the lists can outgrow the body although each name
  // fits its array.
  for (auto& name : full.m_chnlname) Set(name, std::string(255, 'n'));
  EXPECT_EQ(full.Encode(), kCFLFailed);
  EXPECT_EQ(full.Http().m_outputLength, 0);
  CFLAddVRXDeviceRequset bad;
  Stamp(bad);
  // Entries of the lists are checked for separators like the single texts; here the sixth lane
  // number would have added a second port.
  Set(bad.m_laneNo[5], "1&port=2");
  EXPECT_EQ(bad.Encode(), kCFLBadArgument);
}

// Each list has its own position: the second laneNo goes to slot 1, while the chnlname after it
// still goes to slot 0. An entry left out by the sender would therefore shift the later ones of
// that list.
TEST(CheckpointMessages, TrafficDeviceListsFillInArrivalOrder) {
  std::string body = "laneNo=L0&laneNo=L1&chnlname=C0&bPause=7&id=D&userpsw=pw&useless=abcdef";
  // With C0 in slot 0, the names c1 to c63 fill slots 1 to 63. The last seven, c64 to c70, find no
  // slot, and the decode still succeeds.
  for (int i = 0; i < 70; ++i) body += "&chnlname=c" + std::to_string(i + 1);
  CFLAddVRXDeviceRequset request;
  const std::string wire = FormRequest("funAddVrxDevice", body);
  ASSERT_EQ(Decode(request, wire), static_cast<int>(wire.size()));
  EXPECT_STREQ(request.m_laneNo[0], "L0");
  EXPECT_STREQ(request.m_laneNo[1], "L1");
  EXPECT_STREQ(request.m_chnlname[0], "C0");
  EXPECT_STREQ(request.m_chnlname[63], "c63");  // entries past the 64th are ignored
  EXPECT_EQ(request.m_bPause[0], 7u);
  EXPECT_STREQ(request.m_id, "D");
  EXPECT_STREQ(request.m_userpsw, "pw");
  // This field keeps three characters and the NUL; the rest of the six is dropped without an
  // error.
  EXPECT_STREQ(request.m_useless, "abc");
}

}  // namespace
