// PTZ and camera-control messages: direction moves, lens operations,
// positioning, PTZ lock and notices, preset points, cruise documents and
// the tracker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "message_test_support.h"
#include "protocol/cfl_result.h"
#include "protocol/messages/client/cfl_client_messages.h"

using namespace msgtest;

namespace {

// An answer whose body is raw bytes of the given content type line.
std::string RawAnswer(const std::string& operation, const std::string& body,
                      const std::string& typeLine) {
  // Content-Length is taken from the body itself, so the framing fits whatever the caller passes,
  // zero bytes included. typeLine must bring its own line end, as kOctetStream does. An empty
  // string leaves the header out altogether, which the cruise load answer needs.
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + typeLine +
         AsynchLine(operation) + "\r\n" + body;
}
const char kOctetStream[] = "Content-Type: application/octet-stream\r\n";

// A 36-byte preset record: number, 3 reserved bytes, a 32-byte name.
std::string PointRecord(uint8_t number, const std::string& reserved, const std::string& name) {
  // The record starts as 36 NUL bytes, so a short name is followed by its terminator and unused
  // reserved bytes are 0. A name of 32 characters fills the record to its last byte and leaves no
  // terminator. A longer one would make the string grow past 36 and shift the records joined after
  // it.
  std::string record(36, '\0');
  record[0] = static_cast<char>(number);
  record.replace(1, reserved.size(), reserved);
  record.replace(4, name.size(), name);
  return record;
}

// The useless element is sent though it carries nothing: the camera answers decoded further down
// fail when it is missing. clientname goes in as given, so a caller must escape markup characters
// itself.
std::string CameraAnswerBody(const std::string& clientname, const std::string& level) {
  return XmlBody({{"clientname", clientname}, {"level", level}, {"useless", ""}});
}

TEST(ClientPtzMessages, GoldenRequestsAndAnswers) {
  // These 72 bytes are compared with the answer built from m_points below. The second record
  // passes no reserved text, so its bytes 1 to 3 must be NUL.
  const std::string twoPoints = PointRecord(1, "ab", "gate") + PointRecord(80, "", "yard east");
  // A row holds a name, the message code, true for a request or false for an answer, the fields to
  // set and the exact text expected. The fields are often set in another order than they travel
  // in, so the text, not the lambda, shows the order on the wire.
  const GoldenCase cases[] = {
      {"direction move", 65, true, Fill<CFLCUPtzRequest>([](CFLCUPtzRequest& m) {
         // This row spells out the request line and headers that the later rows leave to
         // FormRequest. The length of 72 counts the form from "direct" to the last 0, without the
         // blank line before it. A changed value of another width needs a new length here.
         m.m_direct = 3;
         m.m_stepX = 4;
         m.m_stepY = 4;
         m.m_clientid = 17;
         m.m_channelno = 0;
         Set(m.m_id, "cam1");
         m.m_extend = 1;
         m.m_stop = 0;
       }),
       "POST http://10.0.0.1:9000/cuPtz HTTP/1.1\r\n"
       "Content-Length: 72\r\n"
       "Content-Type: application/octet-stream\r\n"
       "CFL_Asynch:operation=cuPtz&session=0&sequence=12&unit=OP_CLIENT&id=0\r\n"
       "\r\n"
       "direct=3&stepX=4&stepY=4&clientid=17&channelno=0&id=cam1&extend=1&stop=0"},
      {"direction move answer", 65, false, Fill<CFLCUPtzResponse>([](CFLCUPtzResponse& m) {
         Set(m.m_clientname, "ops");
         m.m_level = 5;
       }),
       XmlAnswer("cuPtz", CameraAnswerBody("ops", "5"))},
      {"lens operation: extend, then stop last", 75, true,
       Fill<CFLCUCameraOperationRequest>([](CFLCUCameraOperationRequest& m) {
         // The keys travel in an order of their own: operation comes before id, and extend before
         // stop. A step of 255 must appear as the digits 255, not as a single character.
         m.m_clientid = 2;
         Set(m.m_id, "ch-1");
         m.m_operation = 7;
         m.m_type = 1;
         m.m_step = 255;
         m.m_channelno = 3;
         Set(m.m_cameraid, "cam-1");
         m.m_stop = 1;
         m.m_extend = 9;
       }),
       FormRequest("cuCameraOperation",
                   "clientid=2&operation=7&id=ch-1&cameraid=cam-1&channelno=3&type=1&step=255&"
                   "extend=9&stop=1")},
      {"lens operation answer", 75, false, Nothing(),
       XmlAnswer("cuCameraOperation", CameraAnswerBody("", "0"))},
      {"positioning: cameraid last", 94, true, Fill<CFLCUSitRequest>([](CFLCUSitRequest& m) {
         // The three point values and the two steps all differ from one another, so two swapped
         // coordinates would change the text. The cameraid pair goes after the steps, although it
         // is set in the middle here.
         m.m_clientid = 1;
         Set(m.m_devid, "ch-2");
         m.m_channelno = 200;
         Set(m.m_cameraid, "cam-2");
         m.m_pointX = 10;
         m.m_pointY = 20;
         m.m_pointZ = 30;
         m.m_stepX = 4;
         m.m_stepY = 5;
         m.m_extend = 1;
       }),
       FormRequest("cuSit",
                   "clientid=1&pointX=10&pointY=20&pointZ=30&channelno=200&devid=ch-2&extend=1&"
                   "stepX=4&stepY=5"
                   "&cameraid=cam-2")},
      {"positioning answer", 94, false,
       Fill<CFLCUSitResponse>([](CFLCUSitResponse& m) { m.m_level = 255; }),
       XmlAnswer("cuSit", CameraAnswerBody("", "255"))},
      {"PTZ lock: id last", 106, true, Fill<CFLCUPtzArrangeRequest>([](CFLCUPtzArrangeRequest& m) {
         // m_timelen is not set, yet the expected form holds timelen=0. A field left as
         // constructed still travels, with its key, instead of being dropped.
         Set(m.m_id, "ch-3");
         m.m_channelno = 1;
         m.m_clientid = 6;
         m.m_command = 2;
         m.m_extend = 1;
         m.m_level = 3;
       }),
       FormRequest("cuPtzArrange",
                   "clientid=6&channelno=1&command=2&timelen=0&extend=1&level=3&id=ch-3")},
      {"PTZ lock answer: level first, no useless", 106, false,
       Fill<CFLCUPtzArrangeResponse>([](CFLCUPtzArrangeResponse& m) {
         // The answer is XML, so the "<" in the name has to leave as "&lt;". Written as it stands,
         // it would open a new element and the peer could not parse the body.
         Set(m.m_clientname, "a<b");
         m.m_level = 4;
       }),
       XmlAnswer("cuPtzArrange", XmlBody({{"level", "4"}, {"clientname", "a&lt;b"}}))},
      {"PTZ notice", 107, true, Fill<CFLCUPtzNotifyRequest>([](CFLCUPtzNotifyRequest& m) {
         Set(m.m_id, "ch-4");
         m.m_channelno = 2;
         m.m_msgtype = 1;
         Set(m.m_clientname, "other");
         m.m_level = 9;
       }),
       FormRequest("cuPtzNotify", "msgtype=1&level=9&channelno=2&id=ch-4&clientname=other")},
      {"PTZ notice answer", 107, false, Nothing(), XmlAnswer("cuPtzNotify", ResultOnlyBody())},
      {"preset: devid before extend, filename last", 78, true,
       Fill<CFLCUPointRequest>([](CFLCUPointRequest& m) {
         // Here extend sits between the two texts, after devid and before filename. Unlike the
         // lens and positioning requests, this one has no cameraid pair.
         Set(m.m_devid, "ch-5");
         m.m_channelno = 1;
         m.m_clientid = 8;
         m.m_point = 12;
         Set(m.m_filename, "door");
         m.m_type = 2;
         m.m_extend = 1;
       }),
       FormRequest("cuPrePoint",
                   "channelno=1&type=2&point=12&clientid=8&devid=ch-5&extend=1&filename=door")},
      {"preset answer", 78, false,
       Fill<CFLCUPointResponse>([](CFLCUPointResponse& m) { Set(m.m_clientname, "x"); }),
       XmlAnswer("cuPrePoint", CameraAnswerBody("x", "0"))},
      {"preset list", 74, true, Fill<CFLCUQueryPointRequest>([](CFLCUQueryPointRequest& m) {
         m.m_clientid = 3;
         Set(m.m_cameraid, "cam-6");
         m.m_channelno = 4;
         Set(m.m_devid, "ch-6");
       }),
       FormRequest("cuQueryPoint", "clientid=3&channelno=4&cameraid=cam-6&devid=ch-6")},
      {"preset list answer: two records", 74, false,
       Fill<CFLCUQueryPointResponse>([](CFLCUQueryPointResponse& m) {
         // m_count decides how many array entries become records: with 2, the body is 2 * 36 = 72
         // bytes. The row after this one leaves the count as constructed and expects an empty body
         // that still has its Content-Type line.
         m.m_count = 2;
         m.m_points[0].m_number = 1;
         Set(m.m_points[0].m_reserved, "ab");
         Set(m.m_points[0].m_name, "gate");
         m.m_points[1].m_number = 80;
         Set(m.m_points[1].m_name, "yard east");
       }),
       RawAnswer("cuQueryPoint", twoPoints, kOctetStream)},
      {"preset list answer: none", 74, false, Nothing(),
       RawAnswer("cuQueryPoint", "", kOctetStream)},
      {"cruise load", 76, true, Fill<CFLCULoadCruiseRequest>([](CFLCULoadCruiseRequest& m) {
         m.m_clientid = 3;
         Set(m.m_devid, "ch-7");
         m.m_channelno = 5;
         Set(m.m_cameraid, "cam-7");
       }),
       FormRequest("cuLoadCruise", "clientid=3&channelno=5&devid=ch-7&cameraid=cam-7")},
      {"cruise load answer: a form, no Content-Type", 76, false,
       Fill<CFLCULoadCruiseResponse>(
           [](CFLCULoadCruiseResponse& m) { Set(m.m_xml, "<cruise a=\"1\"/>"); }),
       RawAnswer("cuLoadCruise", "xml=<cruise a=\"1\"/>", "")},
      {"cruise save: xml before cameraid", 77, true,
       Fill<CFLCUSaveCruiseRequest>([](CFLCUSaveCruiseRequest& m) {
         // Form values are not escaped, so the angle brackets and the slash travel as they are.
         // That works because this document holds no "&", which separates the pairs of a form. The
         // last test of this group shows what happens when one is present.
         m.m_clientid = 3;
         Set(m.m_devid, "ch-7");
         m.m_channelno = 5;
         Set(m.m_cameraid, "cam-7");
         Set(m.m_xml, "<cruise/>");
       }),
       FormRequest("cuSaveCruise",
                   "clientid=3&channelno=5&devid=ch-7&xml=<cruise/>&cameraid=cam-7")},
      {"cruise save answer", 77, false, Nothing(), XmlAnswer("cuSaveCruise", ResultOnlyBody())},
      {"tracker", 176, true,
       Fill<CFLCUConIntelliTraclerRequest>([](CFLCUConIntelliTraclerRequest& m) {
         Set(m.m_id, "ch-8");
         m.m_channelno = 1;
         m.m_object = 2;
         m.m_left = 10;
         m.m_top = 20;
         m.m_right = 30;
         m.m_bottom = 40;
       }),
       FormRequest("cuTracker", "id=ch-8&channelno=1&object=2&left=10&top=20&right=30&bottom=40")},
      {"tracker answer", 176, false, Nothing(), XmlAnswer("cuTracker", ResultOnlyBody())},
  };
  for (const GoldenCase& c : cases) CheckGolden(c);
}

// Partial or odd messages as peers send them.
TEST(ClientPtzMessages, ReadsPeerMessages) {
  // One hundred characters are well over the 63 that the clientname fields keep. Two rows below
  // capture this string by reference, so it has to live until the loop at the end has run their
  // checks.
  const std::string longName(100, 'n');
  std::string points;
  // The records are numbered 1 and 2 and take 72 bytes. The row that uses them adds one byte more,
  // and 73 / 36 gives 2 whole records with 1 byte left over, which is dropped without failing the
  // message.
  for (int i = 0; i < 2; ++i) points += PointRecord(static_cast<uint8_t>(i + 1), "", "p");
  // A row gives the text to decode, the outcome expected and a check on the fields, or nullptr for
  // no check. Numbers too large for a one-byte field keep their low byte instead of failing: level
  // 300 becomes 300 - 256 = 44. A failed decode may still have filled fields, as the answer
  // without useless shows.
  const DecodeCase cases[] = {
      {"camera answer: level 300 keeps 44", 75, false,
       XmlAnswer("cuCameraOperation", CameraAnswerBody("ops", "300")), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUCameraOperationResponse>(m).m_level, 44); }},
      {"camera answer without useless fails", 65, false,
       XmlAnswer("cuPtz", XmlBody({{"clientname", "ops"}, {"level", "1"}})), kCFLFailed,
       [](orb::DRef<CFLMessage>& m) { EXPECT_STREQ(As<CFLCUPtzResponse>(m).m_clientname, "ops"); }},
      {"prePoint answer is read by the preset answer class", 79, false,
       XmlAnswer("prePoint", CameraAnswerBody(longName, "2")), 0,
       [&](orb::DRef<CFLMessage>& m) {
         // Code 79 carries another operation name than the preset request of code 78, but its
         // answer decodes into the same class. The 100-character name is cut to 63, and the
         // element after it is still read.
         auto& answer = As<CFLCUPointResponse>(m);
         EXPECT_EQ(std::string(answer.m_clientname), longName.substr(0, 63));
         EXPECT_EQ(answer.m_level, 2);
       }},
      {"lock answer with neither element", 106, false, XmlAnswer("cuPtzArrange", XmlBody({})), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUPtzArrangeResponse>(m).m_level, 0); }},
      {"lock answer with clientname only, cut to 63", 106, false,
       XmlAnswer("cuPtzArrange", XmlBody({{"clientname", longName}})), 0,
       [&](orb::DRef<CFLMessage>& m) {
         // The lock answer treats both of its elements as optional, unlike the camera answers,
         // which need theirs. The name is cut at the same 63 characters.
         EXPECT_EQ(std::string(As<CFLCUPtzArrangeResponse>(m).m_clientname),
                   longName.substr(0, 63));
       }},
      {"lock answer that is not XML", 106, false, XmlAnswer("cuPtzArrange", "<body"), kCFLFailed,
       nullptr},
      {"positioning: channelno 300 keeps 44", 94, true,
       FormRequest("cuSit", "channelno=300&devid=d"), 0,
       [](orb::DRef<CFLMessage>& m) { EXPECT_EQ(As<CFLCUSitRequest>(m).m_channelno, 44); }},
      {"preset list: 73 bytes give 2 records", 74, false,
       RawAnswer("cuQueryPoint", points + "x", kOctetStream), 0,
       [](orb::DRef<CFLMessage>& m) {
         // The count is asserted first, so a shorter list ends this check before an entry that was
         // not filled is read.
         auto& answer = As<CFLCUQueryPointResponse>(m);
         ASSERT_EQ(answer.m_count, 2);
         EXPECT_EQ(answer.m_points[1].m_number, 2);
         EXPECT_STREQ(answer.m_points[1].m_name, "p");
       }},
      {"preset list: 500 of 720 bytes wait for more", 74, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 720\r\n" + AsynchLine("cuQueryPoint") + "\r\n" +
           std::string(500, 'a'),
       kCFLShortBody, nullptr},
  };
  for (const DecodeCase& c : cases) CheckDecode(c);
}

TEST(ClientPtzMessages, LockAndNoticeReadAMissingCodeAsZero) {
  CFLCUPtzArrangeRequest lock;
  // The fields are set to nonzero values before decoding. That way a field written as 0 can be
  // told from one left alone: command is missing from the form and must turn from 9 to 0, while
  // level is missing too and must stay 3.
  lock.m_command = 9;
  lock.m_level = 3;
  ASSERT_GT(Decode(lock, FormRequest("cuPtzArrange", "clientid=6&id=ch-3")), 0);
  EXPECT_EQ(lock.m_command, 0u);
  EXPECT_EQ(lock.m_level, 3u);  // other keys missing leave their fields
  EXPECT_STREQ(lock.m_id, "ch-3");

  CFLCUPtzNotifyRequest notice;
  notice.m_msgtype = 4;
  // The notice splits in the same way: msgtype falls back to 0 when its key is absent, and level
  // keeps its old value.
  notice.m_level = 7;
  ASSERT_GT(Decode(notice, FormRequest("cuPtzNotify", "channelno=2")), 0);
  EXPECT_EQ(notice.m_msgtype, 0u);
  EXPECT_EQ(notice.m_level, 7);

  // A message that does not decode changes nothing.
  CFLCUPtzNotifyRequest broken;
  // The fallback to 0 must wait until the message has been accepted. If it were applied before the
  // framing is checked, this 4 would be lost although the text was refused.
  broken.m_msgtype = 4;
  EXPECT_EQ(Decode(broken, "garbage"), kCFLFailed);
  EXPECT_EQ(broken.m_msgtype, 4u);
}

TEST(ClientPtzMessages, PresetListNeverPassesItsRecords) {
  // 5000 bytes would be 138 records: only 128 are kept.
  std::string many;
  // 139 records make 5004 bytes. Each name carries its index, so a check on a name also proves the
  // position it was read from.
  for (int i = 0; i < 139; ++i)
    many += PointRecord(static_cast<uint8_t>(i), "", "n" + std::to_string(i));
  // Cutting 4 bytes leaves 138 whole records, 4968 bytes, and a partial one of 32. Both limits are
  // then in play: the incomplete record and the array size.
  many.resize(5000);
  CFLCUQueryPointResponse answer;
  // The return value is the size of the whole message, dropped records included. If it stopped at
  // record 128, a caller that advances by it would take the rest of the body for the next message.
  ASSERT_EQ(Decode(answer, RawAnswer("cuQueryPoint", many, kOctetStream)),
            static_cast<int>(RawAnswer("cuQueryPoint", many, kOctetStream).size()));
  EXPECT_EQ(answer.m_count, CFLCUQueryPointResponse::kMaxPoints);
  EXPECT_STREQ(answer.m_points[127].m_name, "n127");

  // Texts that fill their fields end within them.
  const std::string full = PointRecord(1, "xyz", std::string(32, 'q'));
  CFLCUQueryPointResponse filled;
  ASSERT_GT(Decode(filled, RawAnswer("cuQueryPoint", full, kOctetStream)), 0);
  ASSERT_EQ(filled.m_count, 1);
  // The wire field is full with 32 characters and no terminator, so the reader keeps 31 and uses
  // the last byte for the NUL. The 3 reserved bytes become 2 characters for the same reason.
  EXPECT_EQ(std::string(filled.m_points[0].m_name), std::string(31, 'q'));
  EXPECT_STREQ(filled.m_points[0].m_reserved, "xy");

  // A large answer (Content-Length 8192 or more) is read from the bytes
  // held: at most 128 records, nothing past the body.
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n" + AsynchLine("cuQueryPoint") + "\r\n";
  // The 100 bytes held give 100 / 36 = 2 records, and the 28 left over are ignored. The shorter
  // length of 720 in the table above gives kCFLShortBody instead.
  CFLCUQueryPointResponse large;
  EXPECT_GT(Decode(large, head + std::string(100, 'z')), 0);
  EXPECT_EQ(large.m_count, 2);

  // An encoder never writes more than the array holds.
  CFLCUQueryPointResponse wide;
  Stamp(wide);
  // The count is a public field and may exceed the array. The encoder has to limit it to 128,
  // which gives a body of 4608 bytes; trusting 255 would read far beyond m_points.
  wide.m_count = 255;
  ASSERT_EQ(wide.Encode(), 0);
  EXPECT_EQ(wide.Http().m_contentLength, static_cast<int32_t>(128 * 36));
}

TEST(ClientPtzMessages, CruiseDocumentsAndTheAmpersand) {
  // The answer's document is everything after "xml=", so an entity
  // survives.
  const std::string document = "<cruise name=\"a &amp; b\"><p n=\"1\"/></cruise>";
  CFLCULoadCruiseResponse answer;
  ASSERT_GT(Decode(answer, RawAnswer("cuLoadCruise", "xml=" + document, "")), 0);
  EXPECT_EQ(std::string(answer.m_xml), document);

  CFLCULoadCruiseResponse sent;
  Stamp(sent);
  // The same document goes through the encoder and back. It holds an "&", which the answer may
  // carry because its reader does not split the body there.
  Set(sent.m_xml, document);
  ASSERT_EQ(sent.Encode(), 0);
  CFLCULoadCruiseResponse back;
  ASSERT_GT(Decode(back, Output(sent)), 0);
  EXPECT_EQ(std::string(back.m_xml), document);

  // Longer than the field: cut to 7167 characters.
  CFLCULoadCruiseResponse cut;
  ASSERT_GT(Decode(cut, RawAnswer("cuLoadCruise", "xml=" + std::string(8000, 'c'), "")), 0);
  EXPECT_EQ(std::string(cut.m_xml), std::string(7167, 'c'));

  // Without the key the field keeps its value; a short body fails.
  CFLCULoadCruiseResponse none;
  // The old text shows whether the reader touches the field. A body without the key is still a
  // good answer, so decoding succeeds and the document stays as it was.
  Set(none.m_xml, "kept");
  ASSERT_GT(Decode(none, RawAnswer("cuLoadCruise", "size=3", "")), 0);
  EXPECT_STREQ(none.m_xml, "kept");
  const std::string whole = RawAnswer("cuLoadCruise", "xml=<a/>", "");
  // The header still announces the 8 bytes of "xml=<a/>", but only 7 are there. This answer
  // reports that as a failure, not as kCFLShortBody as the preset list does.
  EXPECT_EQ(Decode(none, whole.substr(0, whole.size() - 1)), kCFLFailed);

  // A request's document is one form value: a received one is cut at "&",
  // and one holding "&" is refused rather than sent cut.
  CFLCUSaveCruiseRequest received;
  ASSERT_GT(Decode(received, FormRequest("cuSaveCruise", "xml=<c n=\"a&amp;b\"/>&cameraid=cam")),
            0);
  // The value ends at the "&" of the entity. What follows, up to the next "&", is a piece with no
  // known key and is skipped, so cameraid is still found.
  EXPECT_STREQ(received.m_xml, "<c n=\"a");
  EXPECT_STREQ(received.m_cameraid, "cam");
  CFLCUSaveCruiseRequest save;
  Stamp(save);
  Set(save.m_xml, document);
  // The request is refused before anything is written, which the output length of 0 confirms. A
  // caller that ignores the result then has no partial request to send.
  EXPECT_EQ(save.Encode(), kCFLBadArgument);
  EXPECT_EQ(save.Http().m_outputLength, 0);
}

}  // namespace
