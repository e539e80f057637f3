// Storage-server, traffic and fingerprint server messages, and alarms, PTZ,
// areas and status reports between servers.
#include <gtest/gtest.h>

#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_cu_point.h"
#include "protocol/messages/interserver/cfl_interserver_messages.h"

using namespace msgtest;

namespace {

// A request written like a result-only answer: no request target.
std::string XmlRequest(const std::string& operation, const std::string& body) {
  // The empty target leaves two spaces after POST, and both count in the comparison. The length is
  // taken from the body given, so "<body/>" is announced as 7.
  return "POST  HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\nContent-Type: text/xml\r\n" +
         AsynchLine(operation) + "\r\n" + body;
}

// The count is passed as text and is not derived from the entries, so a test can announce 5 with
// two entries, or -1 with none.
std::string RunningRecords(const std::string& entries, const std::string& count) {
  // Without entries the root closes itself, with a space before the slash. Otherwise the entries
  // are put in as they stand and must bring their own indentation and line ends.
  return std::string(kXmlDeclaration) + "<ISCSI count=\"" + count + "\"" + (entries.empty() ? " />\n" : ">\n" + entries + "</ISCSI>\n");
}

// The numbers run from 1 to 6 so that two swapped attributes would show. This is also the exact
// text expected from the encoder, indentation and line end included, so a change here needs the
// same change in the record that the golden answer fills.
const char kEntryOne[] =
    "  <ISCSIList devid=\"D1\" channelno=\"1\" streamtype=\"2\" streamid=\"3\" begintime=\"4\" endtime=\"5\" "
    "diskuuid=\"U1\" filename=\"f1\" totalsize=\"6\" />\n";

// Bodies come about in three ways here: from the message's fields, as the fixed result-only
// document, or from the sender through Http().SetBody with an explicit length. In the last case
// Encode must pass the bytes on unchanged and count them: "<n/>" is announced as 4. The SetBody
// lengths are written by hand and must follow any change of the text.
TEST(InterserverStorageAlarmMessages, GoldenStorageServerMessages) {
  const GoldenCase cases[] = {
      {"recorder configuration query: no target, XML body", 334, true, Nothing(),
       XmlRequest("setMdsCfg", ResultOnlyBody())},
      {"recorder configuration answer: the sender's document", 334, false,
       Fill<CFLGetDevMdsCfgResponse>([](CFLGetDevMdsCfgResponse& m) { m.Http().SetBody("<cfg/>", 6); }),
       XmlAnswer("setMdsCfg", "<cfg/>")},
      {"recorder configuration notice: the sender's document", 335, true,
       Fill<CFLDevDMSCFGNotifyRequest>([](CFLDevDMSCFGNotifyRequest& m) { m.Http().SetBody("<n/>", 4); }),
       "POST http://10.0.0.1:9000/notifyDevMdsCfg HTTP/1.1\r\nContent-Length: 4\r\nContent-Type: text/xml\r\n" +
           AsynchLine("notifyDevMdsCfg") + "\r\n<n/>"},
      {"storage record deleted: ends with &", 336, true,
       Fill<CFLDelISCSIRecordNotifyRequest>([](CFLDelISCSIRecordNotifyRequest& m) {
         // The "&" after the last pair is a byte of the body like the others, so this form is 35
         // bytes long and not 34.
         m.m_streamid = 3;
         m.m_begintime = 10;
         m.m_endtime = 20;
       }),
       FormRequest("deleteIscsiRecord", "streamid=3&begintime=10&endtime=20&")},
      {"storage record added", 337, true,
       Fill<CFLAddISCSIRecordNotifyRequest>([](CFLAddISCSIRecordNotifyRequest& m) {
         Set(m.m_id, "D1");
         // The largest channel number that 16 bits can hold. The reading test below shows what
         // happens past it: 65537 comes back as 1.
         m.m_channelno = 65535;
         m.m_streamtype = 1;
         m.m_streamid = 2;
         m.m_begintime = 3;
         m.m_endtime = 4;
         m.m_filesize = 5;
         Set(m.m_diskid, "disk");
         Set(m.m_filename, "f.dat");
       }),
       FormRequest("addIscsiRecord", "id=D1&channelno=65535&streamtype=1&streamid=2&begintime=3&endtime=4&filesize=5"
                                     "&diskid=disk&filename=f.dat")},
      {"storage record added answer", 337, false, Nothing(), XmlAnswer("addIscsiRecord", ResultOnlyBody())},
      {"ESS query", 338, true, Nothing(), XmlRequest("getEssInfo", ResultOnlyBody())},
      {"ESS notice: dummy account", 339, true,
       Fill<CFLEssInfoNotifyRequest>([](CFLEssInfoNotifyRequest& m) {
         // This member travels under the shorter key "operation", so the names on the wire cannot
         // be taken from the member names.
         m.m_essOperation = 1;
         m.m_id = 2;
         Set(m.m_ip, "10.0.0.8");
         m.m_port = 9100;
         Set(m.m_username, "user-e");
         Set(m.m_password, "pw-e");
       }),
       FormRequest("essInfoNotify", "operation=1&id=2&ip=10.0.0.8&port=9100&username=user-e&password=pw-e")},
      {"running records query", 343, true,
       Fill<CFLQueryIscsiRunningRecordRequest>([](CFLQueryIscsiRunningRecordRequest& m) {
         Set(m.m_id, "D1");
         m.m_channelno = 1;
         m.m_streamtype = 2;
       }),
       FormRequest("queryIscsiRunningRecord", "id=D1&channelno=1&streamtype=2")},
      {"running records answer", 343, false,
       Fill<CFLQueryIscsiRunningRecordResponse>([](CFLQueryIscsiRunningRecordResponse& m) {
         // The count is a field of its own and is sent as set; adding a record does not raise it.
         // The row below sends -1 with an empty list.
         m.m_count = 1;
         IscsiRunningRecord r;
         Set(r.devid, "D1");
         r.channelno = 1;
         r.streamtype = 2;
         r.streamid = 3;
         r.begintime = 4;
         r.endtime = 5;
         Set(r.diskuuid, "U1");
         Set(r.filename, "f1");
         r.totalsize = 6;
         // The list takes a copy, so the record is added only after its last field is set.
         m.m_records.push_back(r);
       }),
       XmlAnswer("queryIscsiRunningRecord", RunningRecords(kEntryOne, "1"))},
      {"running records answer without entries", 343, false,
       Fill<CFLQueryIscsiRunningRecordResponse>([](CFLQueryIscsiRunningRecordResponse& m) { m.m_count = -1; }),
       XmlAnswer("queryIscsiRunningRecord", RunningRecords("", "-1"))},
      {"block info", 344, true,
       Fill<CFLGetBlockInfoRequest>([](CFLGetBlockInfoRequest& m) {
         m.m_streamid = 1;
         m.m_begintime = 2;
         m.m_endtime = 3;
         Set(m.m_diskid, "disk");
       }),
       FormRequest("getBlockInfo", "streamid=1&begintime=2&endtime=3&diskid=disk")},
      {"stream info query", 345, true, Nothing(), XmlRequest("getDevStream", ResultOnlyBody())},
      {"stream info notice: the sender's form", 346, true,
       Fill<CFLDevStreamInfoNotifyRequest>([](CFLDevStreamInfoNotifyRequest& m) { m.Http().SetBody("a=1", 3); }),
       FormRequest("devStreamNotify", "a=1")},
      {"MDS account query", 347, true, Fill<CFLGetMdsInfoRequest>([](CFLGetMdsInfoRequest& m) { m.m_id = 4; }),
       FormRequest("getMdsInfo", "id=4")},
      {"MDS account answer", 347, false,
       Fill<CFLGetMdsInfoResponse>([](CFLGetMdsInfoResponse& m) {
         // The expected answer ends with an empty useless element. That element matters to the
         // reader: a later row shows that an account answer without it fails.
         Set(m.m_clientname, "mds-1");
         Set(m.m_password, "pw-m");
       }),
       XmlAnswer("getMdsInfo", XmlBody({{"clientname", "mds-1"}, {"password", "pw-m"}, {"useless", ""}}))},
      {"store plan query", 350, true, Nothing(), XmlRequest("getIscsiStorePlan", ResultOnlyBody())},
      {"store plan notice", 351, true,
       Fill<CFLIscsiStorePlanNotifyRequest>([](CFLIscsiStorePlanNotifyRequest& m) { m.Http().SetBody("<p/>", 4); }),
       "POST http://10.0.0.1:9000/iscsiStorePlanNotify HTTP/1.1\r\nContent-Length: 4\r\nContent-Type: text/xml\r\n" +
           AsynchLine("iscsiStorePlanNotify") + "\r\n<p/>"},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// A running records answer must be well-formed, have ISCSI as its root and carry a count, or it
// fails as a whole. A broken entry fails it too, but the entries before it stay in the list, so a
// caller has to look at the result before using the records.
TEST(InterserverStorageAlarmMessages, ReadsStorageServerAnswers) {
  // The second entry strains the reader: a channel number above 16 bits, a disk id longer than its
  // field, an empty file name and no line end. It must still be accepted next to the plain first
  // entry.
  const std::string two = std::string(kEntryOne) +
                          "<ISCSIList devid=\"D2\" channelno=\"65537\" streamtype=\"0\" streamid=\"0\" begintime=\"0\" "
                          "endtime=\"0\" diskuuid=\"" + std::string(200, 'u') + "\" filename=\"\" totalsize=\"9\"/>";
  const DecodeCase cases[] = {
      {"count 5 with two entries", 343, false, XmlAnswer("queryIscsiRunningRecord", RunningRecords(two, "5")), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& answer = As<CFLQueryIscsiRunningRecordResponse>(m);
         // The announced number is kept although two entries came. Code that walks the records has
         // to go by the size of the list, not by this count.
         EXPECT_EQ(answer.m_count, 5);
         // An ASSERT rather than an EXPECT, because the lines below index both entries.
         ASSERT_EQ(answer.m_records.size(), 2u);
         EXPECT_STREQ(answer.m_records[0].devid, "D1");
         // Only the low 16 bits are kept: 65537 - 65536 = 1.
         EXPECT_EQ(answer.m_records[1].channelno, 1);
         // The 200 characters are cut to the 127 the field can hold, and the answer still counts
         // as read.
         EXPECT_EQ(std::string(answer.m_records[1].diskuuid), std::string(127, 'u'));
         EXPECT_EQ(answer.m_records[1].totalsize, 9u);
       }},
      {"an entry without an attribute fails, the entries before stay", 343, false,
       XmlAnswer("queryIscsiRunningRecord",
                 RunningRecords(std::string(kEntryOne) + "<ISCSIList devid=\"D2\"/>", "2")),
       kCFLFailed,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLQueryIscsiRunningRecordResponse>(m).m_records.size(), 1u); }},
      {"no count attribute fails", 343, false, XmlAnswer("queryIscsiRunningRecord", "<ISCSI/>"), kCFLFailed, nullptr},
      {"another root fails", 343, false, XmlAnswer("queryIscsiRunningRecord", "<body count=\"1\"/>"), kCFLFailed,
       nullptr},
      {"not XML fails", 343, false, XmlAnswer("queryIscsiRunningRecord", "<ISCSI count=\"1\">"), kCFLFailed, nullptr},
      {"MDS answer with only useless keeps the account", 347, false, XmlAnswer("getMdsInfo", ResultOnlyBody()), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_STREQ(As<CFLGetMdsInfoResponse>(m).m_clientname, ""); }},
      {"MDS answer without useless fails", 347, false, XmlAnswer("getMdsInfo", XmlBody({{"clientname", "c"}})),
       kCFLFailed, nullptr},
      {"storage record added: channelno keeps 16 bits, path of full width", 337, true,
       FormRequest("addIscsiRecord", "channelno=65537&filename=" + std::string(255, 'f') + "&diskid=" +
                                         std::string(127, 'd')),
       0,
       [](orb::DRef<CFLMessage>& m) {
         auto& added = As<CFLAddISCSIRecordNotifyRequest>(m);
         EXPECT_EQ(added.m_channelno, 1);
         // 255 characters for the file name and 127 for the disk id fill these fields exactly, so
         // nothing may be cut. They are also sent in the opposite order to the encoder's, since
         // pairs are found by name.
         EXPECT_EQ(std::string(added.m_filename), std::string(255, 'f'));
         EXPECT_EQ(std::string(added.m_diskid), std::string(127, 'd'));
       }},
      {"block info: disk id of full width", 344, true, FormRequest("getBlockInfo", "diskid=" + std::string(127, 'k')), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(std::string(As<CFLGetBlockInfoRequest>(m).m_diskid), std::string(127, 'k')); }},
      {"XML query read strictly", 338, true, XmlRequest("getEssInfo", "<body/>"), kCFLFailed, nullptr},
      {"XML query with useless", 338, true, XmlRequest("getEssInfo", ResultOnlyBody()), 0, nullptr},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// A list too long for the body is refused: a cut document would be sent as
// success and read as garbage.
TEST(InterserverStorageAlarmMessages, RunningRecordListThatDoesNotFitIsRefused) {
  CFLQueryIscsiRunningRecordResponse answer;
  Stamp(answer);
  IscsiRunningRecord record;
  // The two long texts alone add 255 + 127 = 382 characters to each entry. Forty entries therefore
  // pass 15280 characters, far more than the body takes, while ten fit with their markup.
  Set(record.filename, std::string(255, 'f'));
  Set(record.diskuuid, std::string(127, 'u'));
  for (int i = 0; i < 40; ++i) answer.m_records.push_back(record);
  answer.m_count = 40;
  EXPECT_EQ(answer.Encode(), kCFLFailed);
  // Only the list shrinks; m_count stays at 40. The document then announces 40 and holds ten
  // entries, and the reader goes by the entries.
  answer.m_records.resize(10);
  // The same message is encoded again after the refusal, so a failed Encode must leave it in a
  // state from which it can still be sent.
  ASSERT_EQ(answer.Encode(), 0);
  CFLQueryIscsiRunningRecordResponse back;
  ASSERT_GT(Decode(back, Output(answer)), 0);
  EXPECT_EQ(back.m_records.size(), 10u);
}

TEST(InterserverStorageAlarmMessages, GoldenTrafficAndFingerprintMessages) {
  const GoldenCase cases[] = {
      {"traffic server login", 250, true,
       Fill<CFLLoginPtsRequest>([](CFLLoginPtsRequest& m) {
         Set(m.m_username, "user-t");
         Set(m.m_password, "pw-t");
       }),
       FormRequest("funLoginPts", "username=user-t&password=pw-t")},
      {"traffic server login answer", 250, false,
       Fill<CFLLoginPtsResponse>([](CFLLoginPtsResponse& m) {
         m.m_sessionkey = 1;
         m.m_heartbeat = 2;
       }),
       XmlAnswer("funLoginPts", XmlBody({{"sessionkey", "1"}, {"heartbeat", "2"}, {"useless", ""}}))},
      {"traffic list: the sender's form", 251, true,
       Fill<CFLNotifyPtsListRequest>([](CFLNotifyPtsListRequest& m) { m.Http().SetBody("list=1", 6); }),
       FormRequest("funNotifyPtsList", "list=1")},
      {"traffic list answer", 251, false, Fill<CFLNotifyPtsListResponse>([](CFLNotifyPtsListResponse& m) { m.m_result = 3; }),
       XmlAnswer("funNotifyPtsList", XmlBody({{"result", "3"}}))},
      {"vehicle picture as constructed: isNeedStore 1", 252, true, Nothing(),
       FormRequest("funNotifyPtsPictureInfo",
                   "devid=&devChnId=0&chnId=&devName=&devChnName=&carNum=&carNumType=0&carNumColor=0&carSpeed=0"
                   "&carType=0&carColor=0&carLen=0&carDirect=0&wayId=0&captureTime=0&picGroupStoreID=0&isNeedStore=1"
                   "&isStored=0&captureOrg=&optOrg=&opteUser=&optNote=&img0Path=&img1Path=&img2Path=&img3Path="
                   "&img4Path=&img5Path=")},
      {"vehicle picture with a 64-bit capture time", 252, true,
       Fill<CFLNotifyPtsPictureInfoRequest>([](CFLNotifyPtsPictureInfoRequest& m) {
         // Eight fields are set and the others keep their starting values, yet the form holds
         // every pair of the row above. The last pair, img5Path, is filled on purpose, so a form
         // that ended early would not match.
         Set(m.m_devid, "D");
         m.m_devChnId = 1;
         Set(m.m_carNum, "AB123");
         m.m_carSpeed = 60;
         // A time of this size needs more than 32 bits. The store id below is the largest unsigned
         // 32-bit number, so it would turn into -1 if it were printed as signed.
         m.m_captureTime = 1700000000123ull;
         m.m_picGroupStoreID = 4294967295u;
         // Replaces the 1 that the message starts with, which proves that the pair follows the
         // field and is not a fixed text.
         m.m_isNeedStore = 0;
         Set(m.m_img5Path, "/p/5.jpg");
       }),
       FormRequest("funNotifyPtsPictureInfo",
                   "devid=D&devChnId=1&chnId=&devName=&devChnName=&carNum=AB123&carNumType=0&carNumColor=0"
                   "&carSpeed=60&carType=0&carColor=0&carLen=0&carDirect=0&wayId=0&captureTime=1700000000123"
                   "&picGroupStoreID=4294967295&isNeedStore=0&isStored=0&captureOrg=&optOrg=&opteUser=&optNote="
                   "&img0Path=&img1Path=&img2Path=&img3Path=&img4Path=&img5Path=/p/5.jpg")},
      {"vehicle picture answer", 252, false,
       Fill<CFLNotifyPtsPictureInfoResponse>([](CFLNotifyPtsPictureInfoResponse& m) { m.m_result = 0; }),
       XmlAnswer("funNotifyPtsPictureInfo", XmlBody({{"result", "0"}}))},
      {"EAS heartbeat", 308, true,
       Fill<CFLEASHeartBeatRequest>([](CFLEASHeartBeatRequest& m) {
         m.m_easId = 1;
         m.m_sessionkey = 2;
         m.m_expires = 3;
       }),
       FormRequest("easHeartbeat", "easId=1&sessionkey=2&expires=3")},
      {"EAS heartbeat answer", 308, false,
       Fill<CFLEASHeartBeatResponse>([](CFLEASHeartBeatResponse& m) {
         // Four different values in the order of the elements, so a value written under the wrong
         // name would show. This answer has no useless element, unlike the traffic login answer.
         m.m_easId = 1;
         m.m_sessionkey = 2;
         m.m_time = 3;
         m.m_expires = 4;
       }),
       XmlAnswer("easHeartbeat", XmlBody({{"easId", "1"}, {"sessionkey", "2"}, {"time", "3"}, {"expires", "4"}}))},
      {"fingerprint check", 2001, true,
       Fill<CFLCheckDactylogramRequest>([](CFLCheckDactylogramRequest& m) {
         // Both texts of this message are strings without a fixed width, so they are assigned
         // directly and not with Set. Their limit is the size of the body, which the reading test
         // below tries out.
         m.m_envID = "env-1";
         m.m_str = "c2VjcmV0=";
       }),
       FormRequest("CheckDactylogram", "envID=env-1&str=c2VjcmV0=")},
      {"fingerprint answer", 2001, false,
       Fill<CFLCheckDactylogramResponse>([](CFLCheckDactylogramResponse& m) { m.m_state = 1; }),
       XmlAnswer("CheckDactylogram", XmlBody({{"state", "1"}}))},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

TEST(InterserverStorageAlarmMessages, ReadsTrafficAndFingerprintMessages) {
  // 10 * 1024 = 10240 characters are more than a body can hold, even before the names of the pairs
  // are added.
  const std::string longText(10 * 1024, 'x');
  const DecodeCase cases[] = {
      {"vehicle picture: carNum cut to 31, optNote to 254", 252, true,
       FormRequest("funNotifyPtsPictureInfo",
                   "carNum=" + std::string(40, 'c') + "&optNote=" + std::string(300, 'o') + "&captureTime=5000000000"),
       0,
       [](orb::DRef<CFLMessage>& m) {
         auto& record = As<CFLNotifyPtsPictureInfoRequest>(m);
         // Each text is cut to the width of its own field, 40 characters to 31 here and 300 to 254
         // on the next line, and the request still counts as read.
         EXPECT_EQ(std::string(record.m_carNum), std::string(31, 'c'));
         EXPECT_EQ(std::string(record.m_optNote), std::string(254, 'o'));
         EXPECT_EQ(record.m_captureTime, 5000000000ull);
         // The received form does not mention this pair, so the value is the one the message was
         // constructed with: a missing pair leaves its field alone.
         EXPECT_EQ(record.m_isNeedStore, 1u);
       }},
      {"fingerprint answer without state is accepted", 2001, false, XmlAnswer("CheckDactylogram", "<body/>"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCheckDactylogramResponse>(m).m_state, 0u); }},
      {"fingerprint check: values taken whole", 2001, true,
       FormRequest("CheckDactylogram", "str=" + std::string(4000, 's') + "&envID=e=1"), 0,
       [](orb::DRef<CFLMessage>& m) {
         // Because the field is a string, 4000 characters arrive uncut where a fixed field would
         // have shortened them.
         EXPECT_EQ(As<CFLCheckDactylogramRequest>(m).m_str, std::string(4000, 's'));
         // The pair is split at its first "=", and what follows belongs to the value, so
         // "envID=e=1" gives "e=1".
         EXPECT_EQ(As<CFLCheckDactylogramRequest>(m).m_envID, "e=1");
       }},
      {"traffic login answer without useless fails", 250, false,
       XmlAnswer("funLoginPts", XmlBody({{"sessionkey", "1"}, {"heartbeat", "2"}})), kCFLFailed, nullptr},
      {"traffic list answer without result fails", 251, false, XmlAnswer("funNotifyPtsList", "<body/>"), kCFLFailed,
       nullptr},
      {"EAS answer without expires fails", 308, false,
       XmlAnswer("easHeartbeat", XmlBody({{"easId", "1"}, {"sessionkey", "2"}, {"time", "3"}})), kCFLFailed, nullptr},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);

  // Texts that do not fit the body are refused whole, never cut or sent
  // with a Content-Length other than the body's.
  CFLCheckDactylogramRequest big;
  // One message goes through two refusals and then a success, so a failed Encode must not spoil
  // the next one.
  Stamp(big);
  big.m_envID = longText;
  big.m_str = "s";
  EXPECT_EQ(big.Encode(), kCFLFailed);
  big.m_envID = "e&str=forged";
  // The "&" would end the value early, and a reader would find envID "e" followed by a second
  // pair, str "forged". Such a value is refused with its own code, which tells it apart from a
  // text that is merely too long.
  EXPECT_EQ(big.Encode(), kCFLBadArgument);
  // The 11 characters taken off are the names around the values, 6 for "envID=" and 5 for "&str=",
  // which leaves 8180 for the text.
  big.m_envID = std::string(8191 - 11, 'e');  // the body at its 8191 characters
  // Has to be empty here: the one character set earlier would push the body to 8192.
  big.m_str = "";
  ASSERT_EQ(big.Encode(), 0);
  EXPECT_EQ(Output(big), FormRequest("CheckDactylogram", "envID=" + big.m_envID + "&str="));
}

TEST(InterserverStorageAlarmMessages, GoldenAlarmPtzAndAreaMessages) {
  const GoldenCase cases[] = {
      {"device alarm", 68, true,
       Fill<CFLAlarmRequest>([](CFLAlarmRequest& m) {
         // The numbers 1 to 6 follow the order of the pairs, so two swapped fields would show in
         // the text.
         m.m_type = 1;
         m.m_status = 2;
         m.m_channelno = 3;
         m.m_alarmLevel = 4;
         m.m_alarmTime = 5;
         m.m_devtype = 6;
         Set(m.m_id, "D1");
         // The space is sent as it is, neither as "+" nor as a percent escape.
         Set(m.m_message, "door open");
       }),
       FormRequest("internalAlarm",
                   "type=1&status=2&channelno=3&alarmLevel=4&alarmTime=5&devtype=6&id=D1&message=door open")},
      {"device alarm answer", 68, false, Nothing(), XmlAnswer("internalAlarm", ResultOnlyBody())},
      {"PTZ move", 70, true,
       Fill<CFLPtzRequest>([](CFLPtzRequest& m) {
         m.m_direct = 4;
         m.m_step = 1;
         Set(m.m_id, "P1");
       }),
       FormRequest("internalPtz", "direct=4&step=1&id=P1")},
      {"preset point: filename last, empty", 79, true,
       Fill<CFLPointRequest>([](CFLPointRequest& m) {
         m.m_channelno = 2;
         m.m_type = 1;
         m.m_point = 5;
         m.m_clientid = 9;
         Set(m.m_devid, "D");
       }),
       FormRequest("prePoint", "channelno=2&type=1&point=5&clientid=9&devid=D&filename=")},
      {"system alarm: 5 TiB", 144, true,
       Fill<CFLFUNSystemAlarmRequest>([](CFLFUNSystemAlarmRequest& m) {
         m.m_id = 1;
         m.m_type = 2;
         m.m_status = 3;
         m.m_subType = 4;
         m.m_alarmLevel = 5;
         m.m_alarmTime = 6;
         // The suffix makes the shift a 64-bit one; a plain int could not be shifted by 40. The
         // result, 5 * 2^40 = 5497558138880, is too large for a 32-bit field.
         m.m_diskCapacity = 5ull << 40;
         // One less than the capacity, so the two large numbers differ in their last digit and
         // cannot be mistaken for each other.
         m.m_usedCapacity = (5ull << 40) - 1;
         Set(m.m_message, "disk");
       }),
       FormRequest("funSystemAlarm", "id=1&type=2&status=3&subType=4&alarmLevel=5&alarmTime=6"
                                     "&diskCapacity=5497558138880&usedCapacity=5497558138879&message=disk")},
      {"device state: framing only", 322, true, Nothing(), FramingRequest("funGetDevStat")},
      {"path plan", 1006, true,
       Fill<CFLModifyPathPlanRequest>([](CFLModifyPathPlanRequest& m) {
         Set(m.m_id, "P");
         Set(m.m_address, "10.0.0.1");
       }),
       FormRequest("funModifyPathPlan", "id=P&address=10.0.0.1")},
      {"device areas", 1017, true,
       Fill<CFLGetDeviceAreaInfosRequest>([](CFLGetDeviceAreaInfosRequest& m) { Set(m.m_devid, "D"); }),
       FormRequest("funGetDeviceAreaInfos", "devid=D")},
      {"device areas answer", 1017, false,
       Fill<CFLGetDeviceAreaInfosResponse>([](CFLGetDeviceAreaInfosResponse& m) {
         Set(m.m_devid, "D");
         // The list is one text to the message: the comma is not a separator that the encoder acts
         // on.
         Set(m.m_areaType, "1,2");
         Set(m.m_areaVersion, "v3");
       }),
       XmlAnswer("funGetDeviceAreaInfos", XmlBody({{"devid", "D"}, {"areaType", "1,2"}, {"areaVersion", "v3"}}))},
      {"areas notice: framing only", 1018, true, Nothing(), FramingRequest("funAreasNotify")},
      {"areas notice answer", 1018, false, Nothing(), XmlAnswer("funAreasNotify", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

TEST(InterserverStorageAlarmMessages, ReadsAlarmPtzAndAreaMessages) {
  const DecodeCase cases[] = {
      {"PTZ: direct keeps its low 8 bits", 70, true, FormRequest("internalPtz", "direct=260&step=1&id=P1"), 0,
       [](orb::DRef<CFLMessage>& m) {
         auto& ptz = As<CFLPtzRequest>(m);
         // 260 is 256 + 4, so the low eight bits give 4. The request is still accepted, and the
         // pairs behind it are read as usual.
         EXPECT_EQ(ptz.m_direct, 4);
         EXPECT_EQ(ptz.m_step, 1);
         EXPECT_STREQ(ptz.m_id, "P1");
       }},
      {"system alarm: capacities read back", 144, true,
       FormRequest("funSystemAlarm", "diskCapacity=5497558138880&message=" + std::string(4095, 'm')), 0,
       [](orb::DRef<CFLMessage>& m) {
         // Two of the nine pairs are sent and the request is still accepted, so a missing pair is
         // no error in this form. The XML answer for device areas is stricter and fails without
         // areaVersion.
         EXPECT_EQ(As<CFLFUNSystemAlarmRequest>(m).m_diskCapacity, 5ull << 40);
         EXPECT_EQ(std::string(As<CFLFUNSystemAlarmRequest>(m).m_message), std::string(4095, 'm'));
       }},
      {"device areas: areaType cut to 1023", 1017, false,
       XmlAnswer("funGetDeviceAreaInfos",
                 XmlBody({{"devid", "D"}, {"areaType", std::string(2000, 'a')}, {"areaVersion", "v"}})),
       0,
       [](orb::DRef<CFLMessage>& m) {
         // The cut from 2000 to 1023 characters is silent: the result is 0, and nothing tells the
         // caller that the list is incomplete.
         EXPECT_EQ(std::string(As<CFLGetDeviceAreaInfosResponse>(m).m_areaType), std::string(1023, 'a'));
       }},
      {"device areas answer without areaVersion fails", 1017, false,
       XmlAnswer("funGetDeviceAreaInfos", XmlBody({{"devid", "D"}, {"areaType", "a"}})), kCFLFailed, nullptr},
      {"preset answer", 79, false, XmlAnswer("prePoint", XmlBody({{"clientname", "c"}, {"level", "1"}, {"useless", ""}})),
       0, nullptr},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

// EncodeBody builds the parameters into m_largeBody, Encode sends that same text behind the
// header, and DecodeBody reads it without any header. The test follows one body through all three,
// then feeds the last one an incomplete document.
TEST(InterserverStorageAlarmMessages, RunningStatisticsParameters) {
  CFLReportRunningStatRequest report;
  Stamp(report);
  // A negative id and, two lines below, the largest unsigned 32-bit time show that each number is
  // printed with its own sign rule.
  report.m_statId = -1;
  report.m_type = 2;
  report.m_time = 4294967295u;
  report.m_format = 3;
  ASSERT_EQ(report.EncodeBody(), 0);
  const std::string xml = std::string(kXmlDeclaration) +
                          "<Params>\n  <info>\n    <id>-1</id>\n    <type>2</type>\n    <time>4294967295</time>\n"
                          "    <format>3</format>\n  </info>\n</Params>\n";
  // The length before the document counts its bytes, line ends and indentation included, so it is
  // computed and not written down. Behind the document an empty data block always closes this
  // body.
  const std::string body = "paramsLen=" + std::to_string(xml.size()) + "&paramsData=" + xml + "&size=0&data=";
  // The buffer is paired with its own length, and comparing over that length also catches stray
  // bytes after the text.
  EXPECT_EQ(std::string(report.m_largeBody.get(), report.m_largeBodyLength), body);
  ASSERT_EQ(report.Encode(), 0);
  EXPECT_EQ(Output(report), FormRequest("funReportRunningStat", body));

  CFLReportRunningStatRequest back;
  // Takes the bare body and reports success with 0, unlike Decode, which takes the whole message
  // and answers with a positive number.
  ASSERT_EQ(back.DecodeBody(body.data(), static_cast<int32_t>(body.size())), 0);
  EXPECT_EQ(back.m_statId, -1);
  EXPECT_EQ(back.m_time, 4294967295u);
  EXPECT_EQ(back.m_format, 3);
  // A missing item fails the parameters.
  const std::string partial = std::string(kXmlDeclaration) + "<Params><info><id>1</id></info></Params>";
  // The length is right for the shortened document, so only the missing type, time and format can
  // make the reading fail.
  const std::string cut = "paramsLen=" + std::to_string(partial.size()) + "&paramsData=" + partial + "&size=0&data=";
  EXPECT_EQ(back.DecodeBody(cut.data(), static_cast<int32_t>(cut.size())), -2);
}

// The same parameter body as above, but with a list of entries and texts that need escaping. The
// body is built with EncodeBody and read with DecodeBody, so no header is involved and no Stamp is
// needed.
TEST(InterserverStorageAlarmMessages, AlarmRecordParameters) {
  CFLFUNStartAlarmRecordRequest record;
  AlarmRecInfo first;
  first.PlanId = 1;
  // Negative on purpose: read as unsigned, it would not come back as -2.
  first.PreRecord = -2;
  first.RecTime = 30;
  Set(first.Device, "D1");
  first.Channel = 4;
  first.Stream = 5;
  first.StreamId = 4294967295u;
  // A copy that differs only in its device, so the devices alone tell whether the two entries keep
  // their order.
  AlarmRecInfo second = first;
  Set(second.Device, "D2");
  record.m_recList = {first, second};
  // This text and the two below hold "&", "<" and ">", which XML reserves. They must be escaped in
  // the document and come back in their plain form.
  Set(record.m_Detail, "a & b");
  record.m_DeviceID = "dev<1>";
  record.m_Channel = 7;
  record.m_Type = 8;
  record.m_Status = 9;
  // Below the range of a signed 32-bit number, so both the sign and the width of the time are put
  // to the test.
  record.m_Time = -5000000000ll;
  record.m_DeviceType = 10;
  record.m_AlarmLevel = 11;
  record.m_Message = "m&n";
  ASSERT_EQ(record.EncodeBody(), 0);
  // The lambda is called on the spot with "D1", so entry is the finished text of one record and
  // not a function.
  const std::string entry = [](const char* device) {
    return std::string("    <RecInfo>\n      <PlanId>1</PlanId>\n      <PreRecord>-2</PreRecord>\n"
                       "      <RecTime>30</RecTime>\n      <Device>") +
           device +
           "</Device>\n      <Channel>4</Channel>\n      <Stream>5</Stream>\n"
           "      <StreamId>4294967295</StreamId>\n    </RecInfo>\n";
  }("D1");
  // The second record is made from the first: the text before "D1", then "D2", then the rest from
  // two characters further on. This relies on "D1" occurring only as the device.
  const std::string xml = std::string(kXmlDeclaration) + "<Params>\n  <RecList>\n" + entry +
                          entry.substr(0, entry.find("D1")) + "D2" + entry.substr(entry.find("D1") + 2) +
                          "  </RecList>\n  <Msg>\n    <Detail>a &amp; b</Detail>\n"
                          "    <DeviceID>dev&lt;1&gt;</DeviceID>\n    <Channel>7</Channel>\n    <Type>8</Type>\n"
                          "    <Status>9</Status>\n    <Time>-5000000000</Time>\n    <DeviceType>10</DeviceType>\n"
                          "    <AlarmLevel>11</AlarmLevel>\n    <Message>m&amp;n</Message>\n  </Msg>\n</Params>\n";
  // The document holds escapes such as "&amp;", each with an "&" of its own. The reader must
  // therefore take paramsLen bytes as the document and not split the body at each "&".
  const std::string body = "paramsLen=" + std::to_string(xml.size()) + "&paramsData=" + xml + "&size=0&data=";
  EXPECT_EQ(std::string(record.m_largeBody.get(), record.m_largeBodyLength), body);

  CFLFUNStartAlarmRecordRequest back;
  ASSERT_EQ(back.DecodeBody(body.data(), static_cast<int32_t>(body.size())), 0);
  ASSERT_EQ(back.m_recList.size(), 2u);
  EXPECT_STREQ(back.m_recList[0].Device, "D1");
  EXPECT_STREQ(back.m_recList[1].Device, "D2");
  EXPECT_EQ(back.m_recList[1].PreRecord, -2);
  EXPECT_EQ(back.m_recList[1].StreamId, 4294967295u);
  EXPECT_STREQ(back.m_Detail, "a & b");
  EXPECT_EQ(back.m_DeviceID, "dev<1>");
  EXPECT_EQ(back.m_Time, -5000000000ll);
  EXPECT_EQ(back.m_Message, "m&n");
  EXPECT_EQ(back.m_AlarmLevel, 11u);

  // No entries: an empty list that reads back as one.
  CFLFUNStartAlarmRecordRequest none;
  none.m_Message = "x";
  ASSERT_EQ(none.EncodeBody(), 0);
  // Copied out with its length, so that the text can be searched and then handed to a second
  // message.
  const std::string noneBody(none.m_largeBody.get(), none.m_largeBodyLength);
  // An empty list is still written as an element, closed in itself, and is not left out of the
  // document.
  EXPECT_NE(noneBody.find("<RecList />"), std::string::npos);
  CFLFUNStartAlarmRecordRequest noneBack;
  ASSERT_EQ(noneBack.DecodeBody(noneBody.data(), static_cast<int32_t>(noneBody.size())), 0);
  EXPECT_TRUE(noneBack.m_recList.empty());
  EXPECT_EQ(noneBack.m_Message, "x");

  // A missing item fails; the entries read before it stay.
  const std::string partial = std::string(kXmlDeclaration) +
                              "<Params><RecList><RecInfo><PlanId>1</PlanId><PreRecord>0</PreRecord><RecTime>0</RecTime>"
                              "<Device>D</Device><Channel>0</Channel><Stream>0</Stream><StreamId>0</StreamId></RecInfo>"
                              "<RecInfo><PlanId>2</PlanId></RecInfo></RecList></Params>";
  // Again the length matches the shortened document. What is wrong is its content: the second
  // entry stops after its PlanId.
  const std::string cut = "paramsLen=" + std::to_string(partial.size()) + "&paramsData=" + partial + "&size=0&data=";
  CFLFUNStartAlarmRecordRequest partialBack;
  EXPECT_EQ(partialBack.DecodeBody(cut.data(), static_cast<int32_t>(cut.size())), -2);
  // The half-read second entry is not added, so the list holds complete records only. The -2 above
  // is what tells the caller that it is not the full list.
  EXPECT_EQ(partialBack.m_recList.size(), 1u);
}

// Two of these messages are encoded and one is decoded, so the wiping has to cover text written
// out as well as text read in.
TEST(InterserverStorageAlarmMessages, ServerPasswordsAreWipedWithTheMessage) {
  EXPECT_FALSE(SecretOutlivesMessage<CFLEssInfoNotifyRequest>(
      [](CFLEssInfoNotifyRequest& m) {
        Stamp(m);
        Set(m.m_password, "pw-secret-6");
        ASSERT_EQ(m.Encode(), 0);
      },
      "pw-secret-6"));
  EXPECT_FALSE(SecretOutlivesMessage<CFLGetMdsInfoResponse>(
      [](CFLGetMdsInfoResponse& m) {
        // The useless element is needed here: without it the answer would be refused, and the
        // assertion would fail before the wiping is tested.
        ASSERT_GT(Decode(m, XmlAnswer("getMdsInfo", XmlBody({{"password", "pw-secret-7"}, {"useless", ""}}))), 0);
      },
      "pw-secret-7"));
  EXPECT_FALSE(SecretOutlivesMessage<CFLLoginPtsRequest>(
      [](CFLLoginPtsRequest& m) {
        Stamp(m);
        Set(m.m_password, "pw-secret-8");
        // The form just built holds a second copy of the password, so it has to vanish along with
        // the field.
        ASSERT_EQ(m.Encode(), 0);
      },
      "pw-secret-8"));
}

}  // namespace
